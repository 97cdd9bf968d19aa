// The system browser's opener: what it refuses, and that it is reaped whether or not anyone waits
// for its verdict. Openers are played by small scripts; the verdicts and the URL as the one
// argument are tested through browser sign-in (ui/tests/console/browser_auth_test.cpp).

#include "base/system_browser.hpp"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <test_support/files.hpp>
#include <test_support/run_task.hpp>
#include <test_support/waits.hpp>

namespace {

class SystemBrowser : public ::testing::Test {
protected:
  // An opener that writes its arguments, one per line, and then runs `then`.
  std::string opener(const std::string& name, const std::string& then) {
    const auto path = folder.path() / name;
    test_support::write_file(path,
                             "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                 (folder.path() / "args").string() + "'\n" + then + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
  }
  // An opener that stays, as one running a browser in the foreground does, and the file where it
  // writes its process id.
  std::pair<std::string, std::filesystem::path> lingering_opener() {
    const auto pid_file = folder.path() / "pid";
    return {opener("lingering", "echo $$ > '" + pid_file.string() + ".new'; mv '" +
                                    pid_file.string() + ".new' '" + pid_file.string() +
                                    "'; exec sleep 30 >/dev/null 2>&1"),
            pid_file};
  }
  test_support::TempFolder folder;
};

// Whether the process is gone altogether: ended and reaped (a zombie still takes signals).
bool is_gone(pid_t pid) {
  return ::kill(pid, 0) == -1 && errno == ESRCH;
}

TEST_F(SystemBrowser, WhatCannotBeHandedOverFailsAtOnce) {
  const std::string program = opener("opener", "exit 0");
  for (const char* url : {"", "-h", "--help"}) {
    auto report = base::open_in_system_browser(url, program);
    ASSERT_FALSE(report.ok()) << url;
    EXPECT_EQ(report.error(), "not a URL to hand over");
  }
  auto missing = base::open_in_system_browser("https://x/", (folder.path() / "missing").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "missing was not found");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "args")); // nothing ran
}

TEST_F(SystemBrowser, AnOpenerStillRunningIsReapedWhenItEnds) {
  const auto [program, pid_file] = lingering_opener();
  {
    // Nobody waits for this one's verdict.
    ASSERT_TRUE(base::open_in_system_browser("https://x.test/", program).ok());
    ASSERT_TRUE(test_support::eventually([&] { return std::filesystem::exists(pid_file); }));
    const pid_t pid = std::stoi(test_support::read_file(pid_file));
    std::filesystem::remove(pid_file);
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(test_support::eventually([&] { return is_gone(pid); }));
  }
  {
    // This one's verdict comes when it ends, and it is reaped by then.
    auto report = base::open_in_system_browser("https://x.test/", program);
    ASSERT_TRUE(report.ok());
    ASSERT_TRUE(test_support::eventually([&] { return std::filesystem::exists(pid_file); }));
    const pid_t pid = std::stoi(test_support::read_file(pid_file));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(test_support::run(base::opener_verdict(std::move(report).value())),
              "lingering ended with status 143");
    EXPECT_TRUE(is_gone(pid));
  }
}

} // namespace
