// Canonical paths resolved one component at a time give what the C library's canonicalisation
// gives, on fixed and random trees of links (inside and outside, absolute and relative, dangling,
// loops, through files), from one resolver that remembers what it met and from fresh ones; the
// work grows linearly with what is resolved, each system call names one component, and a stop or
// the caller's bound ends a long resolution at once.

#include "long_texts.hpp"
#include "paths/path_resolution.hpp"
#include "tools_test_support.hpp"
#include "watched_fs.hpp"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <stop_token>
#include <string>
#include <sys/syscall.h>
#include <test_support/linked_chain.hpp>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace tools_test;
using long_texts::repeated;
using trelm_chat_runner::tools::PathResolver;
using trelm_chat_runner::tools::ResolutionCounter;
using trelm_chat_runner::tools::ResolutionFs;

// Counts everything, bounded only where a test says.
class Counted : public ResolutionCounter {
public:
  std::size_t components = 0;
  std::size_t calls = 0;
  std::size_t probes_counted = 0;
  std::size_t held = 0;
  std::size_t most_components = SIZE_MAX;

  bool component() override { return ++components <= most_components; }
  void system_call() override { ++calls; }
  bool listing(std::size_t) override { return true; }
  bool entry(std::size_t) override { return true; }
  void probes(std::size_t count) override { probes_counted += count; }
  bool hold(std::size_t bytes) override {
    held += bytes;
    return true;
  }
  void release(std::size_t bytes) override { held -= bytes; }
  std::string exceeded_text() const override { return "bound"; }
};

using Watched = tools_test::Watched<ResolutionFs>;

// The canonical path, or "errno N".
std::string canonical_text(const std::string& path) {
  std::error_code error;
  const fs::path canonical = fs::canonical(path, error);
  return error ? "errno " + std::to_string(error.value()) : canonical.string();
}

std::string resolved_text(PathResolver& resolver, const std::string& path) {
  const auto resolved = resolver.resolve(path);
  return resolved.place ? resolver.text(*resolved.place)
                        : "errno " + std::to_string(resolved.place.error());
}

std::string fresh_text(const std::string& path) {
  ResolutionFs system;
  Counted counted;
  PathResolver resolver(system, counted, {});
  return resolved_text(resolver, path);
}

// Links of every kind, in and around T/d.
class Resolving : public ::testing::Test {
protected:
  Resolving() {
    tree.file("d/f", "file");
    tree.file("d/e/g", "deep");
    tree.link("d/in", "f");
    tree.link("d/abs", tree / "d/e");
    tree.link("d/up", "../d");
    tree.link("d/dang", "nowhere");
    tree.link("d/loop1", "loop2");
    tree.link("d/loop2", "loop1");
    tree.link("d/self", "self");
    tree.link("d/dirlink", "e");
    tree.link("d/file_slash", "f/");
    tree.link("d/file_dot", "f/.");
    tree.link("d/back", "e/../f");
    tree.link("d/top", "/");
    tree.link("d/climb", "../../../../../../../../..");
    tree.link("d/through_file", "f/x");
    tree.link("d/to_dang", "dang");
    tree.link("d/dir_slash", "e/");
    tree.link("d/dir_dotdot", "e/..");
    // Chains of 40 links (as many as one resolution follows) and of 41.
    for (int i = 0; i < 41; ++i) {
      tree.link("d/k" + std::to_string(i), i == 40 ? "f" : "k" + std::to_string(i + 1));
    }
  }

  TempTree tree;
  const std::string d = (tree / "d").string();
};

