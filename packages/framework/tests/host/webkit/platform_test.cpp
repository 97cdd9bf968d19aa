/*
 * Checks where the web view profile and the assets live. The profile folder is the data home
 * joined with the program name. It falls back to .local/share under the home folder when the data
 * home is unset, empty or relative. It is absent when there is no home to fall back on or the name
 * is empty. Assets sit in an "assets" folder beside the running program.
 */
#include "framework/host/webkit/platform.hpp"

#include <gtest/gtest.h>
#include <optional>

namespace {

namespace platform = framework::host::webkit::platform;
using std::nullopt;

TEST(Platform, WebViewProfileLivesInTheDataHomeUnderTheProgramName) {
  struct Case {
    platform::UserFolders folders;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{"/data", "/home/m"}, "/data/trelm-chat"},
      {{nullopt, "/home/m"}, "/home/m/.local/share/trelm-chat"},
      {{"", "/home/m"}, "/home/m/.local/share/trelm-chat"},
      {{"relative/data", "/home/m"}, "/home/m/.local/share/trelm-chat"},
      {{nullopt, nullopt}, nullopt},
      {{nullopt, ""}, nullopt},
  };
  for (const Case& c : cases) {
    const auto folder = platform::web_view_profile_folder(c.folders, "trelm-chat");
    EXPECT_EQ(folder ? std::optional(folder->string()) : nullopt, c.expected);
  }
  EXPECT_EQ(platform::web_view_profile_folder({"/data", nullopt}, ""), nullopt);
}

TEST(Platform, AssetsAreBesideTheRunningProgram) {
  const auto program = platform::program_file();
  ASSERT_TRUE(program.has_value());
  EXPECT_EQ(program->filename(), "framework_webkit_tests");
  EXPECT_EQ(platform::asset_folder(), program->parent_path() / "assets");
}

} // namespace
