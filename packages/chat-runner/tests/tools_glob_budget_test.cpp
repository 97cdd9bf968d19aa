// "fs.glob" under one budget for all of a call's work and memory: the shapes of tree and pattern
// that once cost minutes or gigabytes cost, counted call by call through the walk's one layer of
// file-system calls, a small multiple of a plain walk of the same tree; a name's test is charged
// for what the matcher does; a call past the budget, or past the processor time it is priced at
// (on a clock the test drives), fails with its text, and a stop ends it within one entry's work. A
// folder mounted at two paths inside the root is reported under both, a mount inside itself ends,
// and a folder is never taken for another that had its number.

#include "base/utf8.hpp"
#include "glob/glob.hpp"
#include "glob/glob_fs.hpp"
#include "long_texts.hpp"
#include "tools_test_support.hpp"
#include "watched_fs.hpp"

#include <bit>
#include <chrono>
#include <climits>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sched.h>
#include <stop_token>
#include <string>
#include <string_view>
#include <sys/mount.h>
#include <sys/wait.h>
#include <test_support/linked_chain.hpp>
#include <unistd.h>
#include <variant>
#include <vector>

namespace {

using namespace tools_test;
using long_texts::repeated;
using nlohmann::json;
using namespace std::chrono_literals;
using trelm_chat_runner::tools::Backstop;
using trelm_chat_runner::tools::FolderId;
using trelm_chat_runner::tools::glob_workspaces;
using trelm_chat_runner::tools::GlobBudget;
using trelm_chat_runner::tools::GlobFs;
using trelm_chat_runner::tools::GlobPrices;
using trelm_chat_runner::tools::GlobWork;
using trelm_chat_runner::tools::GlobWorkCount;
using trelm_chat_runner::tools::kGlobBudget;

// What one call did, counted, and what it answered (its matches or its error).
struct Spent {
  GlobWorkCount done;
  GlobBudget budget;
  std::variant<json, std::string> answer;
};

Spent spend(const fs::path& root, const std::string& pattern, GlobFs& system) {
  GlobWork work;
  auto found = glob_workspaces({root}, pattern, std::nullopt, {}, work, system);
  Spent spent{work.done(), work.spent(), json()};
  if (found) {
    spent.answer = found->matches;
  } else {
    spent.answer = found.error();
  }
  return spent;
}

Spent spend(const fs::path& root, const std::string& pattern) {
  GlobFs system;
  return spend(root, pattern, system);
}

// A numbered name: "c0042".
std::string numbered(const char* prefix, std::size_t number) {
  char name[32]; // room for any std::size_t
  std::snprintf(name, sizeof name, "%s%04zu", prefix, number);
  return name;
}

// `count` folders "c" nested; the deepest.
fs::path chain(const TempTree& tree, const fs::path& root, std::size_t count) {
  fs::path folder = root;
  for (std::size_t i = 0; i < count; ++i) {
    folder /= "c";
  }
  tree.dir(folder);
  return folder;
}

// A tree of one shape at a given size, and what it holds beyond a plain tree of the same size.
struct Made {
  fs::path root;  // the tree the pattern is walked on
  fs::path plain; // the tree "**/x" is walked on: the same one, or the same without its links
  std::size_t links = 0;
};

// A shape of tree and pattern that cost far more than a plain walk of the tree, at one size.
struct Family {
  const char* name;
  std::function<Made(const TempTree&, std::size_t)> make;
  std::function<std::string(std::size_t)> pattern;
};

std::vector<Family> families() {
  const auto grid = [](const TempTree& tree, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      for (std::size_t j = 0; j < size; ++j) {
        tree.dir(fs::path("w") / numbered("d", i) / numbered("s", j));
      }
    }
    return Made{tree / "w", tree / "w"};
  };
  const auto deep = [](const TempTree& tree, std::size_t size) {
    chain(tree, tree / "w", size);
    return Made{tree / "w", tree / "w"};
  };
  // A link to a file at the bottom of the chain, `size` times; the same chain without them.
  const auto links_at_the_bottom = [](const TempTree& tree, std::size_t size) {
    const fs::path bottom = chain(tree, tree / "w", size);
    tree.file(bottom / "f");
    for (std::size_t i = 0; i < size; ++i) {
      tree.link(bottom / numbered("l", i), "f");
    }
    chain(tree, tree / "plain", size);
    return Made{tree / "w", tree / "plain", size};
  };
  // "u" leading back up at every level of the chain.
  const auto links_up = [](const TempTree& tree, std::size_t size) {
    fs::path folder = tree / "w";
    for (std::size_t i = 0; i < size; ++i) {
      folder /= "c";
      tree.dir(folder);
      tree.link(folder / "u", "..");
    }
    chain(tree, tree / "plain", size);
    return Made{tree / "w", tree / "plain", size};
  };
  // `size` files in a folder 15 levels of 250-byte names down.
  const auto long_paths = [](const TempTree& tree, std::size_t size) {
    fs::path folder = tree / "w";
    for (char level = 'a'; level < 'a' + 15; ++level) {
      folder /= std::string(250, level);
    }
    tree.dir(folder);
    for (std::size_t i = 0; i < size; ++i) {
      tree.file(folder / numbered("f", i));
    }
    return Made{tree / "w", tree / "w"};
  };
  return {
      {"\"**//\" x 16,383", grid, [](std::size_t) { return repeated("**//", 16383) + "x"; }},
      {"\"**/./\" x 13,107", grid, [](std::size_t) { return repeated("**/./", 13107) + "x"; }},
      {"deep climbs", deep,
       [](std::size_t size) { return "**/" + repeated("../", size / 2) + "x"; }},
      {"links at the bottom", links_at_the_bottom, [](std::size_t) { return "**/x"; }},
      {"links up", links_up, [](std::size_t) { return "**/x"; }},
      {"long paths", long_paths, [](std::size_t) { return "**"; }},
  };
}

