/*
 * Tests the file tools "fs.read", "fs.write", "fs.list" and "fs.glob" through a Runtime, against a
 * fresh temporary tree whose two workspace roots are w1 and w2. Most calls go through the
 * fixture's call(), which hands both roots to runtime.tool. Some tests build a ToolRun instead, to
 * carry a stop token or a private folder. Others build a ToolContext and run gather_gate_facts
 * then check_policy, to show that the gate refuses a path with the same text as the tool. Results
 * are compared as exact JSON dumps or error strings, so key order and wording are part of what is
 * checked. Relative paths are expected to land under w1.
 */
#include "tools_test_support.hpp"
#include "trelm_chat_runner/tools/gate.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <stop_token>
#include <sys/stat.h>

namespace {

using namespace tools_test;
using nlohmann::json;

// Members are initialized in declaration order, so `tree` exists before `roots` calls tree.dir.
// Moving `roots` above `tree` would use a tree that is not yet constructed.
class FileTools : public ::testing::Test {
protected:
  // The roots go in as w1 then w2, which is why a relative write shows up under w1 and why glob
  // matches from w1 come before those from w2.
  trelm_chat_runner::tools::ToolOutcome call(const std::string& tool, json args) {
    return runtime.tool(roots, tool, std::move(args));
  }

  TempTree tree;
  Runtime runtime;
  std::vector<fs::path> roots{tree.dir("w1"), tree.dir("w2")};
};

// Pads to four digits so that name order is number order: 7 gives "f0007.txt". The glob test needs
// "f0000.txt" to come first. Up to 9999 the width stays fixed, and the tests stay under 1000.
std::string numbered(std::size_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "f%04zu.txt", i);
  return name;
}

// 524288 bytes is the read cap: a file of exactly that size comes back whole, and one byte more is
// refused. Bytes that are not UTF-8 come back as U+FFFD. In latin1.txt, both 0xE9 and 0xFF each
// become one replacement.
TEST_F(FileTools, ReadReturnsTextUpToTheCap) {
  tree.file("w1/exact.bin", std::string(524288, 'a'));
  tree.file("w1/over.bin", std::string(524289, 'a'));
  tree.file("w1/latin1.txt", "caf\xe9 \xff!");
  // "\xe2\x82" is the first two bytes of a three-byte sequence cut short. The expected content has
  // a single U+FFFD for both of them.
  tree.file("w1/cut.txt", "ok \xe2\x82");
  tree.file("w1/empty.txt", "");

  EXPECT_EQ(value_of(call("fs.read", {{"path", "exact.bin"}}))["content"].get<std::string>().size(),
            524288u);
  EXPECT_EQ(error_of(call("fs.read", {{"path", "over.bin"}})),
            "file exceeds the 524288-byte read cap");
  EXPECT_EQ(value_of(call("fs.read", {{"path", "latin1.txt"}})),
            json({{"content", "caf\xEF\xBF\xBD \xEF\xBF\xBD!"}}));
  EXPECT_EQ(value_of(call("fs.read", {{"path", "cut.txt"}})),
            json({{"content", "ok \xEF\xBF\xBD"}}));
  // The dump is compared, not the value, so an empty file must give the string "" and not a null
  // or a missing key.
  EXPECT_EQ(value_of(call("fs.read", {{"path", "empty.txt"}})).dump(), R"({"content":""})");
}

