// Path resolution over names a workspace chose to share one std::hash value (a cloned repository
// can carry thousands): the maps of names that resolution keeps (the places it met, the names a
// folder's listing reads as) hash them with the process's key, so such names cost what as many
// random names cost. Each lookup counts the entries it compared, and a call's bound counts those
// too; the names still resolve to the entries they name.

#include "budget/file_tool_work.hpp"
#include "paths/candidate_path.hpp"
#include "paths/path_resolution.hpp"
#include "paths/tool_paths.hpp"
#include "std_hash_collisions.hpp"
#include "tools_test_support.hpp"
#include "trelm_chat_runner/tools/confinement.hpp"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace tools_test;
using trelm_chat_runner::tools::CandidatePaths;
using trelm_chat_runner::tools::FileToolWork;
using trelm_chat_runner::tools::kMaxPathComponents;
using trelm_chat_runner::tools::kProbesPerComponent;
using trelm_chat_runner::tools::PathResolver;
using trelm_chat_runner::tools::ResolutionCounter;
using trelm_chat_runner::tools::ResolutionFs;
using trelm_chat_runner::tools::resolve_in_workspace;

// As many names as a test makes, and how many times what random names cost colliding ones may.
constexpr std::size_t kNames = 3000;
constexpr std::size_t kMostRatio = 3;

// Counts what resolutions compare, and the rest.
class Counted : public ResolutionCounter {
public:
  std::size_t components = 0;
  std::size_t probes_counted = 0;

  bool component() override {
    ++components;
    return true;
  }
  void system_call() override {}
  bool listing(std::size_t) override { return true; }
  bool entry(std::size_t) override { return true; }
  void probes(std::size_t count) override { probes_counted += count; }
  bool hold(std::size_t) override { return true; }
  void release(std::size_t) override {}
  std::string exceeded_text() const override { return "bound"; }
};

// What resolving over a tree of names counted.
struct Cost {
  std::size_t probes = 0;
  std::size_t components = 0;
};

// One way of resolving over names: `make` builds the tree in the root, `resolve` resolves over it
// with the resolver and candidate paths of one call.
struct Shape {
  const char* name;
  std::function<std::vector<std::string>(bool colliding)> names;
  std::function<void(const fs::path& root, const std::vector<std::string>& names)> make;
  std::function<void(const fs::path& root, const std::vector<std::string>& names,
                     PathResolver& resolver, CandidatePaths& candidates)>
      resolve;
};

std::string numbered(std::size_t number) {
  char name[32]; // room for any std::size_t
  std::snprintf(name, sizeof name, "l%04zu", number);
  return name;
}

std::vector<Shape> shapes() {
  using namespace std_hash_collisions;
  const auto folder_names = [](bool colliding) {
    return colliding ? colliding_names(kNames, 40, "", Bytes::FileName)
                     : random_names(kNames, 40, "", Bytes::FileName);
  };
  const auto folders = [](const fs::path& root, const std::vector<std::string>& names) {
    for (const auto& name : names) {
      fs::create_directories(root / "big" / name);
    }
  };
  return {
      // The resolver's places: each folder by its path.
      {"each folder's path", folder_names, folders,
       [](const fs::path& root, const std::vector<std::string>& names, PathResolver& resolver,
          CandidatePaths&) {
         for (const auto& name : names) {
           EXPECT_TRUE(resolver.resolve((root / "big" / name).string()).place.ok());
         }
       }},
      // The resolver's places again, met in links' targets.
      {"a link to each folder", folder_names,
       [folders](const fs::path& root, const std::vector<std::string>& names) {
         folders(root, names);
         for (std::size_t at = 0; at < names.size(); ++at) {
           fs::create_symlink("big/" + names[at], root / numbered(at));
         }
       },
       [](const fs::path& root, const std::vector<std::string>& names, PathResolver& resolver,
          CandidatePaths&) {
         for (std::size_t at = 0; at < names.size(); ++at) {
           const auto resolved = resolver.resolve((root / numbered(at)).string());
           ASSERT_TRUE(resolved.place.ok());
           EXPECT_EQ(resolver.text(*resolved.place), (root / "big" / names[at]).string());
         }
       }},
      // A folder's listing: names that are no UTF-8, whose forms as read collide, looked up by
      // "\uFFFD" (one listing, a name that reads so for each entry).
      {"\"big/\\uFFFD\" over names that are no UTF-8",
       [](bool colliding) { return not_utf8_names(kNames, 240, colliding); },
       [](const fs::path& root, const std::vector<std::string>& names) {
         for (const auto& name : names) {
           test_support::write_file(root / "big" / name, "x");
         }
       },
       [](const fs::path& root, const std::vector<std::string>&, PathResolver&,
          CandidatePaths& candidates) {
         EXPECT_EQ(candidates.under(root, "big/\uFFFD"), (root / "big/\uFFFD").string());
       }},
  };
}