// The sizes each family is built at: the count (grid side, chain depth, links, files) grows by
// four or more, so work that grows faster than the tree shows.
const std::map<std::string, std::vector<std::size_t>> kSizes = {
    {"\"**//\" x 16,383", {10, 40}}, {"\"**/./\" x 13,107", {10, 40}},
    {"deep climbs", {100, 400}},     {"links at the bottom", {100, 400}},
    {"links up", {100, 400}},        {"long paths", {500, 2000}},
};

// Each shape that once cost minutes or gigabytes: every file-system call, every unit of work and
// the most bytes held, counted, stay within a small multiple of the plain walk "**/x" on the same
// tree (with one resolution a link for the trees of links), at two sizes; or the call fails with
// the budget's text. (They grew with the square of the depth, the path, or the pattern's length:
// 9.7 s, 30 s, 1.2 GB.)
TEST(GlobBudget, EveryCostlyShapeCostsAFewTimesThePlainWalk) {
  constexpr std::size_t kFewTimes = 4;
  for (const auto& family : families()) {
    for (const std::size_t size : kSizes.at(family.name)) {
      const TempTree tree;
      const Made made = family.make(tree, size);
      const Spent plain = spend(made.plain, "**/x");
      const std::string pattern = family.pattern(size);
      const Spent spent = spend(made.root, pattern);
      const std::string where = std::string(family.name) + " at " + std::to_string(size);
      if (std::holds_alternative<std::string>(spent.answer)) {
        EXPECT_TRUE(
            std::get<std::string>(spent.answer).starts_with("glob search stopped: more than"))
            << where << ": " << std::get<std::string>(spent.answer);
        continue;
      }
      const std::size_t links = made.links;
      EXPECT_LE(spent.done.fs_calls, kFewTimes * (plain.done.fs_calls + links)) << where;
      EXPECT_LE(spent.done.opens, kFewTimes * (plain.done.opens + links)) << where;
      // The root's own path is resolved as a link's target is.
      EXPECT_LE(spent.done.links, kFewTimes * (plain.done.links + links)) << where;
      EXPECT_LE(spent.done.steps, kFewTimes * (plain.done.steps + links)) << where;
      // A link costs about what a folder costs; compiling the pattern, what its length does.
      const std::uint64_t compiling = GlobPrices{}.pattern * pattern.size();
      EXPECT_LE(spent.budget.units, compiling + kFewTimes * plain.budget.units *
                                                    (1 + links / std::max<std::size_t>(1, size)))
          << where;
      EXPECT_LE(spent.budget.bytes, kFewTimes * (plain.budget.bytes + 256 * links)) << where;
    }
  }
}

// `count` files in `folder`, each name `length` bytes long: "a" over and over, then its number.
void files_named(const TempTree& tree, const fs::path& folder, std::size_t count,
                 std::size_t length) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::string number = numbered("", i);
    tree.file(folder / (std::string(length - number.size(), 'a') + number));
  }
}

