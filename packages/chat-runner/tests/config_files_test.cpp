#include "trelm_chat_runner/local_config.hpp"
#include "trelm_chat_runner/runner_token.hpp"

#include <fcntl.h>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <test_support/files.hpp>

namespace {

namespace fs = std::filesystem;
using trelm_chat_runner::LocalConfig;

using test_support::mode_of;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

std::vector<std::string> entries_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

LocalConfig full_config() {
  return LocalConfig{"6f1c2d3e-0000-4000-8000-000000000001",
                     "user-1",
                     "install-secret",
                     {"/home/me/work", "C:\\data"}};
}

TEST(LocalConfigFile, LoadsWhatTheFileSaysOrTheDefault) {
  struct Case {
    const char* name;
    std::optional<std::string> content; // none: no file at all
    LocalConfig expected;
  };
  const LocalConfig defaults;
  const Case cases[] = {
      {"no file", std::nullopt, defaults},
      {"empty object", "{}", defaults},
      {"all fields, any order",
       R"({"workspace_roots":["/a","/b"],"install_token":"tok","owner_user_id":"u","runner_id":"r"})",
       LocalConfig{"r", "u", "tok", {"/a", "/b"}}},
      {"unknown key skipped", R"({"runner_id":"r","extra":{"deep":[1,2,{"runner_id":3}]}})",
       LocalConfig{"r", std::nullopt, std::nullopt, {}}},
      {"nulls are none", R"({"runner_id":null,"owner_user_id":null,"install_token":null})",
       defaults},
      {"white space around", " \t\r\n{\"runner_id\":\"r\"}\n\n", LocalConfig{"r", {}, {}, {}}},
      {"array form, short", R"(["r","u"])", LocalConfig{"r", "u", std::nullopt, {}}},
      {"array form, whole", R"(["r",null,"t",["/x"]])",
       LocalConfig{"r", std::nullopt, "t", {"/x"}}},
      {"array form, fifth value", R"(["r",null,"t",[],1])", defaults},
      {"roots null", R"({"runner_id":"r","workspace_roots":null})", defaults},
      {"root not a string", R"({"runner_id":"r","workspace_roots":[1]})", defaults},
      {"id a number", R"({"runner_id":7})", defaults},
      {"known key twice", R"({"runner_id":"a","runner_id":"b"})", defaults},
      {"byte-order mark", "\xEF\xBB\xBF{\"runner_id\":\"r\"}", defaults},
      {"trailing text", R"({"runner_id":"r"} x)", defaults},
      {"two values", R"({"runner_id":"r"}{})", defaults},
      {"malformed", R"({"runner_id":"r",)", defaults},
      {"not UTF-8", "{\"runner_id\":\"\xC3\x28\"}", defaults},
      {"a string", R"("runner")", defaults},
      {"empty file", "", defaults},
      {"nested 127 deep",
       "{\"runner_id\":\"r\",\"x\":" + std::string(126, '[') + std::string(126, ']') + "}",
       LocalConfig{"r", {}, {}, {}}},
      {"nested 128 deep",
       "{\"runner_id\":\"r\",\"x\":" + std::string(127, '[') + std::string(127, ']') + "}",
       defaults},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    if (c.content) {
      write_file(folder.path() / "config.json", *c.content);
    }
    EXPECT_EQ(trelm_chat_runner::load_local_config(folder.path()), c.expected) << c.name;
    if (!c.content) {
      EXPECT_TRUE(entries_of(folder.path()).empty()) << "loading creates nothing";
    }
  }
}

TEST(LocalConfigFile, SavesIndentedJsonInTheFieldOrder) {
  struct Case {
    LocalConfig config;
    std::string text;
  };
  const Case cases[] = {
      {LocalConfig{"r-1", std::nullopt, std::nullopt, {}},
       "{\n  \"runner_id\": \"r-1\",\n  \"owner_user_id\": null,\n  \"install_token\": null,\n"
       "  \"workspace_roots\": []\n}"},
      {full_config(),
       "{\n  \"runner_id\": \"6f1c2d3e-0000-4000-8000-000000000001\",\n"
       "  \"owner_user_id\": \"user-1\",\n  \"install_token\": \"install-secret\",\n"
       "  \"workspace_roots\": [\n    \"/home/me/work\",\n    \"C:\\\\data\"\n  ]\n}"},
      {LocalConfig{"q\"\n\x01/\xC3\xA9", {}, {}, {}},
       "{\n  \"runner_id\": \"q\\\"\\n\\u0001/\xC3\xA9\",\n  \"owner_user_id\": null,\n"
       "  \"install_token\": null,\n  \"workspace_roots\": []\n}"},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    ASSERT_TRUE(trelm_chat_runner::save_local_config(folder.path(), c.config).ok());
    EXPECT_EQ(read_file(folder.path() / "config.json"), c.text);
    EXPECT_EQ(trelm_chat_runner::load_local_config(folder.path()), c.config);
  }
}

TEST(LocalConfigFile, CreatesAPrivateFolderAndFileAndReplacesTheFileWhole) {
  TempFolder parent;
  auto folder = parent.path() / "config" / "trelm-chat";
  ASSERT_TRUE(trelm_chat_runner::save_local_config(folder, full_config()).ok());
  EXPECT_EQ(mode_of(parent.path() / "config"), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder / "config.json"), 0600u);

