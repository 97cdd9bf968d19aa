// "fs.glob" against what a hostile or careless service can send, and trees that are not plain:
// ".." repeated thousands of times, bracket sets of 64 kB, thousands of distinct guards, links
// inside the root (loops and links back to the root included), names that are no UTF-8, folders
// that can be entered but not read.

#include "base/utf8.hpp"
#include "glob.hpp"
#include "glob_pattern.hpp"
#include "long_texts.hpp"
#include "tools_test_support.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <variant>

namespace {

using namespace tools_test;
using long_texts::repeated;
using namespace std::chrono_literals;
using nlohmann::json;
using trelm_chat_runner::tools::glob_workspaces;
using trelm_chat_runner::tools::GlobMatches;

std::string utf8(char32_t c) {
  std::string text;
  base::utf8::append(text, c);
  return text;
}

class Glob : public ::testing::Test {
protected:
  // The matches of one call, or its error text.
  std::variant<json, std::string> glob(const std::string& pattern) const {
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
  struct Case {
    std::string pattern;
    std::vector<std::string> matches;
  };
  const Case cases[] = {
      {repeated("a/../", 6000) + "a/x.txt", {"a/x.txt"}},
      {repeated("a/../b/../", (longest - 20) / 10) + "*/?.txt", {"a/x.txt", "b/y.txt"}},
      {repeated("*/../", (longest - 10) / 5) + "b/*", {"b/y.txt"}},
      {repeated("a/", 16) + repeated("../", 16), {}}, // no such depth: nothing
      {repeated("zz/../", 6000) + "a/x.txt", {}},     // the first climb fails at once
      {"a/" + repeated("a/../", 6000) + "..", {""}},
      {repeated("a/b/../../", 3000), {}}, // no "a/b" folder
  };
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(matches(c.pattern), json(c.matches)) << c.pattern.substr(0, 40);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << c.pattern.substr(0, 40);
  }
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
}

// A bracket set as large as a pattern can hold, and thousands of distinct "name/.." guards, over
// a folder of 2,000 files with 200-byte names: each call is answered long before a hang guard
// could notice (they took from seconds to minutes, set size times name length times files, and
// guards times files).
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
  std::string guards; // "*[s-X]/../" for 5,000 distinct X from "t" on: each holds ("Projects")
  for (char32_t x = U't'; x < U't' + 5000; ++x) {
    guards += "*[s-" + utf8(x) + "]/../";
  }
  struct Case {
    std::string pattern;
    std::vector<std::string> matches;
  };
  const Case cases[] = {
      {"*[" + std::string(longest - 3, '#') + "]", {"hash#"}},
      {"*[!" + std::string(longest - 4, 'x') + "]", {"Projects", "hash#", "wide\u4E01"}},
      {"*[" + distinct_wide + "]", {}},
      {"wide*[!" + distinct_wide + "]", {"wide\u4E01"}},
      {"wide[\u4E00-\u4E01]", {"wide\u4E01"}},
      {guards + "h*", {"hash#"}},
      {guards + "*[z-a]/../*", {}}, // a set that holds nothing
  };
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(matches(c.pattern), json(c.matches)) << c.pattern.substr(0, 40);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << c.pattern.substr(0, 40);
  }
}

// Names that are no UTF-8 are reported with U+FFFD, and that same text, as a pattern, finds them
// again, as does any pattern that matches it; a name spelled with U+FFFD is found too.
TEST_F(Glob, APatternFindsTheNamesAsTheyAreReported) {
  tree.file("w1/caf\xE9.txt");
  tree.file("w1/dir\xFF/in.txt");
  tree.file("w1/lit\uFFFD.txt");
  struct Case {
    std::string pattern;
    std::vector<std::string> matches;
  };
  const Case cases[] = {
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
  for (const auto& c : cases) {
    EXPECT_EQ(matches(c.pattern), json(c.matches)) << c.pattern;
  }
}

// One rule for links that lead back to the root: like every match, each is reported once, under
// its canonical path (the root as ""). A final "**" stands for folders below the place, never the
// place itself; a folder below that is the root through a link is reported as "".
TEST_F(Glob, LinksBackToTheRootAreReportedAsTheRoot) {
  tree.file("w1/links/x.txt");
  tree.link("w1/links/to_root", "..");
  tree.link("w1/self", ".");
  struct Case {
    std::string pattern;
    std::vector<std::string> matches;
  };
  const Case cases[] = {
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
  for (const auto& c : cases) {
    EXPECT_EQ(matches(c.pattern), json(c.matches)) << c.pattern;
  }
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
  struct Case {
    std::string pattern;
    std::vector<std::string> matches;
  };
  const Case cases[] = {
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
  for (const auto& c : cases) {
    EXPECT_EQ(matches(c.pattern), json(c.matches)) << c.pattern;
  }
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
  struct Case {
    std::string pattern;
    std::vector<std::string> matches;
  };
  const Case cases[] = {
      {"secret/a.txt", {"secret/a.txt"}},
      {"secret/inner/b.txt", {"secret/inner/b.txt"}},
      {"secret/inner/*.txt", {"secret/inner/b.txt"}},
      {"secret/inner/../a.txt", {"secret/a.txt"}},
      {"**/a.txt", {"secret/a.txt"}},
      {"secret/*.txt", {}},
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
