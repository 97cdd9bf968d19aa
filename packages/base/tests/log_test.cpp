#include "base/log.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <regex>
#include <string>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string run_probe(const std::string& environment) {
  std::string command = "env -u NO_COLOR " + environment + " " TRELM_LOG_PROBE " 2>&1 | cat";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::array<char, 4096> buffer{};
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) {
    output.append(buffer.data(), n);
  }
  pclose(pipe);
  return output;
}

TEST(Log, ColoursFollowNoColorEvenWhenRedirected) {
  struct Case {
    std::string environment;
    bool coloured;
  };
  for (const Case& c : {Case{"", true}, Case{"NO_COLOR=", true}, Case{"NO_COLOR=1", false}}) {
    SCOPED_TRACE(c.environment);
    std::string output = run_probe(c.environment);
    EXPECT_EQ(output.find("\x1b[") != std::string::npos, c.coloured) << output;
  }
}

TEST(Log, InfoAndAboveReachStandardOutputAsOneLineEach) {
  std::string output = run_probe("NO_COLOR=1");
  EXPECT_THAT(output, Not(HasSubstr("debug event")));
  std::regex info_line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO probe: info event url=http://x/ count=3\n)");
  EXPECT_TRUE(std::regex_search(output, info_line)) << output;
  EXPECT_THAT(output, HasSubstr(" WARN probe: warn event error=line one\\nline two\n"));
  EXPECT_THAT(output, HasSubstr("ERROR probe: error event\n"));
}

TEST(Log, FieldValuesCannotForgeLines) {
  EXPECT_EQ(base::log::escape_value("a\nb\r\tc\x1b[31m\\"), "a\\nb\\r\\tc\\x1b[31m\\\\");
  EXPECT_EQ(base::log::escape_value("plain text é"), "plain text é");
}

TEST(Log, CaptureSeesEventsWithoutColour) {
  base::log::Capture capture;
  base::log::info("trelm_chat", "hello", {{"id", "7"}});
  base::log::debug("trelm_chat", "hidden");
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_THAT(capture.lines()[0], HasSubstr(" INFO trelm_chat: hello id=7"));
  EXPECT_THAT(capture.text(), Not(HasSubstr("\x1b")));
}

} // namespace
