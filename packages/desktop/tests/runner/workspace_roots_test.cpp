/*
 * Checks two resolvers with named tables of cases, streaming each case's name into its failure
 * message so the failing row shows. resolve_workspace_roots picks workspace folders from
 * configured entries, then an environment value, then a profile folder. surroundings_from turns
 * raw environment values into a config home and a profile folder.
 */
#include "../stand_in_support.hpp"
#include "trelm_chat/runner/surroundings.hpp"
#include "trelm_chat/runner/workspace_roots.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using trelm_chat::runner::EnvironmentValues;
using trelm_chat::runner::resolve_workspace_roots;
using trelm_chat::runner::surroundings_from;
using Paths = std::vector<fs::path>;

// Config entries are trimmed, blank ones dropped and duplicates kept. When every entry is blank,
// the variable is split on ':' with empty pieces dropped but spaces inside pieces kept. With no
// pieces left, profile/Documents is used if it is a folder, else the profile itself, else ".".
TEST(WorkspaceRoots, TheFirstRuleWithARootWins) {
  desktop_testing::TempFolder with_documents;
  fs::create_directory(with_documents.path() / "Documents");
  desktop_testing::TempFolder without_documents;
  desktop_testing::TempFolder documents_is_a_file;
  // An empty regular file named Documents checks that only a folder counts.
  desktop_testing::write_file(documents_is_a_file.path() / "Documents", "");

  struct Case {
    std::string name;
    std::vector<std::string> config;
    std::optional<std::string> env;
    std::optional<fs::path> profile;
    Paths expected;
  };
  const Case cases[] = {
      {"configured roots, trimmed",
       {"  ", " /srv/work ", "/a", "/a"},
       "/env",
       std::nullopt,
       Paths{"/srv/work", "/a", "/a"}},
      {"the variable, split like PATH",
       {" ", ""},
       "/one::/two with space ",
       std::nullopt,
       Paths{"/one", "/two with space "}},
      {"a variable of only separators",
       {},
       "::",
       with_documents.path(),
       Paths{with_documents.path() / "Documents"}},
      {"an empty variable", {}, "", without_documents.path(), Paths{without_documents.path()}},
      {"Documents must be a folder",
       {},
       std::nullopt,
       documents_is_a_file.path(),
       Paths{documents_is_a_file.path()}},
      {"no profile folder either", {}, std::nullopt, std::nullopt, Paths{"."}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_workspace_roots(c.config, c.env, c.profile), c.expected) << c.name;
  }
}

// XDG_CONFIG_HOME counts only when absolute; a relative or empty one falls back to home/.config.
// The passwd home is used when HOME is unset, and with neither there is no config home and no
// profile folder.
TEST(Surroundings, TheLinuxFoldersAndVariables) {
  struct Case {
    std::string name;
    EnvironmentValues values;
    std::optional<fs::path> config_home;
    std::optional<fs::path> profile;
  };
  const Case cases[] = {
      {"XDG_CONFIG_HOME when absolute",
       {.xdg_config_home = "/cfg", .home = "/home/me"},
       "/cfg",
       "/home/me"},
      {"a relative XDG_CONFIG_HOME is ignored",
       {.xdg_config_home = "cfg", .home = "/home/me"},
       "/home/me/.config",
       "/home/me"},
      {"an empty one too",
       {.xdg_config_home = "", .home = "/home/me"},
       "/home/me/.config",
       "/home/me"},
      {"the passwd entry stands in for HOME",
       {.home = std::nullopt, .passwd_home = "/home/pw"},
       "/home/pw/.config",
       "/home/pw"},
      {"no home at all", {}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = surroundings_from(c.values);
    EXPECT_EQ(found.config_home, c.config_home) << c.name;
    EXPECT_EQ(found.profile_folder, c.profile) << c.name;
  }
  // An invalid workspaces value reads as unset, while the other fields, here the hostname, still
  // come through.
  auto values = surroundings_from({.workspaces = "/w\xff", .hostname = "box"});
  EXPECT_EQ(values.workspaces_variable, std::nullopt); // not valid UTF-8: as if unset
  EXPECT_EQ(values.hostname, "box");
}

} // namespace