TEST_F(FileTools, ReadRefusesWhatIsNotARegularFile) {
  tree.dir("w1/folder");
  // Opening a FIFO for reading blocks until a writer appears, so this case passes only if the tool
  // refuses the pipe without opening it.
  ASSERT_EQ(::mkfifo((tree / "w1/pipe").c_str(), 0600), 0);
  struct Case {
    json args;
    std::string error;
  };
  // A path that is not a string, a missing path and arguments that are null all give the same
  // "requires" text. Absolute paths are refused by name, and a missing file surfaces the system's
  // own error text.
  const Case cases[] = {
      {{{"path", "."}}, "not a file: ."},
      {{{"path", "folder"}}, "not a file: folder"},
      {{{"path", "pipe"}}, "not a file: pipe"}, // and the call does not block on it
      {{{"path", "missing.txt"}}, "No such file or directory (os error 2)"},
      {{{"path", "/etc/passwd"}}, "absolute paths are not allowed: /etc/passwd"},
      {{{"path", 5}}, "fs.read requires 'path'"},
      {json::object(), "fs.read requires 'path'"},
      {nullptr, "fs.read requires 'path'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(call("fs.read", c.args)), c.error) << c.args.dump();
  }
}

// 1048576 bytes is the write cap: content of exactly that size is written, and the result reports
// its byte count.
TEST_F(FileTools, WriteReplacesTheFileWholeWithinTheCap) {
  const std::string full(1048576, 'b');
  EXPECT_EQ(value_of(call("fs.write", {{"path", "big.txt"}, {"content", full}})).dump(),
            R"({"bytes":1048576,"ok":true})");
  EXPECT_EQ(read_file(tree / "w1/big.txt"), full);

  // Over the cap: refused before the path is even looked at.
  EXPECT_EQ(error_of(call("fs.write", {{"path", "/abs/x"}, {"content", full + "b"}})),
            "content exceeds the 1048576-byte write cap");

  // "bytes" counts UTF-8 bytes, not characters: three "é" are six bytes.
  EXPECT_EQ(value_of(call("fs.write", {{"path", "u.txt"}, {"content", "\xc3\xa9\xc3\xa9\xc3\xa9"}}))
                .dump(),
            R"({"bytes":6,"ok":true})");
  EXPECT_EQ(read_file(tree / "w1/u.txt"), "\xc3\xa9\xc3\xa9\xc3\xa9");

  // Line endings and everything else pass unchanged.
  EXPECT_TRUE(call("fs.write", {{"path", "u.txt"}, {"content", "a\r\nb"}}).ok());
  EXPECT_EQ(read_file(tree / "w1/u.txt"), "a\r\nb");
}

// Each case rewrites an existing script.sh. The mode is kept, but the set-user-ID bit (04000) and
// the set-group-ID bit (02000) are cleared while the sticky bit (01000) stays: 06711 becomes 0711,
// and 01644 stays 01644. Afterwards w1 must hold only script.sh.
TEST_F(FileTools, WriteKeepsAnExistingFilesModeButNeverSetIdBitsAndLeavesNoTemporaryFile) {
  struct Case {
    mode_t before;
    mode_t after;
  };
  for (const Case& c : {Case{0750, 0750}, Case{04755, 0755}, Case{02750, 0750}, Case{06711, 0711},
                        Case{01644, 01644}}) {
    const fs::path target = tree.file("w1/script.sh", "old");
    ASSERT_EQ(::chmod(target.c_str(), c.before), 0);
    ASSERT_TRUE(call("fs.write", {{"path", "script.sh"}, {"content", "new"}}).ok());
    EXPECT_EQ(mode_of(target), c.after) << std::oct << c.before;
    EXPECT_EQ(read_file(target), "new");
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(tree / "w1")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"script.sh"});
}

TEST_F(FileTools, WriteTakesEveryNameTheFileSystemAllows) {
  // 255 bytes is the longest single name the file system takes here. The second write shows that
  // an existing file with such a name is replaced. 256 bytes surfaces the system's ENAMETOOLONG
  // text.
  const std::string longest(255, 'n');
  EXPECT_EQ(value_of(call("fs.write", {{"path", longest}, {"content", "x"}})).dump(),
            R"({"bytes":1,"ok":true})");
  EXPECT_EQ(read_file(tree / "w1" / longest), "x");
  EXPECT_EQ(value_of(call("fs.write", {{"path", longest}, {"content", "again"}})).dump(),
            R"({"bytes":5,"ok":true})");
  EXPECT_EQ(error_of(call("fs.write", {{"path", longest + "n"}, {"content", "x"}})),
            "File name too long (os error 36)");
}