TEST_F(Resolving, GivesWhatCanonicalisationGivesFromOneResolverAndFromFreshOnes) {
  const std::vector<std::string> texts = {
      "/",
      "/..",
      "/../..",
      "//",
      "/.",
      d,
      d + "/",
      d + "/.",
      d + "/..",
      d + "//e//g",
      d + "/./e/./g",
      d + "/f",
      d + "/f/",
      d + "/f/.",
      d + "/f/..",
      d + "/f/x",
      d + "/f/../f",
      d + "/e/..",
      d + "/e/../f",
      d + "/missing",
      d + "/missing/..",
      d + "/missing/x",
      d + "/in",
      d + "/in/",
      d + "/in/.",
      d + "/in/x",
      d + "/abs",
      d + "/abs/g",
      d + "/abs/..",
      d + "/abs/../f",
      d + "/up",
      d + "/up/up/up/f",
      d + "/up/..",
      d + "/dang",
      d + "/dang/",
      d + "/dang/x",
      d + "/to_dang",
      d + "/to_dang/..",
      d + "/loop1",
      d + "/loop1/x",
      d + "/self",
      d + "/self/..",
      d + "/dirlink",
      d + "/dirlink/g",
      d + "/dirlink/..",
      d + "/dirlink/../f",
      d + "/dirlink/.",
      d + "/file_slash",
      d + "/file_slash/..",
      d + "/file_dot",
      d + "/back",
      d + "/back/",
      d + "/back/.",
      d + "/top",
      d + "/top/..",
      d + "/top" + d + "/f",
      d + "/climb",
      d + "/climb" + d + "/in",
      d + "/through_file",
      d + "/dir_slash",
      d + "/dir_slash/g",
      d + "/dir_dotdot",
      d + "/dir_dotdot/f",
      d + "/dir_dotdot/.",
      d + "/k0",
      d + "/k1",
      d + "/k1/",
      d + "/k0/..",
      d + "/in/../k1",
      d + "/up/k1",
      d + "/dirlink/../k1",
      // Links met before the chain count towards its 40.
      d + "/up/dirlink/../k2",
      d + "/up/up/dirlink/../k2",
  };
  ResolutionFs system;
  Counted counted;
  PathResolver shared(system, counted, {});
  for (int round = 0; round < 2; ++round) { // the second round recalls what the first met
    for (const auto& text : texts) {
      const std::string expected = canonical_text(text);
      EXPECT_EQ(resolved_text(shared, text), expected) << text << " (round " << round << ")";
      EXPECT_EQ(fresh_text(text), expected) << text;
    }
  }
}

// As another user (the tests run as root, who searches every folder): a folder that cannot be
// searched is no place to go on from, but one to end in, with a "/" after it or not, and to climb
// out of, as canonicalisation says; one that can be searched but not read is like any other. The
// raw system call changes the calling thread's user alone.
TEST_F(Resolving, FoldersThatCannotBeSearchedAnswerAsCanonicalisationDoes) {
  tree.file("d/shut/inner");
  tree.file("d/blind/inner");
  tree.link("d/to_shut", "shut");
  tree.link("d/through_shut", "shut/..");
  fs::permissions(tree.root(), fs::perms(0755));
  fs::permissions(tree / "d", fs::perms(0755));
  fs::permissions(tree / "d/shut", fs::perms(0644));
  fs::permissions(tree / "d/blind", fs::perms(0111));
  const std::vector<std::string> texts = {
      d + "/shut",         d + "/shut/",         d + "/shut/.",   d + "/shut/..",
      d + "/shut/inner",   d + "/to_shut",       d + "/to_shut/", d + "/to_shut/..",
      d + "/through_shut", d + "/blind",         d + "/blind/",   d + "/blind/inner",
      d + "/blind/..",     d + "/blind/missing",
  };
  std::vector<std::pair<std::string, std::string>> answers; // expected, resolved
  std::thread([&] {
    constexpr long kNobody = 65534;
    if (::syscall(SYS_setresuid, kNobody, kNobody, kNobody) != 0) {
      return;
    }
    ResolutionFs system;
    Counted counted;
    PathResolver shared(system, counted, {});
    for (const auto& text : texts) {
      answers.emplace_back(canonical_text(text), resolved_text(shared, text));
    }
  }).join();
  fs::permissions(tree / "d/shut", fs::perms(0755));
  fs::permissions(tree / "d/blind", fs::perms(0755));
  ASSERT_EQ(answers.size(), texts.size()) << "cannot give up root on this thread";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(answers[i].second, answers[i].first) << texts[i];
  }
  EXPECT_EQ(answers[0].first, d + "/shut"); // the tree is what the cases mean
  EXPECT_EQ(answers[4].first, "errno " + std::to_string(EACCES));
}

TEST_F(Resolving, GivesWhatWeaklyCanonicalGives) {
  const std::vector<std::string> texts = {
      d + "/missing",        d + "/missing/..", d + "/missing/../f", d + "/missing/",
      d + "/a/b/../c",       d + "/f/x",        d + "/f/.",          d + "/in/.",
      d + "/in/x/y",         d + "/dang/x",     d + "/abs/new",      d + "/dirlink/../new",
      d + "/up/missing/./x", d + "/e/g/../h",
  };
  for (const auto& text : texts) {
    ResolutionFs system;
    Counted counted;
    PathResolver resolver(system, counted, {});
    std::error_code error;
    const fs::path expected = fs::weakly_canonical(text, error);
    ASSERT_FALSE(error) << text;
    EXPECT_EQ(resolver.weakly_canonical(text), expected.string()) << text;
  }
  ResolutionFs system;
  Counted counted;
  PathResolver resolver(system, counted, {});
  EXPECT_EQ(resolver.weakly_canonical(d + "/loop1/x"), std::nullopt); // cannot be looked at
}