// A name's test is charged for what the matcher does for it: at least one unit for each word of
// the component's state and each character the matcher reads, and for each character from 128 on
// each step of the search for its span in the component's sets. So 1,000 long names against a
// large component are charged far more than against a small one, and names too short for a
// component cost nothing to test. (Every test was charged the same: 255-byte names against a
// component of 200 "a*", each test a microsecond, ran a hundred times past their price.)
TEST(GlobBudget, ANameTestIsChargedForWhatTheMatcherDoes) {
  constexpr std::size_t kNames = 1000;
  const TempTree tree;
  files_named(tree, "w/long", kNames, 255);
  files_named(tree, "w/short", kNames, 4);
  std::string wide_name; // 60 characters of three bytes
  std::string spans;     // 2,000 characters none of which is next to another: 2,000 spans
  for (char32_t c = 0x4E00; c < 0x4E00 + 60; ++c) {
    base::utf8::append(wide_name, c);
  }
  for (char32_t c = 0x5000; c < 0x5000 + 4000; c += 2) {
    base::utf8::append(spans, c);
  }
  for (std::size_t i = 0; i < kNames; ++i) {
    tree.file(fs::path("w/wide") / (wide_name + numbered("", i)));
  }
  const std::string large = "*" + repeated("a*", 200); // four words of state
  struct Case {
    const char* folder;
    std::string component;
    std::size_t at_least; // matcher work a name
    std::size_t at_most;
  };
  // Beyond the characters: a few units to start each test, and the matcher built once.
  constexpr std::size_t kStart = 16;
  const Case cases[] = {
      {"short", "*b", 4, 4 + kStart},
      {"long", "*b", 255, 255 + kStart},
      {"long", large, 255 * 4, 255 * 4 + kStart + 40},
      {"short", large, 0, 1}, // shorter than any name it matches
      {"wide", "*[" + spans + "]", 64 * (1 + std::bit_width(2000U)), 64 * 100},
  };
  std::map<std::string, std::uint64_t> units;
  for (const auto& c : cases) {
    const Spent spent = spend(tree / "w" / c.folder, c.component);
    const std::string where = std::string(c.folder) + " names, " + c.component.substr(0, 12);
    EXPECT_GE(spent.done.matching, kNames * c.at_least) << where;
    EXPECT_LE(spent.done.matching, kNames * c.at_most) << where;
    units[where] = spent.budget.units;
  }
  EXPECT_GE(units["long names, " + large.substr(0, 12)],
            units["long names, *b"] + kNames * 255 * 3);
}

TEST(GlobBudget, OnlyCallsIntoTheKernelArePricedAtWhatTheyCostOnThisMachineNeverBelowTheFit) {
  const GlobPrices fitted;
  const GlobPrices here = trelm_chat_runner::tools::machine_prices();
  EXPECT_GE(here.fs_call, fitted.fs_call);
  EXPECT_LE(here.fs_call, 20 * fitted.fs_call);
  // One scale for the three kinds that enter the kernel (fs_call's price is rounded down).
  const double scale = static_cast<double>(here.fs_call) / static_cast<double>(fitted.fs_call);
  const auto scaled = [scale](std::uint64_t price) { return scale * static_cast<double>(price); };
  EXPECT_NEAR(static_cast<double>(here.listing), scaled(fitted.listing),
              0.01 * scaled(fitted.listing));
  EXPECT_NEAR(static_cast<double>(here.open), scaled(fitted.open), 0.01 * scaled(fitted.open) + 1);
  GlobPrices rest = here;
  rest.fs_call = fitted.fs_call;
  rest.listing = fitted.listing;
  rest.open = fitted.open;
  EXPECT_EQ(rest, fitted);
}

// What the backstop is given: a clock that stands at `start` and moves `step` at each read, and
// the limit.
struct DrivenClock {
  std::chrono::nanoseconds start;
  std::chrono::nanoseconds step;
  std::chrono::nanoseconds limit;
};

