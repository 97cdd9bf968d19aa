// "fs.glob" against what a hostile or careless service can send, and trees that are not plain:
// ".." repeated thousands of times, bracket sets of 64 kB, distinct guards over folders of a
// thousand long names, "name/.." checks over thousands of folders with few descriptors left,
// links inside the root (loops and links back to the root included), names that are no UTF-8,
// folders that can be entered but not read.

#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "glob/glob.hpp"
#include "glob/glob_pattern.hpp"
#include "long_texts.hpp"
#include "tools_test_support.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <span>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <variant>
#include <vector>

namespace {

using namespace tools_test;
using long_texts::repeated;
using namespace std::chrono_literals;
using nlohmann::json;
using trelm_chat_runner::tools::glob_workspaces;
using trelm_chat_runner::tools::GlobMatches;
using trelm_chat_runner::tools::kMaxGlobNamedGuards;

std::string utf8(char32_t c) {
  std::string text;
  base::utf8::append(text, c);
  return text;
}

// "*[z-X]/../" for `count` distinct X after "z": each holds where a folder's name ends in "z".
std::string distinct_guards(std::size_t count) {
  std::string guards;
  for (char32_t x = U'z' + 1; x < U'z' + 1 + count; ++x) {
    guards += "*[z-" + utf8(x) + "]/../";
  }
  return guards;
}

std::string too_many_guards_text() {
  return "invalid glob pattern: \"..\" follows more than " + std::to_string(kMaxGlobNamedGuards) +
         " distinct names";
}

// The matches of one call, or its error text.
using Answer = std::variant<json, std::string>;

// A pattern and the paths it must match, in the order reported.
struct MatchCase {
  std::string pattern;
  std::vector<std::string> matches;
};

class Glob : public ::testing::Test {
protected:
  Answer glob(const std::string& pattern) const {
    auto found = glob_workspaces({root}, pattern, std::nullopt, {});
    if (!found) {
      return found.error();
    }
    return found->matches;
  }
  json matches(const std::string& pattern) const {
    auto found = glob(pattern);
    EXPECT_TRUE(std::holds_alternative<json>(found)) << std::get<std::string>(found);
    return std::holds_alternative<json>(found) ? std::get<json>(found) : json();
  }
  void expect_matches(std::span<const MatchCase> cases) const {
    for (const auto& c : cases) {
      EXPECT_EQ(matches(c.pattern), json(c.matches)) << c.pattern;
    }
  }
  // Each answered long before a hang guard could notice; patterns may be long, so failures show
  // their start.
  void expect_matches_promptly(std::span<const MatchCase> cases) const {
    for (const auto& c : cases) {
      const auto started = std::chrono::steady_clock::now();
      EXPECT_EQ(matches(c.pattern), json(c.matches)) << c.pattern.substr(0, 40);
      EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << c.pattern.substr(0, 40);
    }
  }