  // An existing file keeps its permission bits; no temporary file is left behind.
  ::chmod((folder / "config.json").c_str(), 0640);
  LocalConfig changed = full_config();
  changed.owner_user_id = "user-2";
  ASSERT_TRUE(trelm_chat_runner::save_local_config(folder, changed).ok());
  EXPECT_EQ(mode_of(folder / "config.json"), 0640u);
  EXPECT_THAT(entries_of(folder), testing::ElementsAre("config.json"));
  EXPECT_EQ(trelm_chat_runner::load_local_config(folder), changed);
}

TEST(LocalConfigFile, ReportsWhatFailedWithTheOuterTextFirst) {
  TempFolder parent;
  write_file(parent.path() / "a-file", "x");

  auto blocked =
      trelm_chat_runner::save_local_config(parent.path() / "a-file" / "trelm-chat", full_config());
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().text, "create " + (parent.path() / "a-file" / "trelm-chat").string());
  EXPECT_THAT(blocked.error().cause, testing::HasSubstr("Not a directory"));

  LocalConfig invalid;
  invalid.runner_id = std::string("\xFF\xFE");
  auto unwritable = trelm_chat_runner::save_local_config(parent.path() / "new", invalid);
  ASSERT_FALSE(unwritable.ok());
  EXPECT_EQ(unwritable.error().text, "serialize runner config");
  EXPECT_FALSE(fs::exists(parent.path() / "new")) << "nothing is touched on disk";

  // A folder where the file should be: the write fails and leaves nothing behind.
  fs::create_directories(parent.path() / "taken" / "config.json");
  auto refused = trelm_chat_runner::save_local_config(parent.path() / "taken", full_config());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, "write " + (parent.path() / "taken" / "config.json").string());
  EXPECT_THAT(entries_of(parent.path() / "taken"), testing::ElementsAre("config.json"));
}

TEST(RunnerTokenFile, ReadsTheTrimmedTokenOrNone) {
  struct Case {
    const char* name;
    std::optional<std::string> content;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"missing", std::nullopt, std::nullopt},
      {"plain", "rt_abc", "rt_abc"},
      {"line end", "rt_abc\r\n", "rt_abc"},
      {"unicode blanks", "\xE3\x80\x80 rt_abc\xC2\xA0\t", "rt_abc"},
      {"inner blank kept", "rt a", "rt a"},
      {"only white space", " \n\t ", std::nullopt},
      {"empty", "", std::nullopt},
      {"not UTF-8", "rt\xFF", std::nullopt},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    auto path = folder.path() / "runner-token";
    if (c.content) {
      write_file(path, *c.content);
    }
    EXPECT_EQ(trelm_chat_runner::read_runner_token(path), c.expected) << c.name;
  }
}

TEST(RunnerTokenFile, WritesAPrivateFileThatReadsBack) {
  TempFolder parent;
  auto path = parent.path() / "missing" / "trelm-chat" / "runner-token";
  ASSERT_TRUE(trelm_chat_runner::write_runner_token(path, "rt_\xC3\xA9 long-lived").ok());
  EXPECT_EQ(read_file(path), "rt_\xC3\xA9 long-lived");
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(mode_of(path.parent_path()), 0700u);
  EXPECT_EQ(trelm_chat_runner::read_runner_token(path), "rt_\xC3\xA9 long-lived");

  ASSERT_TRUE(trelm_chat_runner::write_runner_token(path, "rt_second").ok());
  EXPECT_EQ(trelm_chat_runner::read_runner_token(path), "rt_second");
  EXPECT_THAT(entries_of(path.parent_path()), testing::ElementsAre("runner-token"));
}

TEST(RunnerTokenFile, FailsWhenTheFolderCannotBeMadeAndNeverBlocksOnAFifo) {
  TempFolder parent;
  write_file(parent.path() / "a-file", "x");
  auto blocked =
      trelm_chat_runner::write_runner_token(parent.path() / "a-file" / "runner-token", "rt");
  ASSERT_FALSE(blocked.ok());
  EXPECT_THAT(blocked.error(), testing::HasSubstr("Not a directory"));

  auto fifo = parent.path() / "runner-token";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(trelm_chat_runner::read_runner_token(fifo), std::nullopt);
  EXPECT_EQ(trelm_chat_runner::load_local_config(parent.path()), LocalConfig{});
}

} // namespace