// Whatever a call's work is priced at, it stops once its thread has used the processor time the
// backstop allows, counted from the call's own start (the pool thread may have run for hours). The
// clock is read as the work is counted, a few times a call, not at every count (it is a system
// call).
TEST(GlobBudget, ACallStopsOnceItsThreadHasUsedItsProcessorTime) {
  constexpr std::size_t kNames = 5000;
  const TempTree tree;
  files_named(tree, "w", kNames, 8);
  struct Case {
    const char* what;
    DrivenClock clock;
    std::variant<json, std::string> answer;
  };
  const std::string stopped = "glob search stopped: more than ";
  const Case cases[] = {
      {"a clock that stands still", {0s, 0s, 2s}, json::array()},
      {"an hour on the thread before the call", {1h, 1ms, 2s}, json::array()},
      {"a second a read", {0s, 1s, 2s}, stopped + "2 s of processor time"},
      {"under a second", {0s, 1s, 1500ms}, stopped + "1500 ms of processor time"},
  };
  for (const auto& c : cases) {
    std::size_t reads = 0;
    auto now = c.clock.start;
    GlobWork work(kGlobBudget, Backstop{[&] {
                                          ++reads;
                                          return std::exchange(now, now + c.clock.step);
                                        },
                                        c.clock.limit});
    const auto found = glob_workspaces({tree / "w"}, "**/x", std::nullopt, {}, work);
    const auto answer = found ? std::variant<json, std::string>(found->matches) : found.error();
    EXPECT_EQ(answer, c.answer) << c.what;
    EXPECT_GE(reads, 3U) << c.what;
    EXPECT_LE(reads, kNames / 100) << c.what;
  }
}

// The system, but for folders whose names end in "_emptied": they read as folders that once held
// millions of entries (ext4 keeps a folder's size when it is emptied), and listing one takes
// `listing_cost` on the clock the backstop reads.
class EmptiedFolders : public GlobFs {
public:
  std::size_t size = std::size_t{390} << 20U;
  std::chrono::nanoseconds listing_cost{0};
  std::chrono::nanoseconds clock{0};

  int open_listing(int dir) override {
    clock += listing_cost;
    return GlobFs::open_listing(dir);
  }
  std::size_t folder_size(int fd) override {
    char target[PATH_MAX] = {};
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(self.c_str(), target, sizeof target - 1);
    const bool emptied = length > 0 && std::string_view(target, length).ends_with("_emptied");
    return emptied ? size : GlobFs::folder_size(fd);
  }
};

// "b/" then "?/" 4,000 times through a link to "." inside b: each step lists b again. A listing
// is priced by what the system reads, so an emptied folder of 390 MB costs what reading it costs
// (milliseconds) at each step, and the call meets its ceiling where a fresh folder of the same few
// names answers.
TEST(GlobBudget, AListingIsPricedAtWhatTheSystemReadsHoweverFewNamesItHands) {
  const TempTree tree;
  tree.link("w/b_emptied/x", ".");
  tree.link("w/b_fresh/x", ".");
  std::string steps;
  for (int i = 0; i < 4000; ++i) {
    steps += "?/";
  }
  EmptiedFolders system;
  const Spent fresh = spend(tree / "w", "b_fresh/" + steps, system);
  EXPECT_EQ(fresh.answer, (std::variant<json, std::string>(json{"b_fresh"})));
  const Spent emptied = spend(tree / "w", "b_emptied/" + steps, system);
  EXPECT_EQ(emptied.answer, (std::variant<json, std::string>(std::string(
                                "glob search stopped: more than 5000000000 units of work"))));
  EXPECT_LT(emptied.done.listings, 4000U / 10);
  EXPECT_GE(emptied.done.scanned, emptied.done.listings * (system.size >> 10U));
}

// The backstop reads its clock once some time has passed, not only after thousands of counts:
// listings that each take long on the clock (an emptied folder of hundreds of MB) stop the call
// within one listing of its limit.
TEST(GlobBudget, ACallStopsWithinOneSlowListingOfItsProcessorTime) {
  const TempTree tree;
  tree.link("w/b/x", ".");
  std::string steps;
  for (int i = 0; i < 200; ++i) {
    steps += "?/";
  }
  EmptiedFolders system;
  system.listing_cost = 300ms;
  const auto epoch = std::chrono::steady_clock::time_point{};
  GlobWork work(kGlobBudget,
                Backstop{[&] { return system.clock; }, 3s, [&] { return epoch + system.clock; }});
  const auto found = glob_workspaces({tree / "w"}, "b/" + steps, std::nullopt, {}, work, system);
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error(), "glob search stopped: more than 3 s of processor time");
  EXPECT_LE(system.clock, 3s + system.listing_cost);
}