  TempTree tree;
  fs::path root = tree.dir("w1");
};

// Thousands of "name/.." pairs cost what one costs, up to the longest pattern taken: each call is
// answered long before a hang guard could notice (they took seconds to minutes, growing with the
// square of the pattern's length).
TEST_F(Glob, RepeatedClimbsCostWhatOneCosts) {
  tree.file("w1/a/x.txt");
  tree.dir("w1/a/a");
  tree.file("w1/b/y.txt");
  const std::size_t longest = trelm_chat_runner::tools::kMaxGlobPatternBytes;
  const MatchCase cases[] = {
      {repeated("a/../", 6000) + "a/x.txt", {"a/x.txt"}},
      {repeated("a/../b/../", (longest - 20) / 10) + "*/?.txt", {"a/x.txt", "b/y.txt"}},
      {repeated("*/../", (longest - 10) / 5) + "b/*", {"b/y.txt"}},
      {repeated("a/", 16) + repeated("../", 16), {}}, // no such depth: nothing
      {repeated("zz/../", 6000) + "a/x.txt", {}},     // the first climb fails at once
      {"a/" + repeated("a/../", 6000) + "..", {""}},
      {repeated("a/b/../../", 3000), {}}, // no "a/b" folder
  };
  expect_matches_promptly(cases);
}

TEST_F(Glob, PatternsBeyondTheLimitsAreRefusedWithAClearError) {
  const std::size_t longest = trelm_chat_runner::tools::kMaxGlobPatternBytes;
  EXPECT_TRUE(std::holds_alternative<json>(glob(std::string(longest, 'a'))));
  EXPECT_EQ(std::get<std::string>(glob(std::string(longest + 1, 'a'))),
            "glob pattern exceeds the 65536-byte limit");
  EXPECT_EQ(std::get<std::string>(glob(repeated("a/", 17) + repeated("../", 17))),
            "invalid glob pattern: \"..\" nests more than 16 deep");
  // Every "**/.." forks the walk, and each fork is carried on below it.
  EXPECT_TRUE(std::holds_alternative<json>(glob(repeated("**/../", 16))));
  EXPECT_EQ(std::get<std::string>(glob(repeated("**/../", 17))),
            "invalid glob pattern: \"..\" follows \"**\" more than 16 times");
  // Side by side, or one after another, the climbs nest no deeper.
  EXPECT_TRUE(
      std::holds_alternative<json>(glob(repeated(repeated("a/", 16) + repeated("../", 16), 50))));
  // Each distinct "name/.." is tested against every folder listed where it stands.
  EXPECT_TRUE(std::holds_alternative<json>(glob(distinct_guards(kMaxGlobNamedGuards) + "*")));
  EXPECT_EQ(glob(distinct_guards(kMaxGlobNamedGuards + 1) + "*"), Answer(too_many_guards_text()));
  EXPECT_EQ(glob(distinct_guards(5000) + "*"), Answer(too_many_guards_text()));
  EXPECT_TRUE(std::holds_alternative<json>(glob(repeated(distinct_guards(8), 500) + "*")));
}

// A bracket set as large as a pattern can hold, and as many distinct "name/.." guards as a pattern
// may hold, over a folder of 2,000 files with 200-byte names: each call is answered long before a
// hang guard could notice (they took from seconds to minutes, set size times name length times
// files).
TEST_F(Glob, HugeSetsAndManyDistinctGuardsCostWhatTheFolderCosts) {
  tree.dir("w1/Projects");
  for (int i = 0; i < 2000; ++i) {
    tree.file("w1/" + std::to_string(10000 + i) + std::string(195, 'x'));
  }
  tree.file("w1/hash#");
  tree.file("w1/wide\u4E01");
  const std::size_t longest = trelm_chat_runner::tools::kMaxGlobPatternBytes;
  std::string distinct_wide; // 21,000 distinct CJK characters, U+4E02 onwards (not U+4E01)
  for (char32_t c = 0x4E02; c < 0x4E02 + 21000; ++c) {
    distinct_wide += utf8(c);
  }
  // "*[s-X]/../" for distinct X from "t" on, one fewer than a pattern may hold: each holds
  // ("Projects").
  std::string guards;
  for (char32_t x = U't'; x < U't' + kMaxGlobNamedGuards - 1; ++x) {
    guards += "*[s-" + utf8(x) + "]/../";
  }
  const MatchCase cases[] = {
      {"*[" + std::string(longest - 3, '#') + "]", {"hash#"}},
      {"*[!" + std::string(longest - 4, 'x') + "]", {"Projects", "hash#", "wide\u4E01"}},
      {"*[" + distinct_wide + "]", {}},
      {"wide*[!" + distinct_wide + "]", {"wide\u4E01"}},
      {"wide[\u4E00-\u4E01]", {"wide\u4E01"}},
      {guards + "h*", {"hash#"}},
      {guards + "*[z-a]/../*", {}}, // a set that holds nothing
  };
  expect_matches_promptly(cases);
}

// As many distinct "name/.." as a pattern may hold, over a folder of 1,000 subfolders with
// 200-byte names of which only the last ends in "z", so each is tested against every name:
// answered long before a hang guard could notice (5,000 took seconds, growing with steps times
// folders times name length).
TEST_F(Glob, DistinctGuardsOverAFolderOfManyFoldersCostWhatTheFolderCosts) {
  char prefix[16];
  std::string last;
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(prefix, sizeof prefix, "%04d", i);
    last = prefix + std::string(195, 'x') + (i == 999 ? "z" : "x");
    tree.dir("w1/" + last);
  }
  tree.file("w1/" + last + "/in.txt");
  const std::string guards = distinct_guards(kMaxGlobNamedGuards);
  const MatchCase cases[] = {
      {guards + "*z", {last}},
      {guards + "*z/*.txt", {last + "/in.txt"}},
      {"**/" + guards + "*z", {last}}, // the guards are checked at every folder
      {distinct_guards(kMaxGlobNamedGuards - 1) + "*[z-a]/../*", {}},
      {"*/" + guards + "*.txt", {}}, // no folder below holds a folder
  };
  expect_matches_promptly(cases);
  EXPECT_EQ(glob(distinct_guards(kMaxGlobNamedGuards + 1) + "*z"), Answer(too_many_guards_text()));
}

