// The system browser's opener: what it refuses, and that it is reaped whether or not anyone waits
// for its verdict. Openers are played by small scripts; the verdicts and the URL as the one
// argument are tested through browser sign-in (ui/tests/console/browser_auth_test.cpp).

#include "base/system_browser.hpp"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <test_support/files.hpp>
#include <test_support/run_task.hpp>
#include <test_support/waits.hpp>

namespace {

class SystemBrowser : public ::testing::Test {
protected:
  // A shell script as the opener.
  std::string opener(const std::string& body) {
    const auto path = folder.path() / "opener";
    test_support::write_file(path, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
  }
  // One that stays, as one running a browser in the foreground does, once it has written its
  // process id into `pid_file`.
  std::string lingering_opener() {
    const std::string written = pid_file.string();
    return opener("echo $$ > '" + written + ".new'; mv '" + written + ".new' '" + written +
                  "'; exec sleep 30 >/dev/null 2>&1");
  }
  pid_t lingering_pid() {
    EXPECT_TRUE(test_support::eventually([&] { return std::filesystem::exists(pid_file); }));
    const pid_t pid = std::stoi(test_support::read_file(pid_file));
    std::filesystem::remove(pid_file);
    return pid;
  }

  test_support::TempFolder folder;
  std::filesystem::path pid_file = folder.path() / "pid";
};

// Whether the process is gone altogether: ended and reaped (a zombie still takes signals).
bool is_gone(pid_t pid) {
  return ::kill(pid, 0) == -1 && errno == ESRCH;
}

TEST_F(SystemBrowser, WhatCannotBeHandedOverFailsAtOnce) {
  const auto ran = folder.path() / "ran";
  const std::string program = opener("touch '" + ran.string() + "'");
  for (const char* url : {"", "-h", "--help"}) {
    auto report = base::open_in_system_browser(url, program);
    ASSERT_FALSE(report.ok()) << url;
    EXPECT_EQ(report.error(), "not a URL to hand over");
  }
  auto missing = base::open_in_system_browser("https://x/", (folder.path() / "missing").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "missing was not found");
  EXPECT_FALSE(std::filesystem::exists(ran)); // nothing ran
}

TEST_F(SystemBrowser, AnOpenerStillRunningIsReapedWhenItEnds) {
  const std::string program = lingering_opener();
  {
    // Nobody waits for this one's verdict.
    ASSERT_TRUE(base::open_in_system_browser("https://x.test/", program).ok());
    const pid_t pid = lingering_pid();
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(test_support::eventually([&] { return is_gone(pid); }));
  }
  {
    // This one's verdict comes when it ends, and it is reaped by then.
    auto report = base::open_in_system_browser("https://x.test/", program);
    ASSERT_TRUE(report.ok());
    const pid_t pid = lingering_pid();
    ::kill(pid, SIGTERM);
    EXPECT_EQ(test_support::run(base::opener_verdict(std::move(report).value())),
              "opener ended with status 143");
    EXPECT_TRUE(is_gone(pid));
  }
}

} // namespace
