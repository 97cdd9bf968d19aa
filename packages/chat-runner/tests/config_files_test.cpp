/*
 * Checks how the runner's two credential files, config.json in a configuration folder and a
 * runner-token file, are loaded, saved, read and written, using the four public functions those
 * headers declare. Every case runs in its own TempFolder, so no case sees files left by another.
 * Loading never reports a failure: any input the cases call invalid yields a default LocalConfig,
 * and an unusable token yields none. Saves and writes are expected to create missing folders as
 * 0700 and files as 0600, to replace a file whole, and to refuse links, files other users could
 * change and files over 64 KiB.
 */
#include "base/log.hpp"
#include "trelm_chat_runner/local_config.hpp"
#include "trelm_chat_runner/runner_token.hpp"

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <test_support/files.hpp>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using trelm_chat_runner::LocalConfig;

using test_support::mode_of;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

// Lists only the direct children of folder, by name and in directory order; the tests use it to
// show that nothing was created or that no temporary file is left beside the real one.
std::vector<std::string> entries_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Sets every field, including a root with a backslash, so that a save must escape it: the expected
// text in the save test shows it as "C:\\\\data" in C++ source, a doubled backslash in the file.
LocalConfig full_config() {
  return LocalConfig{"6f1c2d3e-0000-4000-8000-000000000001",
                     "user-1",
                     "install-secret",
                     {"/home/me/work", "C:\\data"}};
}

// Each case expects either the exact fields or the whole default, so any flaw, such as a repeated
// known key, a byte-order mark or a second value, discards the entire file rather than part of it.
TEST(LocalConfigFile, LoadsWhatTheFileSaysOrTheDefault) {
  struct Case {
    const char* name;
    // When this is none, no file is written and the folder stays empty.
    std::optional<std::string> content; // none: no file at all
    LocalConfig expected;
  };
  // A value-initialised LocalConfig, which is the result expected whenever the file is absent or
  // refused.
  const LocalConfig defaults;
  // For the nesting cases, the outer object is one level, so 126 brackets make 127 levels and are
  // accepted, while 127 brackets make 128 levels and the file falls back to defaults.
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
  // A fresh folder for each case keeps one case's config.json from being loaded by the next.
  for (const auto& c : cases) {
    TempFolder folder;
    if (c.content) {
      write_file(folder.path() / "config.json", *c.content);
    }
    EXPECT_EQ(trelm_chat_runner::load_local_config(folder.path()), c.expected) << c.name;
    // A missing file must be answered without creating it or anything else in the folder.
    if (!c.content) {
      EXPECT_TRUE(entries_of(folder.path()).empty()) << "loading creates nothing";
    }
  }
}

// The expected texts fix the format: two-space indent, fields in declaration order, null for
// absent values, an empty list as [] on one line, list items on their own lines with four-space
// indent, and no final newline.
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
    // ASSERT ends the case on failure, so the following lines never read a file that was not
    // written.
    ASSERT_TRUE(trelm_chat_runner::save_local_config(folder.path(), c.config).ok());
    EXPECT_EQ(read_file(folder.path() / "config.json"), c.text);
    // A round trip: loading what was just saved must give back the same config.
    EXPECT_EQ(trelm_chat_runner::load_local_config(folder.path()), c.config);
  }
}

// The save has to create both missing levels, and each must end up 0700, not only the innermost
// one.
TEST(LocalConfigFile, CreatesAPrivateFolderAndFileAndReplacesTheFileWhole) {
  TempFolder parent;
  auto folder = parent.path() / "config" / "trelm-chat";
  ASSERT_TRUE(trelm_chat_runner::save_local_config(folder, full_config()).ok());
  EXPECT_EQ(mode_of(parent.path() / "config"), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder / "config.json"), 0600u);

  // A file opened up by hand is private again after the next save; no temporary file is left
  // behind.
  ::chmod((folder / "config.json").c_str(), 0644);
  // The second save follows a chmod to 0644; it must bring the mode back to 0600 and leave
  // config.json as the only entry.
  LocalConfig changed = full_config();
  changed.owner_user_id = "user-2";
  ASSERT_TRUE(trelm_chat_runner::save_local_config(folder, changed).ok());
  EXPECT_EQ(mode_of(folder / "config.json"), 0600u);
  EXPECT_THAT(entries_of(folder), testing::ElementsAre("config.json"));
  EXPECT_EQ(trelm_chat_runner::load_local_config(folder), changed);
}

