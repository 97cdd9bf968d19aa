#include "tools_test_support.hpp"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <signal.h>
#include <sstream>
#include <test_support/scoped_env.hpp>
#include <test_support/waits.hpp>
#include <thread>

namespace {

using namespace tools_test;
using nlohmann::json;
using namespace std::chrono_literals;

class ShellTool : public ::testing::Test {
protected:
  trelm_chat_runner::tools::ToolOutcome shell(const std::string& command,
                                              std::chrono::milliseconds limit = 120s,
                                              std::chrono::milliseconds grace = 5s) {
    return runtime.tool(roots, "shell.exec", {{"command", command}}, limit, grace);
  }

  TempTree tree;
  Runtime runtime;
  std::vector<fs::path> roots{tree.dir("w1"), tree.dir("w2")};
};

// A process that is gone, or a zombie nobody has reaped yet, no longer runs.
bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) {
    return true;
  }
  const auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

bool becomes_gone(pid_t pid) {
  return test_support::eventually([pid] { return process_gone(pid); });
}

TEST_F(ShellTool, AnswersExitCodeAndOutputWithKeysInOrder) {
  EXPECT_EQ(value_of(shell("echo hi; echo err >&2")).dump(),
            R"({"exit_code":0,"stderr":"err\n","stdout":"hi\n","timed_out":false})");
  struct Case {
    std::string command;
    int exit_code;
  };
  for (const auto& c : {Case{"exit 3", 3}, Case{"exit 255", 255}, Case{"kill -TERM $$", 143},
                        Case{"kill -KILL $$", 137}}) {
    EXPECT_EQ(value_of(shell(c.command))["exit_code"], c.exit_code) << c.command;
  }
}

TEST_F(ShellTool, CapsBothStreamsToOneSharedBudget) {
  struct Case {
    std::string command;
    std::size_t out;
    std::size_t err;
  };
  const Case cases[] = {
      {"head -c 300000 /dev/zero | tr '\\0' a; printf 0123456789 >&2", 262144, 0},
      {"head -c 100 /dev/zero | tr '\\0' a; head -c 300000 /dev/zero | tr '\\0' b >&2", 100,
       262044},
      {"head -c 262144 /dev/zero | tr '\\0' a; echo more >&2", 262144, 0},
  };
  for (const auto& c : cases) {
    const json result = value_of(shell(c.command));
    EXPECT_EQ(result["stdout"].get<std::string>().size(), c.out) << c.command;
    EXPECT_EQ(result["stderr"].get<std::string>().size(), c.err) << c.command;
    EXPECT_EQ(result["exit_code"], 0);
  }
}

TEST_F(ShellTool, ReplacesInvalidUtf8) {
  EXPECT_EQ(value_of(shell("printf 'caf\\351 ok'; printf '\\342\\202' >&2"))["stdout"],
            "caf\xEF\xBF\xBD ok");
  EXPECT_EQ(value_of(shell("printf '\\342\\202' >&2"))["stderr"], "\xEF\xBF\xBD");
}

TEST_F(ShellTool, TimeLimitKillsTheWholeGroup) {
  const auto started = std::chrono::steady_clock::now();
  // The limit leaves the shell time to start its background process even on a loaded machine.
  const json result =
      value_of(shell("sleep 30 & echo $! > bg.pid; echo started; sleep 30", 1500ms));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 1500ms); // not before the limit
  EXPECT_LT(took, 10s);
  EXPECT_EQ(result["timed_out"], true);
  EXPECT_EQ(result["exit_code"], -1);
  EXPECT_EQ(result["stdout"], "started\n");
  const pid_t background = std::stoi(read_file(tree / "w1/bg.pid"));
  EXPECT_TRUE(becomes_gone(background));
}

// Output read without pause still lets the time limit through: the readers share the command's
// strand, and "yes" never leaves its pipe empty for long.
TEST_F(ShellTool, ACommandWritingWithoutEndIsStillStoppedAtTheLimit) {
  const json result = value_of(shell("yes", 1000ms));
  EXPECT_EQ(result["timed_out"], true);
  EXPECT_EQ(result["exit_code"], -1);
  std::string expected;
  while (expected.size() < 262144) {
    expected += "y\n";
  }
  EXPECT_EQ(result["stdout"], expected);
}