// Lowers the process's descriptor limit and takes every descriptor under it but `free` ones, as
// a process the runner shares with the window and the tunnel may find itself; gives everything
// back at the end.
class DescriptorsLeft {
public:
  explicit DescriptorsLeft(std::size_t free) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, kLimit);
    filled_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    while (filled_) {
      base::UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
      if (!fd.valid()) {
        filled_ = errno == EMFILE && held_.size() > free;
        break;
      }
      held_.push_back(std::move(fd));
    }
    held_.resize(held_.size() - std::min(free, held_.size()));
  }
  ~DescriptorsLeft() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorsLeft(const DescriptorsLeft&) = delete;
  DescriptorsLeft& operator=(const DescriptorsLeft&) = delete;

  // Whether exactly `free` descriptors are left.
  bool filled() const { return filled_; }

private:
  static constexpr rlim_t kLimit = 256; // a quarter of what desktops allow by default
  rlimit saved_{};
  bool filled_ = false;
  std::vector<base::UniqueFd> held_;
};

// "name/.." checks over 3,000 folders, of which only the last holds folders: at most a few
// descriptors are open at once, whatever the folder holds, so a call with a handful left gets the
// right answer (with 256 allowed, one call took them all and answered []); and a call that runs
// out fails with a clear error, never answering as if the folders it could not open were empty.
TEST_F(Glob, NameClimbsHoldAFewDescriptorsAndFailWhenNoneAreLeft) {
  char name[16];
  for (int i = 0; i < 3000; ++i) {
    std::snprintf(name, sizeof name, "d%04d", i);
    tree.dir(fs::path("w1") / name);
  }
  tree.dir("w1/d2999/in/most");
  const std::string out_of_descriptors = "glob search stopped: Too many open files (os error 24)";
  const MatchCase cases[] = {
      {"*/*/../..", {""}},
      {"*/*/*/../../..", {""}},
      {"d2999/*/*/../..", {"d2999"}},
      {"**/*/..", {"", "d2999", "d2999/in"}},
  };
  for (const auto& c : cases) {
    Answer found;
    {
      const DescriptorsLeft left(16);
      ASSERT_TRUE(left.filled());
      found = glob(c.pattern);
    }
    EXPECT_EQ(found, Answer(json(c.matches))) << c.pattern;
    // With fewer left, each call either answers right or fails with the error.
    for (std::size_t free = 0; free < 8; ++free) {
      {
        const DescriptorsLeft left(free);
        ASSERT_TRUE(left.filled());
        found = glob(c.pattern);
      }
      if (free == 0 || std::holds_alternative<std::string>(found)) {
        EXPECT_EQ(found, Answer(out_of_descriptors)) << c.pattern << " with " << free << " left";
      } else {
        EXPECT_EQ(std::get<json>(found), json(c.matches))
            << c.pattern << " with " << free << " left";
      }
    }
  }
}

