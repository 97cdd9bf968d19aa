#include "file_tools.hpp"
#include "long_texts.hpp"
#include "tools_test_support.hpp"
#include "trelm_chat_runner/tools/confinement.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <stop_token>
#include <unistd.h>

namespace {

using namespace tools_test;
using long_texts::filled;
using long_texts::repeated;
using namespace std::chrono_literals;
using trelm_chat_runner::tools::canonical_roots;
using trelm_chat_runner::tools::FileToolWork;
using trelm_chat_runner::tools::kMaxPathBytes;
using trelm_chat_runner::tools::PathUse;
using trelm_chat_runner::tools::resolve_confined;
using trelm_chat_runner::tools::resolve_in_workspace;
using trelm_chat_runner::tools::root_of;

// T/w1 and T/w2 are workspace roots; T/outside is not.
class Confinement : public ::testing::Test {
protected:
  Confinement() {
    tree.file("w1/notes.txt", "inside");
    tree.file("w1/sub/a.txt", "inside a");
    tree.dir("w1/nested_root");
    tree.dir("w2");
    tree.file("w2/second_only.txt");
    tree.file("outside/secret.txt", "secret");
    tree.file("outside/a.txt", "outside a");
    tree.dir("w12");
    tree.link("w1/link_in", tree / "w1/notes.txt");
    tree.link("w1/link_out", tree / "outside/secret.txt");
    tree.link("w1/dangling", tree / "nowhere.txt");
    tree.link("w1/chain1", "chain2");
    tree.link("w1/chain2", "notes.txt");
    tree.link("w1/chain_out1", "chain_out2");
    tree.link("w1/chain_out2", tree / "outside/secret.txt");
    tree.link("w1/dirlink_out", tree / "outside");
    tree.link("w1link", tree / "w1");
  }