Cost cost_of(const Shape& shape, bool colliding) {
  const TempTree tree;
  const fs::path root = tree.dir("w");
  const auto names = shape.names(colliding);
  shape.make(root, names);
  ResolutionFs system;
  Counted counted;
  PathResolver resolver(system, counted, {});
  CandidatePaths candidates(resolver, true, {});
  shape.resolve(root, names, resolver, candidates);
  return {counted.probes_counted, counted.components};
}

// With std::hash, each of these looked at every name met before it: thousands of names cost
// millions of comparisons (65,536 cost a minute).
TEST(CollidingNames, CostWhatAsManyRandomNamesCostInEveryMapOfNames) {
  for (const auto& shape : shapes()) {
    const Cost random = cost_of(shape, false);
    const Cost colliding = cost_of(shape, true);
    EXPECT_GE(random.probes, kNames) << shape.name;
    EXPECT_LE(colliding.probes, kMostRatio * random.probes) << shape.name;
    EXPECT_EQ(colliding.components, random.components) << shape.name;
  }
}

// In a folder of names that are no UTF-8 whose forms as read share one std::hash value, each form
// reads back as its own entry, and "\uFFFD" alone names none of them.
TEST(CollidingNames, NamesThatAreNoUtf8ReadBackAsTheirEntries) {
  const TempTree tree;
  const fs::path root = tree.dir("w");
  const auto names = std_hash_collisions::not_utf8_names(kNames, 240, true);
  for (const auto& name : names) {
    test_support::write_file(root / "big" / name, name);
  }
  for (const std::size_t at : {std::size_t{0}, kNames / 2, kNames - 1}) {
    const std::string text = "big/" + std_hash_collisions::as_read(names[at]);
    const auto resolved = resolve_in_workspace({root}, text);
    ASSERT_TRUE(resolved.ok()) << resolved.error();
    EXPECT_EQ(resolved.value(), root / "big" / names[at]);
    EXPECT_EQ(read_file(resolved.value()), names[at]);
  }
  EXPECT_EQ(resolve_in_workspace({root}, "big/\uFFFD").value(), root / "big/\uFFFD");
}

// A call's bound counts what lookups compared as components, kProbesPerComponent to one,
// rounded up.
TEST(CollidingNames, AToolCallsBoundCountsProbesAsComponents) {
  struct Case {
    std::size_t probes;
    std::size_t components_left; // what the bound still takes
  };
  const Case cases[] = {
      {0, kMaxPathComponents},
      {1, kMaxPathComponents - 1},
      {kProbesPerComponent, kMaxPathComponents - 1},
      {kProbesPerComponent + 1, kMaxPathComponents - 2},
      {1000 * kProbesPerComponent, kMaxPathComponents - 1000},
  };
  for (const auto& c : cases) {
    FileToolWork budget;
    budget.probes(c.probes);
    std::size_t taken = 0;
    while (taken <= kMaxPathComponents && budget.component()) {
      ++taken;
    }
    EXPECT_EQ(taken, c.components_left) << c.probes << " probes";
    EXPECT_EQ(budget.exceeded_text(), "path resolution stopped: more than 500000 path components");
  }
}

} // namespace