// Folders whose path is longer than the system takes whole are walked like any other: 16 nested
// folders of 255-byte names, then "s1" and "s2", each holding "x" and "t/t/t/x" and an "x" on
// every level between. (Opened by their whole path, half of them were skipped as unreadable.)
TEST_F(Glob, FoldersPastTheLongestPathAreWalked) {
  const DeepFolders deep = make_deep_folders(root, 16, 255);
  for (const std::string branch : {"s1", "s2"}) {
    std::string below = branch;
    for (int level = 0; level < 4; ++level) {
      ::mkdirat(deep.folder.get(), below.c_str(), 0755);
      ::close(::openat(deep.folder.get(), (below + "/x").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC,
                       0644));
      below += "/t";
    }
  }
  const MatchCase cases[] = {
      {"**/x",
       {"s1/t/t/t/x", "s1/t/t/x", "s1/t/x", "s1/x", "s2/t/t/t/x", "s2/t/t/x", "s2/t/x", "s2/x"}},
      {"**/s2/t/t/*", {"s2/t/t/t", "s2/t/t/x"}},
      {"**/t/t/t/..", {"s1/t/t", "s2/t/t"}},
  };
  for (const auto& c : cases) {
    // The matches below the deep folders, whose 4,096 bytes each match starts with.
    std::vector<std::string> below;
    for (const auto& match : matches(c.pattern)) {
      const std::string path = match.get<std::string>();
      below.push_back(path.starts_with(deep.below) ? path.substr(deep.below.size()) : path);
    }
    EXPECT_EQ(below, c.matches) << c.pattern;
  }
}

// A tree that brings the walk back to the folders it has been to, with its size.
struct RevisitTree {
  std::size_t folders = 1; // the root's included
  std::size_t names = 0;   // entries of all its folders
};

// Below the root, `count` folders "c0000/in" and so on, a folder "zz" in the last "in" (so that
// "*/*/zz" holds at the root alone), and `links` links back to the root beside them.
RevisitTree folders_in_folders(const TempTree& tree, const fs::path& root, std::size_t count,
                               std::size_t links) {
  char name[24]; // room for any std::size_t, so the compiler sees no truncation
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "c%04zu", i);
    tree.dir(root / name / "in");
  }
  tree.dir(root / name / "in/zz");
  for (std::size_t i = 0; i < links; ++i) {
    std::snprintf(name, sizeof name, "l%04zu", i);
    tree.link(root / name, ".");
  }
  return {2 * count + 2, 2 * count + 1 + links};
}

// A chain "c/c/c/..." `count` deep, and a folder "links" holding a link to each of its folders:
// each link leads into a part of the chain that the walk has already been through.
RevisitTree chain_with_links(const TempTree& tree, const fs::path& root, std::size_t count) {
  fs::path folder = root;
  char name[24]; // room for any std::size_t
  for (std::size_t i = 0; i < count; ++i) {
    folder /= "c";
    tree.dir(folder);
    std::snprintf(name, sizeof name, "l%04zu", i);
    tree.link(root / "links" / name, folder);
  }
  return {count + 2, 2 * count + 1};
}

// Trees that bring the walk back to folders it has been to: "**" then ".." climbs back to a
// folder from each of its children, and links reach a folder once each. Each folder is worked on
// once for each step of the pattern, and a "name/.." verdict found once for each folder, so the
// work of one call, counted, stays within a small multiple of the tree at every size (it grew
// with the square of the folders: 63,251 listings over 501 folders, 126 times the tree).
TEST_F(Glob, FoldersReachedAgainAreWorkedOnOnce) {
  const std::string forks = repeated("**/../", 16) + "zz";
  for (std::size_t count : {100U, 400U}) {
    const std::string last = "c" + std::to_string(count - 1 + 10000).substr(1);
    const auto folders = [count](const TempTree& tree, const fs::path& at) {
      return folders_in_folders(tree, at, count, 0);
    };
    const auto folders_and_links = [count](const TempTree& tree, const fs::path& at) {
      return folders_in_folders(tree, at, count, 4 * count);
    };
    const auto chain = [count](const TempTree& tree, const fs::path& at) {
      return chain_with_links(tree, at, count);
    };
    struct Case {
      const char* tree;
      std::function<RevisitTree(const TempTree&, const fs::path&)> make;
      std::string pattern;
      std::vector<std::string> matches;
    };
    const Case cases[] = {
        {"folders", folders, "**/../../*/*/zz/../../..", {""}},
        {"folders", folders, "**/../../*/..", {"", last}},
        {"folders", folders, forks, {last + "/in/zz"}},
        {"folders and links", folders_and_links, "**/*/*/zz/../../..", {""}},
        {"folders and links", folders_and_links, "**/zz", {last + "/in/zz"}},
        {"chain", chain, "**/zz", {}},
    };
    for (const auto& c : cases) {
      const TempTree fresh;
      const fs::path at = fresh.dir("w");
      const RevisitTree made = c.make(fresh, at);
      trelm_chat_runner::tools::GlobWork work;
      auto found = glob_workspaces({at}, c.pattern, std::nullopt, {}, work);
      const auto where = std::string(c.tree) + " of " + std::to_string(count) + ", " + c.pattern;
      ASSERT_TRUE(found) << where << ": " << found.error();
      EXPECT_EQ(found->matches, json(c.matches)) << where;
      EXPECT_LE(work.done().listings, 4 * made.folders) << where;
      EXPECT_LE(work.done().names, 4 * made.names) << where;
    }
  }
}