// Linux names may hold a backslash (which paths of the tools read as a separator) and bytes that
// are no UTF-8 (which the tools list as U+FFFD): every name that "fs.list" or "fs.glob" reports
// still reads back as the entry it came from, and writes to it replace that entry.
TEST_F(FileTools, EveryListedNameReadsBack) {
  // Names with a backslash would split into folders if read naively, and 0xE9, 0xFF, 0xFE and 0xE8
  // are not UTF-8. So each of these names lists differently from its bytes on disk.
  tree.file("w1/back\\slash.txt", "backslash");
  tree.file("w1/caf\xE9.txt", "latin-1");
  tree.file("w1/odd\\dir/in\xFF\xFE.txt", "nested");
  tree.file("w1/sub/a.txt", "nested a");
  tree.file("w1/sub\\a.txt", "one name");
  tree.file("w1/amb\xE8", "first"); // "amb\uFFFD" names two entries: neither is chosen
  tree.file("w1/amb\xE9", "second");

  // Maps each listed file name to its content or its error text, so a single comparison checks
  // every entry, including the ambiguous one.
  std::map<std::string, std::string> read_back;
  const json listed = value_of(call("fs.list", {{"path", "."}}))["entries"];
  for (const auto& entry : listed) {
    const std::string name = entry["name"];
    // Folders are skipped here; the one nested file is reached through "odd\\dir" just below.
    if (!entry["is_dir"].get<bool>()) {
      auto read = call("fs.read", {{"path", name}});
      read_back[name] = read.ok() ? read.value()["content"].get<std::string>() : read.error();
    }
  }
  // "odd\\dir" names one folder because an entry with that exact name exists. The nested name is
  // then joined with "/", a real separator.
  const json nested = value_of(call("fs.list", {{"path", "odd\\dir"}}))["entries"];
  ASSERT_EQ(nested.size(), 1u);
  const std::string nested_name = "odd\\dir/" + nested[0]["name"].get<std::string>();
  read_back[nested_name] =
      value_of(call("fs.read", {{"path", nested_name}}))["content"].get<std::string>();
  // "sub/a.txt" is missing because "sub" lists as a folder and is not read. "sub\\a.txt" reads the
  // file holding the backslash, not sub/a.txt.
  const std::map<std::string, std::string> expected = {
      {"back\\slash.txt", "backslash"},
      {"caf\uFFFD.txt", "latin-1"},
      {"odd\\dir/in\uFFFD\uFFFD.txt", "nested"},
      {"sub\\a.txt", "one name"},
      {"amb\uFFFD", "No such file or directory (os error 2)"},
  };
  EXPECT_EQ(read_back, expected);

  // Glob matches read back the same way.
  const json globbed = value_of(call("fs.glob", {{"pattern", "**/*.txt"}}));
  ASSERT_EQ(globbed["matches"].size(), 5u);
  for (const auto& match : globbed["matches"]) {
    EXPECT_TRUE(call("fs.read", {{"path", match}}).ok()) << match;
  }
  // A backslash still separates where no entry holds it in its name.
  EXPECT_EQ(value_of(call("fs.read", {{"path", "sub\\..\\sub\\a.txt"}}))["content"], "nested a");
  // A listed name that stands for bytes that are no UTF-8 is for reading only (see below).
  EXPECT_FALSE(call("fs.write", {{"path", "caf\uFFFD.txt"}, {"content", "rewritten"}}).ok());
  // The refused write left the Latin-1 file's content as it was.
  EXPECT_EQ(read_file(tree / "w1/caf\xE9.txt"), "latin-1");
}

// A write to a name holding U+FFFD would land on whichever entry reads so, and on none or on
// another when the folder changes: it is refused the same way whatever the folder holds, and no
// file changes or appears.
TEST_F(FileTools, AWriteToANameHoldingUFFFDIsRefusedWhateverTheFolderHolds) {
  // Every refusal is this prefix followed by the path exactly as it was given.
  const std::string refusal = "cannot write a path holding U+FFFD (it stands for a name that is "
                              "no UTF-8, which can only be read): ";
  struct Case {
    const char* holds;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"nothing", {}},
      {"one entry that reads so", {"report\xE9.txt"}},
      {"two entries that read so", {"report\xE8.txt", "report\xE9.txt"}},
      {"the name spelled so", {"report\uFFFD.txt", "report\xE9.txt"}},
  };
  // Each case gets its own TempTree, so the files of one case cannot change what another writes or
  // counts.
  for (const auto& c : cases) {
    TempTree local;
    for (const auto& file : c.files) {
      local.file(file, "before");
    }
    // U+FFFD appears in a file name, in a folder component, and in a component that ".." later
    // removes. All three are refused.
    for (const char* path : {"report\uFFFD.txt", "sub\uFFFD/new.txt", "x/\uFFFD/../report.txt"}) {
      // Under every write mode: the gate's "ask_once" check refuses it the same way.
      EXPECT_EQ(error_of(runtime.tool({local.root()}, "fs.write",
                                      {{"path", path}, {"content", "after"}})),
                refusal + path)
          << c.holds;
      // The ToolContext is built over the same single root as the tool call above, so the gate and
      // the tool see the same folder.
      const auto context = std::make_shared<trelm_chat_runner::tools::ToolContext>(
          std::vector<fs::path>{local.root()}, runtime.blocking());
      std::set<fs::path> approved;
      const json args = {{"path", path}};
      const auto facts = trelm_chat_runner::tools::gather_gate_facts(*context, "fs.write", args);
      EXPECT_EQ(
          trelm_chat_runner::tools::check_policy(*context, facts, "fs.write", args, true, approved)
              .error(),
          refusal + path)
          << c.holds;
    }
    // Every entry still reads "before" and the count equals the case's files, so no file was
    // changed or created.
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(local.root())) {
      EXPECT_EQ(read_file(entry.path()), "before") << c.holds;
      ++entries;
    }
    EXPECT_EQ(entries, c.files.size()) << c.holds;
  }
}