  TempTree tree;
  const fs::path w1 = tree / "w1";
  const fs::path w2 = tree / "w2";
  const fs::path missing = tree / "missing";
};

TEST_F(Confinement, ResolvesOrRefusesEachTextWithTheExactAnswer) {
  const std::string absolute = "absolute paths are not allowed: ";
  const std::string escapes = "path escapes the workspace: ";
  const std::string symlink = "path is a symlink that escapes the workspace: ";
  struct Case {
    std::vector<fs::path> roots;
    std::string text;
    std::string expected; // a path, or an error text
    bool ok;
  };
  const std::vector<fs::path> both{w1, w2};
  const Case cases[] = {
      {both, "", w1, true},
      {both, ".", w1, true},
      {both, "notes.txt", w1 / "notes.txt", true},
      {both, "sub/../notes.txt", w1 / "notes.txt", true},
      {both, "sub\\a.txt", w1 / "sub/a.txt", true},
      {both, "./sub//a.txt", w1 / "sub/a.txt", true},
      {both, "C:notes.txt", w1 / "C:notes.txt", true}, // no drives here: an ordinary name
      {both, "new.txt", w1 / "new.txt", true},
      // Exists only under the second root, but its folder exists under the first.
      {both, "second_only.txt", w1 / "second_only.txt", true},
      {both, "../x", escapes + "../x", false},
      {both, "..\\..\\Windows", escapes + "..\\..\\Windows", false},
      {both, "../w1/notes.txt", w1 / "notes.txt", true}, // leaves and comes back inside
      {both, "a/b/new.txt", escapes + "a/b/new.txt", false},
      {both, "/etc/passwd", absolute + "/etc/passwd", false},
      {both, "\\temp\\x", absolute + "\\temp\\x", false},
      {both, "C:\\x", absolute + "C:\\x", false},
      {both, "c:/x", absolute + "c:/x", false},
      {both, "\\\\server\\share\\x", absolute + "\\\\server\\share\\x", false},
      {both, "//server/share/x", absolute + "//server/share/x", false},
      // Links: followed when their target stays inside the root that is being tried.
      {both, "link_in", w1 / "notes.txt", true},
      {both, "chain1", w1 / "notes.txt", true},
      {{w1}, "link_out", escapes + "link_out", false},
      {both, "link_out", w2 / "link_out", true}, // the second root has its folder
      {{w1}, "chain_out1", escapes + "chain_out1", false},
      {{w1}, "dirlink_out/secret.txt", escapes + "dirlink_out/secret.txt", false},
      {{w1}, "dirlink_out/new.txt", escapes + "dirlink_out/new.txt", false},
      // A dangling final link is refused at once, even though a later root would accept.
      {both, "dangling", symlink + "dangling", false},
      // Missing roots are passed over.
      {{missing, w1}, "notes.txt", w1 / "notes.txt", true},
      {{missing}, "notes.txt", escapes + "notes.txt", false},
      {{}, "notes.txt", escapes + "notes.txt", false},
      {{}, "/x", absolute + "/x", false},
      // A NUL would cut the name short at the system call.
      {both, std::string("notes.txt\0.x", 12), escapes + std::string("notes.txt\0.x", 12), false},
      // A root given through a link counts in its canonical form.
      {{tree / "w1link"}, "notes.txt", w1 / "notes.txt", true},
      // Texts are bounded; what an error quotes of them is too.
      {both, filled("a/../", "notes.txt", kMaxPathBytes), w1 / "notes.txt", true},
      {both, filled("a/../", "notes.txt", kMaxPathBytes) + "x", "path exceeds the 65536-byte limit",
       false},
      {both, std::string(20 << 20, 'x'), "path exceeds the 65536-byte limit", false},
      {both, "/" + std::string(5000, 'x'),
       absolute + "/" + std::string(4095, 'x') + "...(cut, 5001 bytes in all)", false},
      {both, repeated("../", 2000),
       escapes + repeated("../", 1365) + "." + "...(cut, 6000 bytes in all)", false},
      // Two-byte characters are never cut in half.
      {both, "../" + repeated("\xC3\xA9", 2100),
       escapes + "../" + repeated("\xC3\xA9", 2046) + "...(cut, 4203 bytes in all)", false},
  };
  for (const auto& c : cases) {
    const auto resolved = resolve_in_workspace(c.roots, c.text);
    const std::string shown = c.text.substr(0, 60);
    ASSERT_EQ(resolved.ok(), c.ok) << "text: " << shown;
    if (c.ok) {
      EXPECT_EQ(resolved.value(), fs::path(c.expected)) << "text: " << shown;
    } else {
      EXPECT_EQ(resolved.error(), c.expected) << "text: " << shown;
    }
  }
}

TEST_F(Confinement, CanonicalRootsKeepOrderAndDuplicatesAndDropMissingOnes) {
  EXPECT_EQ(canonical_roots({missing, tree / "w1link", w2, w1}),
            (std::vector<fs::path>{w1, w2, w1}));
}

TEST_F(Confinement, RootOfGivesTheFirstRootThatHoldsThePath) {
  const fs::path nested = w1 / "nested_root";
  const fs::path inner = nested / "x.txt";
  EXPECT_EQ(root_of({w1, nested}, inner), w1);
  EXPECT_EQ(root_of({nested, w1}, inner), nested);
  EXPECT_EQ(root_of({w1}, w1), w1);
  EXPECT_EQ(root_of({w1}, tree / "w12/x"), std::nullopt); // a sibling sharing a prefix
  EXPECT_EQ(root_of({w1, w2}, tree / "outside/a.txt"), std::nullopt);
  EXPECT_EQ(root_of({}, w1), std::nullopt);
}

// Names the tools list with U+FFFD (bytes that are no UTF-8) read back as their entries, however
// the text is built around them, and a text built to cost (a listing for every part, ".." that
// makes it grow) costs no more than its length: each is answered long before a hang guard could
// notice, in a folder of 2,000 entries.
TEST_F(Confinement, NamesThatAreNoUtf8ReadBackAtTheCostOfTheTextsLength) {
  for (int i = 0; i < 2000; ++i) {
    tree.file("w1/many/f" + std::to_string(i) + ".txt");
  }
  tree.file("w1/many/caf\xE9.txt", "latin-1");
  tree.file("w1/many/lit\uFFFD.txt", "literal");
  tree.file("w1/many/lit\xFF.txt", "no UTF-8");
  tree.file("w1/many/two\xE8", "first");
  tree.file("w1/many/two\xE9", "second");
  tree.file("w1/d\xFF/in.txt", "inside");
  const fs::path many = w1 / "many";
  const std::size_t most = kMaxPathBytes;
  struct Case {
    std::string text;
    std::string expected; // a path, or an error text
    bool ok;
  };
  const Case cases[] = {
      {"many/caf\uFFFD.txt", many / "caf\xE9.txt", true},
      {"many/lit\uFFFD.txt", many / "lit\uFFFD.txt", true}, // the name spelled so wins
      {"many/two\uFFFD", many / "two\uFFFD", true}, // two entries read so: neither is chosen
      {"d\uFFFD/in.txt", w1 / "d\xFF/in.txt", true},
      {"d\uFFFD\\in.txt", w1 / "d\xFF/in.txt", true},
      // Written end to end, the parts name ever deeper folders "..\uFFFD" that do not exist.
      {"many/" + filled("\uFFFD/..", "/caf\uFFFD.txt", most - 5), "", false},
      {"many/" + filled("\uFFFD/../", "caf\uFFFD.txt", most - 5), many / "caf\xE9.txt", true},
      {"many/" + filled("caf\uFFFD.txt/../", "lit\uFFFD.txt", most - 5), many / "lit\uFFFD.txt",
       true},
      {filled("many/\uFFFD/../../", "notes.txt", most), w1 / "notes.txt", true},
      {filled("d\uFFFD/\uFFFD/../../", "d\uFFFD/in.txt", most), w1 / "d\xFF/in.txt", true},
      {filled("zz/\uFFFD/", "", most), "", false}, // a folder that does not exist
      {filled("../w1/many/\uFFFD/../../", "notes.txt", most), w1 / "notes.txt", true},
      {filled("sub\\\uFFFD\\..\\..\\", "notes.txt", most), w1 / "notes.txt", true},
  };
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    const auto resolved = resolve_in_workspace({w1}, c.text);
    const std::string shown = c.text.substr(0, 40);
    ASSERT_EQ(resolved.ok(), c.ok) << shown;
    if (c.ok) {
      EXPECT_EQ(resolved.value(), fs::path(c.expected)) << shown;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << shown;
  }
}

// A name holding U+FFFD stands for a name that is no UTF-8 only when reading: a write's text
// never does, whatever the folder holds.
TEST_F(Confinement, AWriteNeverTakesUFFFDForAnotherName) {
  tree.file("w1/caf\xE9.txt", "latin-1");
  for (const char* text : {"caf\uFFFD.txt", "new\uFFFD.txt", "sub/\uFFFD/../a.txt"}) {
    const auto resolved = resolve_in_workspace({w1}, text, {.use = PathUse::Write});
    ASSERT_FALSE(resolved.ok()) << text;
    EXPECT_EQ(resolved.error(), "cannot write a path holding U+FFFD (it stands for a name that is "
                                "no UTF-8, which can only be read): " +
                                    std::string(text));
  }
  EXPECT_EQ(resolve_in_workspace({w1}, "caf\uFFFD.txt").value(), w1 / "caf\xE9.txt");
}

TEST_F(Confinement, AStopEndsTheResolution) {
  std::stop_source stop;
  stop.request_stop();
  for (PathUse use : {PathUse::Read, PathUse::Write}) {
    const auto resolved =
        resolve_in_workspace({w1, w2}, filled("a/../", "notes.txt", kMaxPathBytes),
                             {.use = use, .stop = stop.get_token()});
    ASSERT_FALSE(resolved.ok());
    EXPECT_EQ(resolved.error(), "background task failed");
  }
}

// Every component a root resolves is counted, each root against a bound of its own, so that
// roots that cost much before the one that holds the path take nothing from it: 64 roots (the
// same one) and a text of 8,192 components, all of them folders but a link out of the root at the
// end, make each root resolve the whole chain before it passes the text on (524,288 components in
// all); seven roots reached through 40 links of 2,000 components each (82,000 a root) come before
// the one that holds the file.
TEST_F(Confinement, EachRootResolvesWithinABoundOfItsOwn) {
  const DeepFolders deep = make_deep_folders(w1, 8191, 1);
  ::symlinkat("/", deep.folder.get(), "out");
  const std::string escapes =
      "path escapes the workspace: " + deep.below.substr(0, 4096) + "...(cut, 16385 bytes in all)";
  EXPECT_EQ(resolve_in_workspace(std::vector<fs::path>(64, w1), deep.below + "out").error(),
            escapes);
  EXPECT_EQ(resolve_in_workspace({w1}, deep.below + "out").error(), escapes);

  std::string dots;
  for (int i = 0; i < 2000; ++i) {
    dots += "./";
  }
  std::vector<fs::path> roots;
  for (int root = 0; root < 7; ++root) {
    const std::string chain = "chain" + std::to_string(root) + "_";
    tree.dir(chain + "end");
    for (int link = 0; link < 40; ++link) {
      const std::string next = link == 39 ? "end" : std::to_string(link + 1);
      tree.link(chain + std::to_string(link), dots + chain + next);
    }
    roots.push_back(tree / (chain + "0"));
  }
  roots.push_back(w2);
  tree.file("w2/only_here/file.txt");
  EXPECT_EQ(resolve_in_workspace(roots, "only_here/file.txt").value(), w2 / "only_here/file.txt");
}

// Whatever its counts say, a call of the file tools stops once its thread has used three times the
// processor time its bound is priced at (1.5 s), with its text: here a clock that moves a second
// at each read, over a path of 8,000 components.
TEST_F(Confinement, AResolutionStopsOnceItHasUsedItsProcessorTime) {
  const DeepFolders deep = make_deep_folders(w1, 8000, 1);
  std::chrono::nanoseconds now{0};
  std::size_t reads = 0;
  const auto epoch = std::chrono::steady_clock::time_point{};
  FileToolWork work(
      nullptr, nullptr, {},
      trelm_chat_runner::tools::Backstop{[&] {
                                           ++reads;
                                           return now += std::chrono::seconds(1);
                                         },
                                         trelm_chat_runner::tools::kFileToolProcessorLimit,
                                         [&] { return epoch + now; }});
  const auto resolved = resolve_confined({w1}, deep.below + "x", {}, work);
  ASSERT_FALSE(resolved.ok());
  EXPECT_EQ(resolved.error(), "path resolution stopped: more than 1500 ms of processor time");
  EXPECT_LE(reads, 4U);
}

// Between the resolution and the use, folders and the final entry are swapped for links to
// the outside. The tools must not read, write or list anything there.
TEST_F(Confinement, LinksSwappedInAfterResolutionLeadNowhere) {
  using namespace trelm_chat_runner::tools;
  const auto folder_path = resolve_confined({w1}, "sub/a.txt").value();
  const auto new_file_path = resolve_confined({w1}, "sub/new.txt").value();
  const auto folder_itself = resolve_confined({w1}, "sub").value();
  const auto final_path = resolve_confined({w1}, "notes.txt").value();

  fs::rename(w1 / "sub", w1 / "sub_real");
  fs::create_symlink(tree / "outside", w1 / "sub");
  fs::remove(w1 / "notes.txt");
  fs::create_symlink(tree / "outside/secret.txt", w1 / "notes.txt");

  FileToolWork work;
  EXPECT_FALSE(read_confined(folder_path, "sub/a.txt", work).ok());
  EXPECT_FALSE(write_confined(folder_path, "overwritten", "sub/a.txt").ok());
  EXPECT_FALSE(write_confined(new_file_path, "planted", "sub/new.txt").ok());
  EXPECT_FALSE(list_confined(folder_itself, std::nullopt, work).ok());
  EXPECT_EQ(error_of(read_confined(final_path, "notes.txt", work)), "not a file: notes.txt");
  EXPECT_EQ(error_of(write_confined(final_path, "overwritten", "notes.txt")),
            "path is a symlink that escapes the workspace: notes.txt");

  EXPECT_EQ(read_file(tree / "outside/a.txt"), "outside a");
  EXPECT_EQ(read_file(tree / "outside/secret.txt"), "secret");
  EXPECT_FALSE(fs::exists(tree / "outside/new.txt"));
}

} // namespace