// A failure carries text, the action and path, and cause, the system's message; the test checks
// both.
TEST(LocalConfigFile, ReportsWhatFailedWithTheOuterTextFirst) {
  TempFolder parent;
  write_file(parent.path() / "a-file", "x");

  // The parent path is a regular file, so creating the folder beneath it fails with ENOTDIR.
  auto blocked =
      trelm_chat_runner::save_local_config(parent.path() / "a-file" / "trelm-chat", full_config());
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().text, "create " + (parent.path() / "a-file" / "trelm-chat").string());
  EXPECT_THAT(blocked.error().cause, testing::HasSubstr("Not a directory"));

  // This runner_id cannot be serialised, and the save must fail before it creates the folder
  // "new".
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

// Surrounding white space, including the Unicode blanks in the case names, is trimmed and inner
// blanks are kept; a text that is empty after trimming, or not UTF-8, reads as none.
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
  // Two missing folder levels lie above the file; only the direct parent's mode is checked.
  auto path = parent.path() / "missing" / "trelm-chat" / "runner-token";
  ASSERT_TRUE(trelm_chat_runner::write_runner_token(path, "rt_\xC3\xA9 long-lived").ok());
  EXPECT_EQ(read_file(path), "rt_\xC3\xA9 long-lived");
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(mode_of(path.parent_path()), 0700u);
  EXPECT_EQ(trelm_chat_runner::read_runner_token(path), "rt_\xC3\xA9 long-lived");

  // A second write replaces the token whole, and only runner-token is left in the folder, so no
  // temporary file remains.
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
  // write_runner_token's error is a plain string, unlike save_local_config's error, which has text
  // and cause.
  EXPECT_THAT(blocked.error(), testing::HasSubstr("Not a directory"));

  auto fifo = parent.path() / "runner-token";
  // Opening a FIFO for reading can block until a writer appears, so a read that comes back at all
  // shows that it was not waited on.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(trelm_chat_runner::read_runner_token(fifo), std::nullopt);
  // The folder holds the FIFO and a-file but no config.json, so the defaults are expected.
  EXPECT_EQ(trelm_chat_runner::load_local_config(parent.path()), LocalConfig{});
}

