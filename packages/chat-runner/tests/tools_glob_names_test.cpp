// "fs.glob" over names a workspace chose to share one std::hash value (a cloned repository can
// carry thousands), and over step sets a pattern could make share one value of the weak hash they
// had: the glob's maps (its places by folder and name, the places its links lead to, its step
// sets) hash them with the process's key, so they cost what as many random ones cost. Each lookup
// counts the entries it compared as pattern steps of the call's budget.

#include "glob/glob.hpp"
#include "glob/glob_step_sets.hpp"
#include "glob/glob_work.hpp"
#include "std_hash_collisions.hpp"
#include "tools_test_support.hpp"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace tools_test;
using trelm_chat_runner::tools::glob_workspaces;
using trelm_chat_runner::tools::GlobWork;
using trelm_chat_runner::tools::StepList;
using trelm_chat_runner::tools::StepSets;

// As many names (or step sets) as a test makes, and how many times what random ones cost colliding
// ones may.
constexpr std::size_t kNames = 3000;
constexpr std::size_t kMostRatio = 3;

std::string numbered(std::size_t number) {
  char name[32]; // room for any std::size_t
  std::snprintf(name, sizeof name, "l%04zu", number);
  return name;
}

std::vector<std::string> folder_names(bool colliding) {
  using namespace std_hash_collisions;
  return colliding ? colliding_names(kNames, 40, "", Bytes::FileName)
                   : random_names(kNames, 40, "", Bytes::FileName);
}

// A tree over names and the pattern walked on it.
struct Shape {
  const char* name;
  std::function<void(const fs::path& root, const std::vector<std::string>& names)> make;
  std::string pattern;
};

// The pattern steps a call counted over the shape's tree of colliding or random names (the
// entries its lookups compared among them).
std::size_t steps_of(const Shape& shape, bool colliding) {
  const TempTree tree;
  const fs::path root = tree.dir("w");
  shape.make(root, folder_names(colliding));
  GlobWork work;
  const auto found = glob_workspaces({root}, shape.pattern, std::nullopt, {}, work);
  EXPECT_TRUE(found) << shape.name << ": " << found.error();
  EXPECT_TRUE(found && found->matches.empty()) << shape.name;
  return work.done().steps;
}

// With std::hash, each place looked up went over every name met before it in the folder: thousands
// of names cost millions of comparisons ("big/*/zzz" over 65,536 was stopped by its 15 s of
// processor time).
TEST(GlobCollidingNames, CostWhatAsManyRandomNamesCost) {
  const auto folders = [](const fs::path& root, const std::vector<std::string>& names) {
    for (const auto& name : names) {
      fs::create_directories(root / "big" / name);
    }
  };
  const Shape shapes[] = {
      // The walk's places: each folder of "big".
      {"\"big/*/zzz\" over folders", folders, "big/*/zzz"},
      // The places links lead to, resolved by their targets' names.
      {"\"l*/zzz\" over links to the folders",
       [folders](const fs::path& root, const std::vector<std::string>& names) {
         folders(root, names);
         for (std::size_t at = 0; at < names.size(); ++at) {
           fs::create_symlink("big/" + names[at], root / numbered(at));
         }
       },
       "l*/zzz"},
  };
  for (const auto& shape : shapes) {
    const std::size_t random = steps_of(shape, false);
    const std::size_t colliding = steps_of(shape, true);
    EXPECT_GE(random, kNames) << shape.name;
    EXPECT_LE(colliding, kMostRatio * random) << shape.name;
  }
}

// The weak hash step sets had: each step mixed in by a multiplication and an "exclusive or".
std::size_t old_step_hash(const StepList& steps) {
  std::size_t hash = steps.size();
  for (const std::uint32_t step : steps) {
    hash = hash * 1'000'003U ^ step;
  }
  return hash;
}

// Step sets {a, b} that the old hash sent to one value: for each a, the b that leads to it, where
// that fits in 32 bits (the a whose product with the multiplier has the same high half); else
// sets {a, b} of as many a with random b.
std::vector<StepList> step_sets(bool colliding) {
  std::map<std::uint64_t, std::vector<std::uint32_t>> by_high_half;
  for (std::uint32_t a = 0; a < 4 * kNames; ++a) {
    by_high_half[old_step_hash({a, 0}) >> 32U].push_back(a);
  }
  const auto& firsts =
      std::max_element(by_high_half.begin(), by_high_half.end(), [](const auto& x, const auto& y) {
        return x.second.size() < y.second.size();
      })->second;
  const std::uint64_t target =
      (old_step_hash({firsts.front(), 0}) & ~0xFFFF'FFFFULL) | 0xF000'0000U;
  std_hash_collisions::detail::Random random(3);
  std::vector<StepList> sets;
  for (const std::uint32_t a : firsts) {
    const auto b = static_cast<std::uint32_t>(
        colliding ? target ^ old_step_hash({a, 0}) : 0x1000'0000U + random.next() % 0xE000'0000U);
    if (b > a && sets.size() < kNames) {
      sets.push_back({a, b});
    }
  }
  return sets;
}

// A pattern whose step sets shared a bucket made each new set compare every earlier one.
TEST(GlobCollidingNames, StepSetsThatSharedAHashCostWhatRandomOnesCost) {
  const auto colliding_sets = step_sets(true);
  const auto random_sets = step_sets(false);
  ASSERT_GE(colliding_sets.size(), kNames / 2);
  ASSERT_EQ(colliding_sets.size(), random_sets.size());
  for (const auto& set : colliding_sets) {
    ASSERT_EQ(old_step_hash(set), old_step_hash(colliding_sets.front()));
  }
  const auto steps_of_sets = [](const std::vector<StepList>& sets) {
    GlobWork work;
    StepSets interned(work);
    const std::size_t before = work.done().steps;
    for (int round = 0; round < 2; ++round) { // made, then found
      for (std::size_t at = 0; at < sets.size(); ++at) {
        EXPECT_EQ(interned.intern(sets[at]), at + 1);
      }
    }
    return work.done().steps - before;
  };
  const std::size_t random = steps_of_sets(random_sets);
  const std::size_t colliding = steps_of_sets(colliding_sets);
  EXPECT_GE(random, 4 * random_sets.size()); // each set's two steps, twice
  EXPECT_LE(colliding, kMostRatio * random);
}

} // namespace