// A call that would do more work, or hold more memory, than its budget fails with a clear error,
// whatever the pattern; one that spends exactly that much answers.
TEST_F(Glob, WorkBeyondTheBudgetFailsTheCall) {
  folders_in_folders(tree, root, 50, 50);
  using trelm_chat_runner::tools::GlobBudget;
  using trelm_chat_runner::tools::GlobWork;
  for (const std::string pattern : {"**/zz", "**/*/*/zz/../../..", "*/in/zz"}) {
    GlobWork measured;
    const auto found = glob_workspaces({root}, pattern, std::nullopt, {}, measured);
    ASSERT_TRUE(found) << pattern << ": " << found.error();
    const GlobBudget spent = measured.spent();
    struct Case {
      GlobBudget ceiling;
      Answer answer;
    };
    const Case cases[] = {
        {spent, found->matches},
        {{spent.units - 1, spent.bytes},
         "glob search stopped: more than " + std::to_string(spent.units - 1) + " units of work"},
        {{spent.units, spent.bytes - 1},
         "glob search stopped: more than " + std::to_string(spent.bytes - 1) + " bytes held"},
    };
    for (const auto& c : cases) {
      GlobWork work(c.ceiling);
      const auto answer = glob_workspaces({root}, pattern, std::nullopt, {}, work);
      EXPECT_EQ(answer ? Answer(answer->matches) : Answer(answer.error()), c.answer)
          << pattern << " within " << c.ceiling.units << " units and " << c.ceiling.bytes
          << " bytes";
    }
  }
}

// Names that are no UTF-8 are reported with U+FFFD, and that same text, as a pattern, finds them
// again, as does any pattern that matches it; a name spelled with U+FFFD is found too.
TEST_F(Glob, APatternFindsTheNamesAsTheyAreReported) {
  tree.file("w1/caf\xE9.txt");
  tree.file("w1/dir\xFF/in.txt");
  tree.file("w1/lit\uFFFD.txt");
  const MatchCase cases[] = {
      {"*", {"caf\uFFFD.txt", "dir\uFFFD", "lit\uFFFD.txt"}},
      {"caf\uFFFD.txt", {"caf\uFFFD.txt"}},
      {"caf?.txt", {"caf\uFFFD.txt"}},
      {"dir\uFFFD/in.txt", {"dir\uFFFD/in.txt"}},
      {"dir\uFFFD\\in.txt", {"dir\uFFFD/in.txt"}},
      {"dir\uFFFD/..", {""}},
      {"lit\uFFFD.txt", {"lit\uFFFD.txt"}},
      {"*\uFFFD.txt", {"caf\uFFFD.txt", "lit\uFFFD.txt"}},
      {"caf\uFFFD\uFFFD.txt", {}},
  };
  expect_matches(cases);
}

// One rule for links that lead back to the root: like every match, each is reported once, under
// its canonical path (the root as ""). A final "**" stands for folders below the place, never the
// place itself; a folder below that is the root through a link is reported as "".
TEST_F(Glob, LinksBackToTheRootAreReportedAsTheRoot) {
  tree.file("w1/links/x.txt");
  tree.link("w1/links/to_root", "..");
  tree.link("w1/self", ".");
  const MatchCase cases[] = {
      {"**", {"links", ""}},
      {"**/", {"links", ""}},
      {"links/**", {"", "links"}}, // "links/to_root/links" is "links"
      {"links/to_root", {""}},
      {"self/links/to_root/self/links/x.txt", {"links/x.txt"}},
      {"**/x.txt", {"links/x.txt"}},
      {"links/to_root/..", {}}, // the root's parent
      {"self/..", {}},
      {"**/..", {""}},
      {"*/**/..", {""}},
  };
  expect_matches(cases);
}