// A stop that comes while a call is under way ends it within the entry at hand: the clock is read
// seldom, but the stop is looked at for every entry.
TEST(GlobBudget, AStopEndsACallWithinTheEntryAtHand) {
  constexpr std::size_t kNames = 5000;
  constexpr std::size_t kTestOfOneName = 8 + 255 * 2; // its start, two words over 255 characters
  const TempTree tree;
  files_named(tree, "w", kNames, 255);
  std::stop_source stop;
  GlobWork* watched = nullptr;
  GlobWorkCount at_stop;
  GlobWork work(kGlobBudget, Backstop{[&] {
                  // The stop comes at the first read once the names are being tested.
                  if (watched != nullptr && watched->done().matching > 0 &&
                      !stop.stop_requested()) {
                    at_stop = watched->done();
                    stop.request_stop();
                  }
                  return 0ns;
                }});
  watched = &work;
  const auto found = glob_workspaces({tree / "w"}, "**/" + repeated("*a", 120), std::nullopt,
                                     stop.get_token(), work);
  ASSERT_TRUE(stop.stop_requested());
  EXPECT_EQ(found ? found->matches.dump() : found.error(), "background task failed");
  EXPECT_LT(at_stop.matching, kNames * kTestOfOneName / 2); // well before the end
  EXPECT_EQ(work.done().entries, at_stop.entries);
  EXPECT_LE(work.done().matching - at_stop.matching, kTestOfOneName);
}