// A random tree of folders, files and links whose targets climb, descend, pass through files
// and other links, absolute or relative; random paths through it.
class RandomTree {
public:
  RandomTree(const fs::path& root, std::mt19937& random) : root_(root), random_(random) {
    make(root, 0);
    for (int i = 0; i < 12; ++i) {
      const fs::path& folder = folders_[pick(folders_.size())];
      const std::string spelled = random_path(1 + static_cast<int>(pick(4)));
      const std::string target = pick(4) == 0 ? (root_ / spelled).string() : spelled;
      fs::create_symlink(target, folder / ("l" + std::to_string(i)));
    }
  }

  // A path below the root, or above it, of `parts` components.
  std::string random_path(int parts) {
    static const char* const kNames[] = {"a",  "b",  "f",  "..", ".",  "l0", "l1",  "l2",  "l3",
                                         "l4", "l5", "l6", "l7", "l8", "l9", "l10", "l11", "z"};
    std::string path;
    for (int i = 0; i < parts; ++i) {
      path += (i == 0 ? "" : "/") + std::string(kNames[pick(std::size(kNames))]);
    }
    if (pick(6) == 0) {
      path += pick(2) == 0 ? "/" : "/.";
    }
    return path;
  }

private:
  std::size_t pick(std::size_t count) { return random_() % count; }

  void make(const fs::path& folder, int depth) {
    fs::create_directories(folder);
    folders_.push_back(folder);
    std::ofstream(folder / "f") << 'x';
    if (depth < 3) {
      for (const char* name : {"a", "b"}) {
        if (pick(3) != 0) {
          make(folder / name, depth + 1);
        }
      }
    }
  }

  fs::path root_;
  std::mt19937& random_;
  std::vector<fs::path> folders_;
};

TEST(PathResolution, RandomTreesOfLinksResolveAsCanonicalisationDoes) {
  std::mt19937 random(20240611);
  for (int tree_number = 0; tree_number < 30; ++tree_number) {
    const TempTree tree;
    RandomTree shape(tree.root(), random);
    ResolutionFs system;
    Counted counted;
    PathResolver shared(system, counted, {});
    for (int i = 0; i < 300; ++i) {
      const std::string text = (tree.root() / shape.random_path(1 + i % 7)).string();
      const std::string expected = canonical_text(text);
      ASSERT_EQ(resolved_text(shared, text), expected) << text << " in tree " << tree_number;
      if (i % 10 == 0) {
        ASSERT_EQ(fresh_text(text), expected) << text << " in tree " << tree_number;
      }
    }
  }
}

// What resolving the chain's top links and a plain path to its bottom costs at one size.
struct ChainCost {
  std::size_t components = 0;
  std::size_t calls = 0;
  bool names_whole_components = true;
};

ChainCost chain_cost(int depth) {
  const TempTree tree;
  const fs::path root = tree.dir("w");
  test_support::make_linked_chain(root, {depth, 45, depth / 2, 5});
  Watched system;
  Counted counted;
  PathResolver resolver(system, counted, {});
  const std::string plain = (root / test_support::linked_chain_bottom(depth) / "a/x").string();
  EXPECT_EQ(resolved_text(resolver, plain), canonical_text(plain));
  for (int link = 0; link < 5; ++link) {
    const std::string top = (root / ("t" + std::to_string(link)) / "x").string();
    EXPECT_EQ(resolved_text(resolver, top), "errno " + std::to_string(ELOOP));
  }
  ChainCost cost{counted.components, counted.calls};
  cost.names_whole_components = system.one_component_each();
  return cost;
}

// The chain a cloned repository can carry: through the C library, each top link cost seconds
// (each of its links went through the whole chain again). Here every system call names one
// component, each link's target is resolved once however many top links lead to it, and the
// work at four times the depth (and four times the climbs) is about four times the work.
TEST(PathResolution, ALinkedChainCostsWorkLinearInItsSize) {
  const ChainCost small = chain_cost(100);
  const ChainCost large = chain_cost(400);
  EXPECT_TRUE(small.names_whole_components);
  EXPECT_TRUE(large.names_whole_components);
  EXPECT_LE(large.components, 5 * small.components);
  EXPECT_LE(large.calls, 5 * small.calls);
  // The plain path and five walks down the chain, and 40 targets of 200 "a/../" each once: the
  // system is asked about each place once.
  EXPECT_LE(large.calls, 2 * 400U);
  EXPECT_LE(large.components, 6 * 400U + 40 * (2 * 200U + 1));
}