TEST_F(ShellTool, BackgroundProcessHoldingThePipesDoesNotHoldTheAnswer) {
  const auto started = std::chrono::steady_clock::now();
  const json result = value_of(shell("sleep 30 & echo $! > bg.pid; echo done", 120s, 300ms));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(result["timed_out"], false);
  EXPECT_EQ(result["exit_code"], 0);
  EXPECT_EQ(result["stdout"], "done\n");
  const pid_t background = std::stoi(read_file(tree / "w1/bg.pid"));
  ::kill(background, SIGKILL);
}

using test_support::ScopedEnv;

TEST_F(ShellTool, SeesOnlyThePassedEnvironmentNoInputAndNoInheritedDescriptors) {
  ScopedEnv env;
  env.set("TEMP", "/should/not/pass");
  env.set("SystemRoot", "C:\\Windows");
  env.set("TERM", ""); // set but empty still counts as set
  env.unset("LANG");
  const int stray = ::open("/dev/null", O_RDONLY); // no close-on-exec
  ASSERT_GE(stray, 3);

  const json result = value_of(shell("env; cat; [ -e /proc/self/fd/" + std::to_string(stray) +
                                     " ] && echo fd-open || echo fd-closed"));
  ::close(stray);
  std::set<std::string> names;
  std::istringstream lines(result["stdout"].get<std::string>());
  bool closed = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "fd-closed") {
      closed = true;
    } else if (line.find('=') != std::string::npos) {
      names.insert(line.substr(0, line.find('=')));
    }
  }
  EXPECT_TRUE(closed);
  // The shell adds its own PWD; nothing of the runner's environment but the passed names.
  names.erase("PWD");
  std::set<std::string> expected{"PATH", "TERM"};
  for (const char* name : {"HOME", "TMPDIR"}) {
    if (std::getenv(name) != nullptr) {
      expected.insert(name);
    }
  }
  EXPECT_EQ(names, expected);
}

TEST_F(ShellTool, RunsInTheFirstWorkspaceFolderWithTheCommandAsOneArgument) {
  EXPECT_EQ(value_of(shell("pwd"))["stdout"], roots[0].string() + "\n");
  EXPECT_EQ(value_of(shell(R"(printf '%s|' "a  b" 'c"d' \\)"))["stdout"], "a  b|c\"d|\\|");

  const auto missing_first =
      runtime.tool({tree / "missing", roots[1]}, "shell.exec", {{"command", "pwd"}});
  EXPECT_EQ(error_of(missing_first), "No such file or directory (os error 2)");
}

TEST_F(ShellTool, Refusals) {
  struct Case {
    std::vector<fs::path> roots;
    json args;
    std::string error;
  };
  const Case cases[] = {
      {roots, {{"command", 5}}, "shell.exec requires 'command'"},
      {roots, {{"command", nullptr}}, "shell.exec requires 'command'"},
      {roots, nullptr, "shell.exec requires 'command'"},
      {{}, {{"command", "touch x"}}, "no workspace root configured"},
      {roots, {{"command", std::string("echo a\0b", 8)}}, "nul byte found in provided data"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(runtime.tool(c.roots, "shell.exec", c.args)), c.error) << c.args.dump();
  }
  EXPECT_EQ(value_of(shell(""))["exit_code"], 0); // an empty command is accepted
}

} // namespace

namespace {

boost::asio::awaitable<std::optional<trelm_chat_runner::tools::ToolOutcome>>
echo_here(trelm_chat_runner::tools::ToolRun run) {
  auto task = trelm_chat_runner::tools::execute_tool(std::move(run), "shell.exec",
                                                     {{"command", "echo here"}});
  co_return co_await std::move(task);
}

TEST(ShellToolContainerFlag, StillRunsTheCommandOnThisMachine) {
  TempTree tree;
  Runtime runtime;
  trelm_chat_runner::tools::ToolRun run{{tree.root()}, 120s, 5s, true, runtime.blocking()};
  const auto outcome = runtime.run(echo_here(std::move(run)));
  EXPECT_EQ(value_of(outcome.value())["stdout"], "here\n");
}

} // namespace
