#include "tools_test_support.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace tools_test;
using nlohmann::json;

class FileTools : public ::testing::Test {
protected:
  trelm_chat_runner::tools::ToolOutcome call(const std::string& tool, json args) {
    return runtime.tool(roots, tool, std::move(args));
  }

  TempTree tree;
  Runtime runtime;
  std::vector<fs::path> roots{tree.dir("w1"), tree.dir("w2")};
};

std::string numbered(std::size_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "f%04zu.txt", i);
  return name;
}

TEST_F(FileTools, ReadReturnsTextUpToTheCap) {
  tree.file("w1/exact.bin", std::string(524288, 'a'));
  tree.file("w1/over.bin", std::string(524289, 'a'));
  tree.file("w1/latin1.txt", "caf\xe9 \xff!");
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
  EXPECT_EQ(value_of(call("fs.read", {{"path", "empty.txt"}})).dump(), R"({"content":""})");
}

TEST_F(FileTools, ReadRefusesWhatIsNotARegularFile) {
  tree.dir("w1/folder");
  ASSERT_EQ(::mkfifo((tree / "w1/pipe").c_str(), 0600), 0);
  struct Case {
    json args;
    std::string error;
  };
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

TEST_F(FileTools, WriteReplacesTheFileWholeWithinTheCap) {
  const std::string full(1048576, 'b');
  EXPECT_EQ(value_of(call("fs.write", {{"path", "big.txt"}, {"content", full}})).dump(),
            R"({"bytes":1048576,"ok":true})");
  EXPECT_EQ(read_file(tree / "w1/big.txt"), full);

  // Over the cap: refused before the path is even looked at.
  EXPECT_EQ(error_of(call("fs.write", {{"path", "/abs/x"}, {"content", full + "b"}})),
            "content exceeds the 1048576-byte write cap");

  EXPECT_EQ(value_of(call("fs.write", {{"path", "u.txt"}, {"content", "\xc3\xa9\xc3\xa9\xc3\xa9"}}))
                .dump(),
            R"({"bytes":6,"ok":true})");
  EXPECT_EQ(read_file(tree / "w1/u.txt"), "\xc3\xa9\xc3\xa9\xc3\xa9");

  // Line endings and everything else pass unchanged.
  EXPECT_TRUE(call("fs.write", {{"path", "u.txt"}, {"content", "a\r\nb"}}).ok());
  EXPECT_EQ(read_file(tree / "w1/u.txt"), "a\r\nb");
}

TEST_F(FileTools, WriteKeepsAnExistingFilesModeAndLeavesNoTemporaryFile) {
  const fs::path target = tree.file("w1/script.sh", "old");
  ::chmod(target.c_str(), 0750);
  ASSERT_TRUE(call("fs.write", {{"path", "script.sh"}, {"content", "new"}}).ok());
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0750u);
  EXPECT_EQ(read_file(target), "new");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(tree / "w1")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"script.sh"});
}

TEST_F(FileTools, WriteRefusals) {
  tree.dir("w1/folder");
  struct Case {
    json args;
    std::string error;
  };
  const Case cases[] = {
      {{{"path", "a/b/new.txt"}, {"content", "x"}}, "path escapes the workspace: a/b/new.txt"},
      {{{"path", "x.txt"}, {"content", 42}}, "fs.write requires 'content'"},
      {{{"content", "x"}}, "fs.write requires 'path'"},
      {{{"path", "folder"}, {"content", "x"}}, "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(call("fs.write", c.args)), c.error) << c.args.dump();
  }
  EXPECT_FALSE(fs::exists(tree / "w1/a"));
}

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
  std::sort(entries.begin(), entries.end(),
            [](const json& a, const json& b) { return a["name"] < b["name"]; });
  EXPECT_EQ(mixed.dump(), R"({"entries":[{"is_dir":false,"name":".hidden"},)"
                          R"({"is_dir":true,"name":"sub"},{"is_dir":false,"name":"sublink"}],)"
                          R"("truncated":false})");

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
  const Case cases[] = {
      {"*.txt", {"a.txt", "d.txt", "b/c.txt", "a.txt", "zz.txt"}},
      {"**/*.txt", {"a.txt", "b/c.txt", "b/d/e.txt", "d.txt", "b/c.txt", "a.txt", "zz.txt"}},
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
  EXPECT_EQ(std::find(all.begin(), all.end(), "link_out.txt"), all.end());
}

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

TEST_F(FileTools, UnknownToolNamesAreExact) {
  for (const char* name : {"Shell.exec", "fs.read ", "FS.READ", ""}) {
    EXPECT_EQ(error_of(call(name, {{"path", "x"}})), std::string("unknown tool: ") + name);
  }
}

} // namespace
