#include "file_tools.hpp"
#include "tools_test_support.hpp"
#include "trelm_chat_runner/tools/confinement.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tools_test;
using trelm_chat_runner::tools::canonical_roots;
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
  };
  for (const auto& c : cases) {
    const auto resolved = resolve_in_workspace(c.roots, c.text);
    ASSERT_EQ(resolved.ok(), c.ok) << "text: " << c.text;
    if (c.ok) {
      EXPECT_EQ(resolved.value(), fs::path(c.expected)) << "text: " << c.text;
    } else {
      EXPECT_EQ(resolved.error(), c.expected) << "text: " << c.text;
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

  EXPECT_FALSE(read_confined(folder_path, "sub/a.txt").ok());
  EXPECT_FALSE(write_confined(folder_path, "overwritten", "sub/a.txt").ok());
  EXPECT_FALSE(write_confined(new_file_path, "planted", "sub/new.txt").ok());
  EXPECT_FALSE(list_confined(folder_itself, std::nullopt).ok());
  EXPECT_EQ(error_of(read_confined(final_path, "notes.txt")), "not a file: notes.txt");
  EXPECT_EQ(error_of(write_confined(final_path, "overwritten", "notes.txt")),
            "path is a symlink that escapes the workspace: notes.txt");

  EXPECT_EQ(read_file(tree / "outside/a.txt"), "outside a");
  EXPECT_EQ(read_file(tree / "outside/secret.txt"), "secret");
  EXPECT_FALSE(fs::exists(tree / "outside/new.txt"));
}

} // namespace