// A link (or something other than a regular file) in a credential file's place is never followed:
// reading gives nothing, writing replaces the link itself with a private file and leaves its
// target as it was. The same for both files.
TEST(CredentialFiles, LinksAreNeverFollowedAndFilesAreAlwaysPrivate) {
  // Pairs a reader and a writer so that every shape below is tried against both credential files;
  // read_something is true when a token was read or the config differs from the defaults.
  struct File {
    const char* name;
    std::function<bool(const fs::path& folder)> read_something;
    std::function<bool(const fs::path& folder)> write;
  };
  const File files[] = {
      {"runner-token",
       [](const fs::path& folder) {
         return trelm_chat_runner::read_runner_token(folder / "runner-token").has_value();
       },
       [](const fs::path& folder) {
         return trelm_chat_runner::write_runner_token(folder / "runner-token", "rt-new").ok();
       }},
      {"config.json",
       [](const fs::path& folder) {
         return trelm_chat_runner::load_local_config(folder) != LocalConfig{};
       },
       [](const fs::path& folder) {
         return trelm_chat_runner::save_local_config(folder, full_config()).ok();
       }},
  };
  struct Shape {
    const char* name;
    // Puts something in the file's place; gives the target a link points to, if any.
    std::function<std::optional<fs::path>(const fs::path& place, const fs::path& elsewhere)> make;
  };
  // A config that a followed link would load, so a read that yields nothing proves the link was
  // not followed.
  const std::string valid = R"({"runner_id":"r"})";
  const Shape shapes[] = {
      {"link to a readable file",
       [&](const fs::path& place, const fs::path& elsewhere) -> std::optional<fs::path> {
         write_file(elsewhere / "target", valid);
         ::chmod((elsewhere / "target").c_str(), 0644);
         fs::create_symlink(elsewhere / "target", place);
         return elsewhere / "target";
       }},
      {"dangling link",
       [](const fs::path& place, const fs::path& elsewhere) -> std::optional<fs::path> {
         fs::create_symlink(elsewhere / "not-yet", place);
         return elsewhere / "not-yet";
       }},
      {"link to a link",
       [&](const fs::path& place, const fs::path& elsewhere) -> std::optional<fs::path> {
         write_file(elsewhere / "target", valid);
         fs::create_symlink(elsewhere / "target", elsewhere / "hop");
         fs::create_symlink(elsewhere / "hop", place);
         return elsewhere / "target";
       }},
      {"link to a device that never ends",
       [](const fs::path& place, const fs::path&) -> std::optional<fs::path> {
         // Reading through this link would never reach the end of the file; no target is returned
         // because there is nothing to compare.
         fs::create_symlink("/dev/zero", place);
         return std::nullopt;
       }},
      {"a readable file, mode 0644",
       [&](const fs::path& place, const fs::path&) -> std::optional<fs::path> {
         // A regular file, not a link, so the read check at the loop is skipped and only the
         // write's mode repair is tested.
         write_file(place, valid);
         ::chmod(place.c_str(), 0644);
         return std::nullopt;
       }},
  };
  // Two files by five shapes gives ten runs, each with new folders on both sides.
  for (const auto& file : files) {
    for (const auto& shape : shapes) {
      SCOPED_TRACE(std::string(file.name) + ", " + shape.name);
      TempFolder folder;
      TempFolder elsewhere;
      const fs::path place = folder.path() / file.name;
      const auto target = shape.make(place, elsewhere.path());
      // Recorded before the write so that the target can be shown unchanged; "" stands for a
      // target that does not exist.
      const std::string target_before = target ? read_file(*target) : "";
      if (fs::is_symlink(place)) {
        EXPECT_FALSE(file.read_something(folder.path()));
      }
      ASSERT_TRUE(file.write(folder.path()));
      EXPECT_FALSE(fs::is_symlink(place));
      EXPECT_EQ(mode_of(place), 0600u);
      EXPECT_TRUE(file.read_something(folder.path()));
      if (target) {
        // A dangling link's target must still not exist afterwards, which compares "" with "".
        EXPECT_EQ(fs::exists(*target) ? read_file(*target) : "", target_before);
        if (fs::exists(*target)) {
          EXPECT_NE(mode_of(*target), 0600u) << "the target keeps its own mode";
        }
      }
    }
  }
}