// A stop asked for while a resolution walks a long chain ends it within a few hundred
// components; so does the caller's bound. Either way what followed is not remembered as an
// answer: a fresh look after the stop fails at once too, and the bound's text is given.
TEST(PathResolution, AStopOrTheBoundEndsALongResolution) {
  const TempTree tree;
  const fs::path root = tree.dir("w");
  test_support::make_linked_chain(root, {2000, 45, 800, 1});
  const std::string top = (root / "t0").string();
  {
    Watched system;
    Counted counted;
    std::stop_source stop;
    system.on_call = [&](const char*) {
      if (system.names.size() == 1000) {
        stop.request_stop();
      }
    };
    PathResolver resolver(system, counted, stop.get_token());
    const auto resolved = resolver.resolve(top);
    EXPECT_EQ(resolved.place.error(), ECANCELED);
    EXPECT_EQ(resolver.halted(), PathResolver::Halt::Stopped);
    EXPECT_LE(system.names.size(), 1000U + 256U);
    EXPECT_EQ(resolver.resolve(root.string()).place.error(), ECANCELED);
  }
  {
    ResolutionFs system;
    Counted counted;
    counted.most_components = 5000;
    PathResolver resolver(system, counted, {});
    EXPECT_EQ(resolver.resolve(top).place.error(), ECANCELED);
    EXPECT_EQ(resolver.halted(), PathResolver::Halt::Exceeded);
    EXPECT_EQ(resolver.exceeded_text(), "bound");
    EXPECT_EQ(counted.components, 5001U);
  }
}

// Paths longer than the system takes whole resolve all the same, component by component.
TEST(PathResolution, APathLongerThanTheSystemTakesResolves) {
  const TempTree tree;
  const fs::path root = tree.dir("w");
  test_support::make_linked_chain(root, {3000, 1, 1, 0});
  const std::string bottom = root.string() + "/" + test_support::linked_chain_bottom(3000);
  ResolutionFs system;
  Counted counted;
  PathResolver resolver(system, counted, {});
  const auto resolved = resolver.resolve(bottom + "/l00/../l00/x");
  ASSERT_TRUE(resolved.place.ok());
  EXPECT_EQ(resolver.text(*resolved.place), bottom + "/a/x");
  EXPECT_EQ(resolved_text(resolver, bottom + "/" + repeated("a/../", 100) + "missing"),
            "errno " + std::to_string(ENOENT));
}

// A link that is another entry by the time its target is read (or is gone) changed while it was
// read: the final entry counts as not there, never as a link that escapes, and what is there now is
// the caller's to find.
TEST(PathResolution, ALinkThatChangesWhileItIsReadIsNoLinkThatEscapes) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
  };
  const Case cases[] = {
      {"a file now",
       [](const fs::path& link) {
         fs::remove(link);
         test_support::write_file(link, "now a file");
       }},
      {"a folder now",
       [](const fs::path& link) {
         fs::remove(link);
         fs::create_directory(link);
       }},
      {"gone", [](const fs::path& link) { fs::remove(link); }},
  };
  for (const auto& c : cases) {
    const TempTree tree;
    const fs::path link = tree.link("w/flip", tree / "nowhere");
    Watched watched;
    // Just before its target is read (the third call that names it: open, look, read).
    int seen = 0;
    watched.on_call = [&](const char* name) {
      if (std::string_view(name) == "flip" && ++seen == 3) {
        c.change(link);
      }
    };
    Counted counted;
    PathResolver resolver(watched, counted, {});
    const auto resolved = resolver.resolve(link.string());
    ASSERT_EQ(seen, 3) << c.what;
    EXPECT_EQ(resolved.place.error(), ENOENT) << c.what;
    ASSERT_TRUE(resolved.folder.has_value()) << c.what;
    EXPECT_EQ(resolver.text(*resolved.folder), (tree / "w").string()) << c.what;
    EXPECT_FALSE(resolved.final_is_link) << c.what;
    // The rest of the call takes it as gone.
    EXPECT_EQ(resolver.resolve(link.string()).final_is_link, false) << c.what;
  }
}

// A link into the process file system names what a process holds open (the resolver's own kept
// folders among them), not a place: it is not followed, wherever it points.
TEST(PathResolution, LinksOfTheProcessFileSystemAreNotFollowed) {
  const TempTree tree;
  const fs::path root = tree.dir("w");
  const base::UniqueFd open_root(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const std::string descriptor = "/proc/self/fd/" + std::to_string(open_root.get());
  ASSERT_EQ(fs::canonical(descriptor), root); // what the system makes of it
  tree.link("w/fd", descriptor);
  tree.link("w/cwd", "/proc/self/cwd");
  for (const char* name : {"fd", "cwd"}) {
    EXPECT_EQ(fresh_text((root / name).string()), "errno " + std::to_string(ELOOP)) << name;
  }
  EXPECT_EQ(fresh_text(descriptor), "errno " + std::to_string(ELOOP));
}

} // namespace