// Links whose target lies inside the root are followed, and the match is reported under the
// target's path, once; loops end; nothing outside the root is reached.
TEST_F(Glob, FollowsLinksThatStayInsideTheRoot) {
  tree.file("w1/a/x.txt");
  tree.file("w1/a/deep/y.txt");
  tree.file("outside/secret.txt");
  tree.link("w1/alias", tree / "w1/a");
  tree.link("w1/chain", tree / "w1/alias");
  tree.link("w1/relative", "a/deep");
  tree.link("w1/a/deep/loop", tree / "w1/a");
  tree.link("w1/a/up", "..");
  tree.link("w1/out", tree / "outside");
  tree.link("w1/out_file", tree / "outside/secret.txt");
  tree.link("w1/dangling", tree / "w1/missing");
  const MatchCase cases[] = {
      {"alias/x.txt", {"a/x.txt"}},
      {"chain/deep/y.txt", {"a/deep/y.txt"}},
      {"relative/*.txt", {"a/deep/y.txt"}},
      {"alias/deep/loop/deep/loop/x.txt", {"a/x.txt"}},
      {"alias/up/a/up/alias/x.txt", {"a/x.txt"}},
      {"**/*.txt", {"a/deep/y.txt", "a/x.txt"}},
      {"**/y.txt", {"a/deep/y.txt"}},
      {"**/loop", {"a"}},
      {"*", {"a", "a/deep"}},
      {"out/*", {}},
      {"out_file", {}},
      {"*/secret.txt", {}},
      {"**/secret.txt", {}},
      {"dangling", {}},
  };
  expect_matches(cases);
  // Every path a walk through the loops can reach comes once.
  const json all = matches("**");
  // "a/up" names the root itself.
  EXPECT_EQ(all, json({"a", "a/deep", ""})) << all.dump();
}

// Runs `work` as another user on a thread of its own: the tests run as root, which reads every
// folder whatever its mode. The raw system call changes the calling thread's user alone.
template <class Work> std::optional<GlobMatches> as_unprivileged(Work work) {
  std::optional<GlobMatches> result;
  bool dropped = true;
  std::thread([&] {
    constexpr long kNobody = 65534;
    if (::geteuid() == 0 && ::syscall(SYS_setresuid, kNobody, kNobody, kNobody) != 0) {
      dropped = false;
      return;
    }
    result = work();
  }).join();
  if (!dropped) {
    ADD_FAILURE() << "cannot give up root on this thread";
  }
  return result;
}

// A folder that may be entered but not read (mode 0111) still yields the entries a pattern
// names outright; what needs its listing finds nothing there.
TEST_F(Glob, NamesAreLookedUpInFoldersThatCannotBeRead) {
  tree.file("w1/secret/a.txt");
  tree.file("w1/secret/inner/b.txt");
  fs::permissions(tree.root(), fs::perms(0755));
  fs::permissions(tree / "w1/secret", fs::perms(0111));
  const MatchCase cases[] = {
      {"secret/a.txt", {"secret/a.txt"}},
      {"secret/inner/b.txt", {"secret/inner/b.txt"}},
      {"secret/inner/*.txt", {"secret/inner/b.txt"}},
      {"secret/inner/../a.txt", {"secret/a.txt"}},
      {"**/a.txt", {"secret/a.txt"}},
      {"secret/*.txt", {}},
      // A "name/.." check that needs the listing of a folder that cannot be read: skipped.
      {"secret/*/../a.txt", {}},
      {"*/*/..", {}},
      {"*/inner/..", {"secret"}},
  };
  for (const auto& c : cases) {
    auto found = as_unprivileged([&] {
      auto result = glob_workspaces({root}, c.pattern, std::nullopt, {});
      return result ? std::move(result).value() : GlobMatches{};
    });
    ASSERT_TRUE(found);
    EXPECT_EQ(found->matches, json(c.matches)) << c.pattern;
  }
  fs::permissions(tree / "w1/secret", fs::perms(0755));
}

} // namespace