// As ssh does for its keys: credential files in a folder other users could change, or files other
// users could change, are neither read nor written, with a WARN that says why. The tests run as
// root, which may read everything: what refuses here is the check, not a permission error.
TEST(CredentialFiles, AreLeftAloneWhereOtherUsersCouldChangeThem) {
  constexpr uid_t kOtherUser = 12345;
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    bool needs_root; // to hand something to another user
    // Makes the configuration folder (or a link to it) at `place`; `theirs` is another folder.
    std::function<void(const fs::path& place, const fs::path& theirs)> make;
    // Besides marking a trusted case, reason is the text that must follow "reason=" in every WARN
    // line.
    const char* reason; // empty: trusted
  };
  // The config has a non-empty root list, so a refused load shows as empty workspace_roots.
  auto with_files = [](const fs::path& folder) {
    write_file(folder / "runner-token", "rt-theirs");
    write_file(folder / "config.json", R"({"runner_id":"r","workspace_roots":["/"]})");
  };
  const Case cases[] = {
      {"our own folder", false, [&](const fs::path& place, const fs::path&) { with_files(place); },
       ""},
      {"our own folder through our own link", false,
       [&](const fs::path& place, const fs::path& theirs) {
         with_files(theirs);
         fs::create_symlink(theirs, place);
       },
       ""},
      {"folder writable by the group", false,
       [&](const fs::path& place, const fs::path&) {
         // Mode 0770 gives the group write permission; 0703 below gives it to others, and the
         // files case sets 0620.
         with_files(place);
         ::chmod(place.c_str(), 0770);
       },
       "folder writable by group or others: "},
      {"folder writable by others", false,
       [&](const fs::path& place, const fs::path&) {
         with_files(place);
         ::chmod(place.c_str(), 0703);
       },
       "folder writable by group or others: "},
      {"files writable by the group", false,
       [&](const fs::path& place, const fs::path&) {
         with_files(place);
         ::chmod((place / "runner-token").c_str(), 0620);
         ::chmod((place / "config.json").c_str(), 0620);
       },
       "file writable by group or others: "},
      {"folder of another user", true,
       [&](const fs::path& place, const fs::path&) {
         with_files(place);
         ASSERT_EQ(::chown(place.c_str(), kOtherUser, kOtherUser), 0);
       },
       "folder owned by another user: "},
      {"files of another user", true,
       [&](const fs::path& place, const fs::path&) {
         with_files(place);
         ASSERT_EQ(::chown((place / "runner-token").c_str(), kOtherUser, kOtherUser), 0);
         ASSERT_EQ(::chown((place / "config.json").c_str(), kOtherUser, kOtherUser), 0);
       },
       "file owned by another user: "},
      {"our link to another user's folder", true,
       [&](const fs::path& place, const fs::path& theirs) {
         with_files(theirs);
         ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
         fs::create_symlink(theirs, place);
       },
       "folder owned by another user: "},
      {"another user's link to our folder", true,
       [&](const fs::path& place, const fs::path& theirs) {
         with_files(theirs);
         fs::create_symlink(theirs, place);
         ASSERT_EQ(::lchown(place.c_str(), kOtherUser, kOtherUser), 0);
       },
       "reached through a link owned by another user: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // chown to another user needs root, so these cases are skipped for other users.
    if (c.needs_root && !root) {
      continue; // only root can hand files to another user
    }
    TempFolder parent;
    TempFolder theirs;
    const fs::path folder = parent.path() / "trelm-chat";
    c.make(folder, theirs.path());
    // Recorded before the calls so that a refused write can be shown to have changed nothing.
    const std::string token_before = read_file(folder / "runner-token");
    const std::string config_before = read_file(folder / "config.json");
    // Capture starts after setup, so only the four calls below can add lines.
    base::log::Capture log;

    // Each of the four calls must succeed exactly when the case is trusted, and none may fail
    // partly.
    const bool trusted = std::string_view(c.reason).empty();
    EXPECT_EQ(trelm_chat_runner::read_runner_token(folder / "runner-token").has_value(), trusted);
    EXPECT_EQ(trelm_chat_runner::load_local_config(folder).workspace_roots.empty(), !trusted);
    EXPECT_EQ(trelm_chat_runner::write_runner_token(folder / "runner-token", "rt-ours").ok(),
              trusted);
    EXPECT_EQ(trelm_chat_runner::save_local_config(folder, full_config()).ok(), trusted);
    if (trusted) {
      EXPECT_TRUE(log.lines().empty()) << log.text();
      continue;
    }
    EXPECT_EQ(read_file(folder / "runner-token"), token_before);
    EXPECT_EQ(read_file(folder / "config.json"), config_before);
    const auto lines = log.lines();
    // One WARN line for each call: read, load, write and save.
    ASSERT_EQ(lines.size(), 4u) << log.text();
    for (const auto& line : lines) {
      EXPECT_THAT(line, testing::HasSubstr(" WARN trelm_chat_runner::credentials: runner "
                                           "credential files left alone"));
      EXPECT_THAT(line, testing::HasSubstr(std::string("reason=") + c.reason));
    }
  }
}

// A credential file is small: one far larger is refused without being read whole.
TEST(CredentialFiles, AreReadOnlyUpToSixtyFourKilobytes) {
  // 64 * 1024 = 65536 bytes; a token of exactly this size is read whole, and one more byte is
  // refused.
  constexpr std::size_t kLimit = std::size_t{64} * 1024;
  TempFolder folder;
  const fs::path token = folder.path() / "runner-token";
  write_file(token, std::string(kLimit, 't'));
  EXPECT_EQ(trelm_chat_runner::read_runner_token(token).value_or("").size(), kLimit);
  write_file(token, std::string(kLimit + 1, 't'));
  EXPECT_FALSE(trelm_chat_runner::read_runner_token(token).has_value());
  // Sparse, so that the test itself stays small: 2 GiB that would take a minute to read.
  ASSERT_EQ(::truncate(token.c_str(), 2LL << 30), 0);
  EXPECT_FALSE(trelm_chat_runner::read_runner_token(token).has_value());

  // 17 + 70000 + 6 = 70023 bytes of otherwise valid JSON, so the fall back to defaults can only
  // come from the size.
  const std::string padded = R"({"runner_id":"r",)" + std::string(70000, ' ') + R"("x":1})";
  write_file(folder.path() / "config.json", padded);
  EXPECT_EQ(trelm_chat_runner::load_local_config(folder.path()), LocalConfig{});
}

} // namespace