// Runs `check` in a child process with a mount namespace of its own, where `mount_all` may bind
// folders; the child's verdict: a test failure is reported there and comes back as its exit
// status. None when no namespace can be had here (not root, no user namespaces).
std::optional<bool> in_own_mounts(const std::function<bool()>& mount_all,
                                  const std::function<bool()>& check) {
  constexpr int kNoNamespace = 77;
  const pid_t child = ::fork();
  if (child == 0) {
    const bool alone = ::unshare(CLONE_NEWNS) == 0 || (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0);
    if (!alone || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        !mount_all()) {
      ::_exit(kNoNamespace);
    }
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) {
    return std::nullopt;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool bind(const fs::path& from, const fs::path& to) {
  return ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// A folder bind-mounted at a second path inside the root is reported under both paths (each is a
// canonical path); a folder mounted inside itself is reported where it is, and the walk goes no
// deeper there, as with a link back.
TEST(GlobBudget, AFolderMountedAtTwoPathsIsReportedUnderBoth) {
  const TempTree tree;
  const fs::path root = tree.dir("w");
  tree.file("w/a/f");
  tree.file("w/a/sub/g");
  tree.dir("w/b");
  tree.file("w/loop/h");
  tree.dir("w/loop/in");
  struct Case {
    std::string pattern;
    json matches;
  };
  const std::vector<Case> cases = {
      {"*/f", {"a/f", "b/f"}}, {"b/f", {"b/f"}},         {"**/g", {"a/sub/g", "b/sub/g"}},
      {"**/h", {"loop/h"}},    {"loop/**", {"loop/in"}},
  };
  const auto verdict = in_own_mounts(
      [&] { return bind(tree / "w/a", tree / "w/b") && bind(tree / "w/loop", tree / "w/loop/in"); },
      [&] {
        bool all = true;
        for (const auto& c : cases) {
          const Spent spent = spend(root, c.pattern);
          if (spent.answer != std::variant<json, std::string>(c.matches)) {
            std::fprintf(stderr, "%s: expected %s\n", c.pattern.c_str(), c.matches.dump().c_str());
            all = false;
          }
        }
        return all;
      });
  if (!verdict) {
    GTEST_SKIP() << "no mount namespace here: neither root nor user namespaces";
  }
  EXPECT_TRUE(*verdict) << "see the child's lines above";
}

// The system, but for folders named in `numbers`, whose identity is given instead: as if a folder
// was removed and another made later took its number.
class NumberedFolders : public GlobFs {
public:
  // By the folder's path, the identities it shows, one a look and the last one from then on.
  std::map<fs::path, std::vector<FolderId>> numbers;

  int identify(int folder, FolderId& identity) override {
    char target[PATH_MAX] = {};
    const std::string self = "/proc/self/fd/" + std::to_string(folder);
    const ssize_t size = ::readlink(self.c_str(), target, sizeof target - 1);
    const auto found = size > 0 ? numbers.find(fs::path(std::string(target, size))) : numbers.end();
    if (found == numbers.end()) {
      return GlobFs::identify(folder, identity);
    }
    auto& shown = found->second;
    identity = shown.front();
    if (shown.size() > 1) {
      shown.erase(shown.begin());
    }
    return 0;
  }
};

// A folder's number is never trusted once the folder may be gone: a folder that shows the number
// a folder walked before showed (a sibling, or an ancestor that now shows another) is walked and
// reported as itself.
TEST(GlobBudget, AFolderIsNeverTakenForOneThatHadItsNumber) {
  const TempTree tree;
  const fs::path root = fs::canonical(tree.dir("w"));
  tree.file("w/new/x");
  tree.file("w/old/x");
  tree.file("w/up/down/x");
  const FolderId reused{1, 4242, true};
  const FolderId later{1, 4343, true};
  NumberedFolders system;
  system.numbers = {
      {root / "old", {reused}},
      {root / "new", {reused}},
      // "up" is looked at, then gone and made again; "down" takes its first number.
      {root / "up", {reused, later}},
      {root / "up/down", {reused}},
  };
  const Spent spent = spend(root, "**/x", system);
  EXPECT_EQ(spent.answer, (std::variant<json, std::string>(json{"new/x", "old/x", "up/down/x"})));
}

// The system, noting every name handed to it, a listing's "." too.
class Watched : public tools_test::Watched<GlobFs> {
public:
  int open_listing(int dir) override {
    noted(".");
    return GlobFs::open_listing(dir);
  }
};

// A chain a cloned repository can carry: 45 links at its bottom lead one to the next through
// "a/../" over and over, five at the top climb out of the root and back in to the first of them.
// Through the C library each top link cost the whole chain again for each link it met (60 s for
// "*" at 2,000 folders). Here each system call names one component, the answers are the plain
// walk's, and the work counted at four times the size is about four times the work, a few times
// "**/x" over the same chain without links.
TEST(GlobBudget, LinksThatLeaveTheRootAndComeBackCostWorkLinearInTheChain) {
  constexpr std::size_t kFewTimes = 4;
  using Answer = std::variant<json, std::string>;
  std::map<std::string, std::vector<GlobBudget>> spent_by_pattern;
  for (const int size : {100, 400}) {
    const TempTree tree;
    test_support::make_linked_chain(tree.dir("w"), {size, 45, size / 2, 5});
    test_support::make_linked_chain(tree.dir("plain"), {size, 0, 0, 0});
    const Spent plain = spend(tree / "plain", "**/x");
    for (const std::string pattern : {"*", "**/x"}) {
      Watched system;
      const Spent spent = spend(tree / "w", pattern, system);
      const std::string where = pattern + " at " + std::to_string(size);
      const Answer expected = pattern == "*" ? Answer(json{"c"}) : plain.answer;
      EXPECT_EQ(spent.answer, expected) << where;
      EXPECT_TRUE(system.one_component_each()) << where;
      EXPECT_LE(spent.budget.units, kFewTimes * plain.budget.units) << where;
      EXPECT_LE(spent.budget.bytes, kFewTimes * plain.budget.bytes) << where;
      spent_by_pattern[pattern].push_back(spent.budget);
    }
  }
  for (const auto& [pattern, spent] : spent_by_pattern) {
    EXPECT_LE(spent[1].units, 5 * spent[0].units) << pattern;
  }
}

// A stop asked for while a link that leaves the root is resolved, 1,000 folders down a chain of
// 2,000, ends the call within a few hundred more calls (the C library finished the whole path
// first: seconds); so does the budget.
TEST(GlobBudget, AStopOrTheBudgetEndsALinksResolutionUnderWay) {
  const TempTree tree;
  test_support::make_linked_chain(tree.dir("w"), {2000, 45, 800, 1});
  std::stop_source stop;
  std::size_t calls_at_stop = 0;
  Watched system;
  std::size_t chain_folders = 0;
  system.on_call = [&](const char* name) {
    if (std::string_view(name) == "c" && ++chain_folders == 1000) {
      stop.request_stop();
      calls_at_stop = system.names.size();
    }
  };
  GlobWork work;
  const auto stopped =
      glob_workspaces({tree / "w"}, "*", std::nullopt, stop.get_token(), work, system);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), "background task failed");
  ASSERT_GT(calls_at_stop, 0U);
  EXPECT_LE(system.names.size(), calls_at_stop + 300);

  GlobWork small(GlobBudget{2'000'000, 48U << 20U});
  GlobFs plain_system;
  const auto exceeded = glob_workspaces({tree / "w"}, "*", std::nullopt, {}, small, plain_system);
  ASSERT_FALSE(exceeded.ok());
  EXPECT_EQ(exceeded.error(), "glob search stopped: more than 2000000 units of work");
  EXPECT_LE(small.spent().units, 2'000'000U + 2'000U);
}

} // namespace