// Texts from the service come back in error texts at most 4,096 bytes long (what the system takes
// as a path), cut with their size noted: errors waiting in the queue stay small.
TEST_F(FileTools, ErrorTextsQuoteBoundedTexts) {
  // `whole` is "folder" (6 bytes) plus 4089 slashes plus "." (1 byte), 4096 bytes, and is quoted
  // in full. One more slash makes 4097 bytes, which is cut after 4096 with the total noted.
  // "folder/" plus 70000 bytes is over the 65536-byte path limit and is not quoted at all.
  tree.dir("w1/folder");
  const std::string long_name(70000, 'n');
  const std::string whole = "folder" + std::string(4089, '/') + "."; // 4,096 bytes
  struct Case {
    std::string tool;
    json args;
    std::string error;
  };
  // The absolute path is "/" plus 70000 bytes, 70001 in all, and its quote keeps "/" plus 4095
  // bytes. The unknown tool name is cut the same way, after 4096 bytes.
  const Case cases[] = {
      {"fs.read", {{"path", whole}}, "not a file: " + whole},
      {"fs.read", {{"path", whole + "/"}}, "not a file: " + whole + "...(cut, 4097 bytes in all)"},
      {"fs.read", {{"path", "folder/" + long_name}}, "path exceeds the 65536-byte limit"},
      {"fs.list",
       {{"path", "/" + long_name}},
       "absolute paths are not allowed: /" + long_name.substr(0, 4095) +
           "...(cut, 70001 bytes in all)"},
      {long_name,
       {{"path", "."}},
       "unknown tool: " + long_name.substr(0, 4096) + "...(cut, 70000 bytes in all)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(call(c.tool, c.args)), c.error) << c.tool.substr(0, 10);
  }
  const auto context =
      std::make_shared<trelm_chat_runner::tools::ToolContext>(roots, runtime.blocking());
  std::set<fs::path> approved;
  // "../" plus 5000 bytes is 5003 bytes; the quote keeps "../" plus 4093 bytes, 4096 in all.
  const json escaping = {{"path", "../" + std::string(5000, 'e')}};
  const auto facts = trelm_chat_runner::tools::gather_gate_facts(*context, "fs.write", escaping);
  EXPECT_EQ(
      trelm_chat_runner::tools::check_policy(*context, facts, "fs.write", escaping, true, approved)
          .error(),
      "path escapes the workspace: ../" + std::string(4093, 'e') + "...(cut, 5003 bytes in all)");
}

// A stopping runner ends a path's resolution or a walk under way rather than waiting for it.
TEST_F(FileTools, FileToolsEndEarlyWhenTheRunnerStops) {
  tree.file("w1/a.txt");
  tree.file("w1/a/b/c.txt");
  std::stop_source stop;
  // The stop is requested before any call, so each tool sees a stopped token from its start, and
  // all four fail with the same text.
  stop.request_stop();
  trelm_chat_runner::tools::ToolRun run{roots};
  run.stop = stop.get_token();
  for (const auto& [tool, args] : std::vector<std::pair<std::string, json>>{
           {"fs.read", {{"path", "a.txt"}}},
           {"fs.write", {{"path", "a.txt"}, {"content", "y"}}},
           {"fs.list", {{"path", "."}}},
           {"fs.glob", {{"pattern", "**/*.txt"}}}}) {
    EXPECT_EQ(error_of(runtime.tool(run, tool, args)), "background task failed") << tool;
  }
  // a.txt still holds what tree.file wrote, so the stopped write changed nothing.
  EXPECT_EQ(read_file(tree / "w1/a.txt"), "x");
}

// A path longer than the system takes whole is confined, read, written and listed like any
// other: it is only ever walked one component at a time.
TEST_F(FileTools, PathsPastTheLongestPathAreReadWrittenAndListed) {
  const DeepFolders deep = make_deep_folders(tree / "w1", 17, 255);
  const std::string file = deep.below + "new.txt";
  // Guards the test itself: the path must be longer than 4096 bytes for the calls below to show
  // that long paths work.
  ASSERT_GT(file.size(), 4096U);
  EXPECT_EQ(value_of(call("fs.write", {{"path", file}, {"content", "deep"}})).dump(),
            R"({"bytes":4,"ok":true})");
  EXPECT_EQ(value_of(call("fs.read", {{"path", file}})).dump(), R"({"content":"deep"})");
  EXPECT_EQ(value_of(call("fs.list", {{"path", deep.below}})).dump(),
            R"({"entries":[{"is_dir":false,"name":"new.txt"}],"truncated":false})");
}

TEST_F(FileTools, WriteRefusals) {
  tree.dir("w1/folder");
  struct Case {
    json args;
    std::string error;
  };
  // The missing folders in "a/b/new.txt" lead to the workspace refusal. A content that is not a
  // string is a missing content. A folder as the target gives EISDIR.
  const Case cases[] = {
      {{{"path", "a/b/new.txt"}, {"content", "x"}}, "path escapes the workspace: a/b/new.txt"},
      {{{"path", "x.txt"}, {"content", 42}}, "fs.write requires 'content'"},
      {{{"content", "x"}}, "fs.write requires 'path'"},
      {{{"path", "folder"}, {"content", "x"}}, "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(call("fs.write", c.args)), c.error) << c.args.dump();
  }
  // The refused write created none of the folders on its path.
  EXPECT_FALSE(fs::exists(tree / "w1/a"));
}

// 1000 entries is the list limit: exactly 1000 gives "truncated" false, and 1001 gives 1000
// entries with "truncated" true.
TEST_F(FileTools, ListStopsAtTheLimitAndTellsFoldersFromLinks) {
  tree.dir("w1/exact");
  tree.dir("w1/more");
  for (std::size_t i = 0; i < 1000; ++i) {
    tree.file("w1/exact/" + numbered(i));
    tree.file("w1/more/" + numbered(i));
  }
  tree.file("w1/more/extra.txt");
  const json exact = value_of(call("fs.list", {{"path", "exact"}}));
  EXPECT_EQ(exact["entries"].size(), 1000u);
  EXPECT_EQ(exact["truncated"], false);
  const json more = value_of(call("fs.list", {{"path", "more"}}));
  EXPECT_EQ(more["entries"].size(), 1000u);
  EXPECT_EQ(more["truncated"], true);

  tree.dir("w1/mixed/sub");
  tree.file("w1/mixed/.hidden");
  tree.link("w1/mixed/sublink", tree / "w1/mixed/sub");
  json mixed = value_of(call("fs.list", {{"path", "mixed"}}));
  auto& entries = mixed["entries"];
  // Entries are sorted by name before comparing, so the test does not depend on listing order.
  // "sublink", a link to a folder, must report "is_dir" false.
  std::sort(entries.begin(), entries.end(),
            [](const json& a, const json& b) { return a["name"] < b["name"]; });
  EXPECT_EQ(mixed.dump(), R"({"entries":[{"is_dir":false,"name":".hidden"},)"
                          R"({"is_dir":true,"name":"sub"},{"is_dir":false,"name":"sublink"}],)"
                          R"("truncated":false})");

  // Listing a file surfaces ENOTDIR. A path that is not a string gives the "requires" text.
  EXPECT_EQ(error_of(call("fs.list", {{"path", "mixed/.hidden"}})),
            "Not a directory (os error 20)");
  EXPECT_EQ(error_of(call("fs.list", {{"path", 1}})), "fs.list requires 'path'");
}

TEST_F(FileTools, GlobWalksInNameOrderAndReportsPathsRelativeToTheirRoot) {
  tree.file("w1/a.txt");
  tree.file("w1/b/c.txt");
  tree.file("w1/b/d/e.txt");
  tree.file("w1/d.txt");
  tree.file("w1/.gitignore");
  tree.file("w1/upper.TXT");
  tree.file("w2/a.txt");
  tree.file("w2/zz.txt");
  tree.file("outside/o.txt");
  tree.link("w1/link_in.txt", tree / "w1/b/c.txt");
  tree.link("w1/link_out.txt", tree / "outside/o.txt");
  tree.link("w1/dir_out", tree / "outside");

  struct Case {
    std::string pattern;
    std::vector<std::string> matches;
  };
  // Matches come per root, w1 then w2, each in walk order. "b/c.txt" appears under "*.txt" through
  // link_in.txt, reported under its target. link_out.txt and dir_out point outside and match
  // nothing. "" and "." match each root itself as "". "b\\*.txt" uses the backslash as a
  // separator.
  const Case cases[] = {
      {"*.txt", {"a.txt", "d.txt", "b/c.txt", "a.txt", "zz.txt"}},
      {"**/*.txt", {"a.txt", "b/c.txt", "b/d/e.txt", "d.txt", "a.txt", "zz.txt"}},
      {"*.TXT", {"upper.TXT"}},
      {"?.txt", {"a.txt", "d.txt", "a.txt"}},
      {"[!a]*.txt", {"d.txt", "b/c.txt", "zz.txt"}},
      {"[a-c].txt", {"a.txt", "a.txt"}},
      {".git*", {".gitignore"}},
      {"b\\*.txt", {"b/c.txt"}},
      {"b/**", {"b/d"}},
      {"b/", {"b"}},
      {"", {"", ""}},
      {".", {"", ""}},
      {"b/..", {""}}, // only the first root has "b"
      {"../*", {}},
      {"../w1/a.txt", {}},
      {"dir_out/*", {}},
      {"dir_out", {}},
      {"*.none", {}},
      {std::string("a.txt\0*", 7), {}}, // no name holds a NUL
  };
  for (const auto& c : cases) {
    const json found = value_of(call("fs.glob", {{"pattern", c.pattern}}));
    EXPECT_EQ(found["matches"], json(c.matches)) << c.pattern;
    EXPECT_EQ(found["truncated"], false) << c.pattern;
  }
  // "*" lets a leading dot through, and a link inside is reported under its target.
  const json all = value_of(call("fs.glob", {{"pattern", "*"}}))["matches"];
  EXPECT_NE(std::find(all.begin(), all.end(), ".gitignore"), all.end());
  // link_out.txt points outside the root, so "*" drops it rather than reporting it.
  EXPECT_EQ(std::find(all.begin(), all.end(), "link_out.txt"), all.end());
}

// Paths that match in several ways (several "**", a link inside the root, "..") come once, in the
// order of the walk, under their canonical paths; ".." never leads out of the root.
TEST_F(FileTools, GlobReportsEachPathOnce) {
  // `alias` reaches folder a and x_alias.txt reaches a/x.txt, so several matches lead to one file.
  // Each must come once, under the path without links.
  tree.file("w1/a/a/a/f");
  tree.file("w1/a/x.txt");
  tree.link("w1/alias", tree / "w1/a");
  tree.link("w1/x_alias.txt", tree / "w1/a/x.txt");
  struct Case {
    std::string pattern;
    std::vector<std::string> matches;
  };
  const Case cases[] = {
      {"**/a/**/f", {"a/a/a/f"}},
      {"**/a/**/a/**/a/**/f", {"a/a/a/f"}},
      {"**/**/f", {"a/a/a/f"}},
      {"*", {"a", "a/x.txt"}},
      {"**/*.txt", {"a/x.txt"}},
      {"**", {"a", "a/a", "a/a/a"}},
      {"**/", {"a", "a/a", "a/a/a"}},
      {"a/..", {""}},
      {"*/..", {""}},
      {"a/a/../..", {""}},
      {"a/a/../x.txt", {"a/x.txt"}},
      {"a/./a/", {"a/a"}},
      {"a/x.txt/..", {}},
      {"missing/..", {}},
      {"../a", {}},
      // After "**", ".." names the parent of each folder "**" reaches: every folder that holds a
      // folder, and, for "**" taking none, the parent of where it began (never the root's).
      {"**/..", {"", "a", "a/a"}},
      {"a/**/..", {"a", "a/a", ""}},
      {"a/a/**/..", {"a/a", "a"}},
      {"*/**/..", {"a", "a/a", ""}},
      {"**/../..", {"a", ""}},
      {"**/../*", {"a", "a/a", "a/a/a", "a/x.txt"}},
      {"**/a/..", {"", "a", "a/a"}},
      {"**/x.txt/..", {}},
      {"**/../**/..", {"", "a", "a/a"}},
      {"alias/x.txt", {"a/x.txt"}}, // a link inside the root is followed, under its target
  };
  for (const auto& c : cases) {
    // Only the first root is passed, so every match below comes from w1 alone.
    const json found = value_of(runtime.tool({roots[0]}, "fs.glob", {{"pattern", c.pattern}}));
    EXPECT_EQ(found["matches"], json(c.matches)) << c.pattern;
  }
}

// 500 matches is the glob limit. Unlike "fs.list", exactly the limit already reports "truncated"
// true.
TEST_F(FileTools, GlobStopsAtFiveHundredMatches) {
  struct Case {
    std::size_t files;
    std::size_t matches;
    bool truncated;
  };
  for (const Case& c : {Case{499, 499, false}, Case{500, 500, true}, Case{800, 500, true}}) {
    TempTree local;
    for (std::size_t i = 0; i < c.files; ++i) {
      local.file(numbered(i));
    }
    const json found = value_of(runtime.tool({local.root()}, "fs.glob", {{"pattern", "*.txt"}}));
    EXPECT_EQ(found["matches"].size(), c.matches) << c.files;
    EXPECT_EQ(found["matches"][0], "f0000.txt");
    EXPECT_EQ(found["truncated"], c.truncated) << c.files;
  }
}

TEST_F(FileTools, GlobRefusals) {
  const std::string offset = std::to_string(roots[0].string().size() + 1);
  struct Case {
    json args;
    std::string error;
  };
  // Absolute paths in Unix form, in Windows form with either case of drive letter, and in UNC form
  // are all refused as not relative.
  const Case cases[] = {
      {{{"pattern", "/x/*"}}, "glob pattern must be relative to the workspace"},
      {{{"pattern", "C:\\x\\*"}}, "glob pattern must be relative to the workspace"},
      {{{"pattern", "c:/x/*"}}, "glob pattern must be relative to the workspace"},
      {{{"pattern", "\\\\server\\share\\*"}}, "glob pattern must be relative to the workspace"},
      {{{"pattern", "[a"}},
       "invalid glob pattern: Pattern syntax error near position " + offset +
           ": invalid range pattern"},
      {{{"pattern", "a/***"}},
       "invalid glob pattern: Pattern syntax error near position " +
           std::to_string(std::stoul(offset) + 4) +
           ": wildcards are either regular `*` or recursive `**`"},
      {{{"pattern", "a**/b"}},
       "invalid glob pattern: Pattern syntax error near position " + offset +
           ": recursive wildcards must form a single path component"},
      {{{"pattern", "a/**b"}},
       "invalid glob pattern: Pattern syntax error near position " +
           std::to_string(std::stoul(offset) + 4) +
           ": recursive wildcards must form a single path component"},
      {{{"pattern", 3}}, "fs.glob requires 'pattern'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(call("fs.glob", c.args)), c.error) << c.args.dump();
  }
  // No workspace folder exists: nothing is compiled, nothing matched.
  EXPECT_EQ(value_of(runtime.tool({tree / "missing"}, "fs.glob", {{"pattern", "[a"}})).dump(),
            R"({"matches":[],"truncated":false})");
}

// With the home folder as the workspace root (no "Documents" folder), the runner's own folder lies
// inside the root. The file tools can neither read, write, list nor find anything in it, by any
// path or link.
TEST_F(FileTools, TheRunnersOwnFolderIsOutOfReach) {
  // `own` lies inside the root `home`, so it can only be kept out through run.private_folder.
  // token_link and own_link reach it from outside its path.
  const fs::path home = tree.dir("home");
  const fs::path own = home / ".config/trelm-chat";
  tree.file("home/.config/trelm-chat/runner-token", "rt-secret");
  tree.file("home/.config/trelm-chat/config.json", "{}");
  tree.file("home/.config/other/settings.ini", "x");
  tree.link("home/token_link", own / "runner-token");
  tree.link("home/own_link", own);
  trelm_chat_runner::tools::ToolRun run{{home}};
  run.private_folder = own;

  struct Case {
    std::string tool;
    json args;
    std::string error;
  };
  const Case refused[] = {
      {"fs.read", {{"path", ".config/trelm-chat/runner-token"}}, ".config/trelm-chat/runner-token"},
      {"fs.read", {{"path", "token_link"}}, "token_link"},
      {"fs.read",
       {{"path", ".config/other/../trelm-chat/config.json"}},
       ".config/other/../trelm-chat/config.json"},
      {"fs.write",
       {{"path", ".config/trelm-chat/config.json"}, {"content", "{}"}},
       ".config/trelm-chat/config.json"},
      {"fs.write",
       {{"path", ".config/trelm-chat/new.txt"}, {"content", "x"}},
       ".config/trelm-chat/new.txt"},
      {"fs.list", {{"path", ".config/trelm-chat"}}, ".config/trelm-chat"},
      {"fs.list", {{"path", "own_link"}}, "own_link"},
  };
  // The refusal reads "path escapes the workspace", as for paths leaving a root, and quotes the
  // path as given.
  for (const auto& c : refused) {
    EXPECT_EQ(error_of(runtime.tool(run, c.tool, c.args)), "path escapes the workspace: " + c.error)
        << c.tool << " " << c.args.dump();
  }

  const json listed = value_of(runtime.tool(run, "fs.list", {{"path", ".config"}}));
  EXPECT_EQ(listed["entries"], json::parse(R"([{"is_dir":true,"name":"other"}])"));
  struct Found {
    std::string pattern;
    std::vector<std::string> matches;
  };
  const Found found[] = {
      {"**/*", {".config", ".config/other", ".config/other/settings.ini"}},
      {"*", {".config"}},
      {".config/trelm-chat", {}},
      {".config/trelm-chat/*", {}},
      {"**/runner-token", {}},
      {".config/trelm-chat/..", {}}, // not even whether it exists
      {".config/*/..", {".config"}}, // through "other"
      {".config/*/**/..", {".config"}},
  };
  for (const auto& c : found) {
    EXPECT_EQ(value_of(runtime.tool(run, "fs.glob", {{"pattern", c.pattern}}))["matches"],
              json(c.matches))
        << c.pattern;
  }
  // None of the refused writes reached the runner's own config.json.
  EXPECT_EQ(read_file(own / "config.json"), "{}");

  // The gate's "ask_once" check confines the path the same way.
  const auto context = std::make_shared<trelm_chat_runner::tools::ToolContext>(
      std::vector<fs::path>{home}, runtime.blocking(), own);
  std::set<fs::path> approved;
  const json write = {{"path", ".config/trelm-chat/config.json"}};
  const auto facts = trelm_chat_runner::tools::gather_gate_facts(*context, "fs.write", write);
  EXPECT_EQ(
      trelm_chat_runner::tools::check_policy(*context, facts, "fs.write", write, true, approved)
          .error(),
      "path escapes the workspace: .config/trelm-chat/config.json");

  // Before the folder exists, nothing may take its place either.
  fs::remove_all(own);
  EXPECT_EQ(error_of(runtime.tool(run, "fs.write",
                                  {{"path", ".config/trelm-chat"}, {"content", "squatter"}})),
            "path escapes the workspace: .config/trelm-chat");
  EXPECT_FALSE(fs::exists(own));
}

TEST_F(FileTools, UnknownToolNamesAreExact) {
  // Names match exactly: another family of tool, a trailing space, a change of case and an empty
  // name are all unknown.
  for (const char* name : {"Shell.exec", "fs.read ", "FS.READ", ""}) {
    EXPECT_EQ(error_of(call(name, {{"path", "x"}})), std::string("unknown tool: ") + name);
  }
}

} // namespace
