#include "base/log.hpp"
#include "base/log_throttle.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <test_support/waits.hpp>
#include <thread>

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
  std::regex info_line(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO probe: info event url=http://x/ count=3\n)");
  EXPECT_TRUE(std::regex_search(output, info_line)) << output;
  EXPECT_THAT(output, HasSubstr(" WARN probe: warn event error=line one\\nline two\n"));
  EXPECT_THAT(output, HasSubstr("ERROR probe: error event\n"));
}

TEST(Log, FieldValuesCannotForgeLinesOrSteerATerminal) {
  struct Case {
    std::string value;
    std::string written;
  };
  const Case cases[] = {
      {"a\nb\r\tc\x1b[31m\\", "a\\nb\\r\\tc\\x1b[31m\\\\"},
      {"plain text \xC3\xA9 \xE2\x82\xAC", "plain text \xC3\xA9 \xE2\x82\xAC"},
      {"del\x7f", "del\\x7f"},
      // C1 controls, in their UTF-8 form: NEL and CSI.
      {"next\xC2\x85line", "next\\x85line"},
      {"\xC2\x9B"
       "31m red",
       "\\x9b31m red"},
      {"nbsp\xC2\xA0kept", "nbsp\xC2\xA0kept"},
      // Bytes that are no UTF-8, among them a lone CSI byte.
      {"raw\x9B"
       "2J",
       "raw\\x9b2J"},
      {"cut \xE2\x82", "cut \\xe2\\x82"},
      {"\xFF\xFE", "\\xff\\xfe"},
      // Bidirectional controls: a right-to-left override would show "exe.txt" backwards.
      {"file\u202Etxt.exe", "file\\u202etxt.exe"},
      {"\u202A\u202B\u202C\u202D", "\\u202a\\u202b\\u202c\\u202d"},
      {"\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},
      {"\u200E\u200F\u061C", "\\u200e\\u200f\\u061c"},
      // Line and paragraph separators break a line for some readers.
      {"one\u2028two\u2029three", "one\\u2028two\\u2029three"},
      // Neighbours that are ordinary text stay as they are.
      {"\u2027\u202F\u2065\u206A\u200D", "\u2027\u202F\u2065\u206A\u200D"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::log::escape_value(c.value), c.written) << c.written;
  }
}

TEST(Log, LongFieldValuesAreCutAtACharacterWithTheirSizeNoted) {
  // 4 MiB of a three-byte character: the cut falls inside one and backs off to its start.
  std::string huge;
  for (int i = 0; i < 4 * 1024 * 1024 / 3; ++i) {
    huge += "\xE2\x82\xAC";
  }
  const std::string body = base::log::format_body("t", "m", {{"tag", huge}, {"next", "kept"}});
  const std::string kept(huge.substr(0, 1023));
  EXPECT_EQ(body, "t: m tag=" + kept + "...(cut, " + std::to_string(huge.size()) +
                      " bytes in all) next=kept");

  const std::string exact(base::log::kMaxFieldValueBytes, 'x');
  EXPECT_EQ(base::log::format_body("t", "m", {{"v", exact}}), "t: m v=" + exact);
}

TEST(LogThrottle, HoldsBackAFloodOfOneEventAndCountsIt) {
  using namespace std::chrono_literals;
  base::log::Throttle throttle(3, 10s);
  const auto start = base::log::Throttle::Clock::time_point{} + 1h;
  std::vector<bool> written;
  written.reserve(1000);
  for (int i = 0; i < 1000; ++i) {
    written.push_back(throttle.admit("tunnel", "unparseable", start + i * 1ms).write);
  }
  EXPECT_EQ(std::count(written.begin(), written.end(), true), 3);
  EXPECT_TRUE(written[0] && written[1] && written[2]);
  // Another event, or the same message of another target, has counts of its own.
  EXPECT_TRUE(throttle.admit("tunnel", "socket closed", start + 2s).write);
  EXPECT_TRUE(throttle.admit("other", "unparseable", start + 2s).write);

  // After the window, the event is written again with the number held back.
  const auto after = throttle.admit("tunnel", "unparseable", start + 10s);
  EXPECT_TRUE(after.write);
  EXPECT_EQ(after.suppressed, 997u);
  EXPECT_EQ(throttle.admit("tunnel", "unparseable", start + 10s + 1ms).suppressed, 0u);
}

// A window that ends with lines held back gives its count once, whether or not the event comes
// again: either with the event's next line or on its own.
TEST(LogThrottle, AnEndedWindowGivesItsCountOnce) {
  using namespace std::chrono_literals;
  using HeldBack = base::log::Throttle::HeldBack;
  base::log::Throttle throttle(2, 10s);
  const auto start = base::log::Throttle::Clock::time_point{} + 1h;
  EXPECT_EQ(throttle.next_end(), std::nullopt);
  std::vector<bool> first_held;
  first_held.reserve(5);
  for (int i = 0; i < 5; ++i) {
    first_held.push_back(throttle.admit("tunnel", "unparseable", start + i * 1ms, 2).first_held);
  }
  EXPECT_EQ(first_held, (std::vector<bool>{false, false, true, false, false}));
  throttle.admit("tunnel", "closed", start + 3s, 1); // written: nothing held back
  for (int i = 0; i < 3; ++i) {
    throttle.admit("other", "flood", start + 5s, 3);
  }
  EXPECT_EQ(throttle.next_end(), start + 10s);

  EXPECT_TRUE(throttle.take_ended(start + 10s - 1ms).empty());
  EXPECT_EQ(throttle.take_ended(start + 10s),
            (std::vector<HeldBack>{{"tunnel", "unparseable", 2, 3}}));
  EXPECT_TRUE(throttle.take_ended(start + 10s).empty());
  EXPECT_EQ(throttle.next_end(), start + 15s);
  // The event comes again after its window: its count was taken, so its line carries none.
  EXPECT_EQ(throttle.admit("tunnel", "unparseable", start + 11s).suppressed, 0u);
  // The other event's next line takes its count first; nothing is left for later.
  EXPECT_EQ(throttle.admit("other", "flood", start + 15s).suppressed, 1u);
  EXPECT_EQ(throttle.next_end(), std::nullopt);
  EXPECT_TRUE(throttle.take_ended(start + 1h).empty());
}

TEST(LogThrottle, TracksABoundedNumberOfEvents) {
  using namespace std::chrono_literals;
  base::log::Throttle throttle(1, 10s, 4);
  const auto start = base::log::Throttle::Clock::time_point{} + 1h;
  for (int i = 0; i < 100; ++i) {
    EXPECT_TRUE(throttle.admit("t", "event " + std::to_string(i), start).write) << i;
  }
}

TEST(Log, AFloodOfOneWarningBecomesAFewLines) {
  base::log::Capture capture;
  for (int i = 0; i < 1000; ++i) {
    base::log::warn("trelm_chat_runner::tunnel", "unparseable control frame",
                    {{"error", "unknown tag " + std::to_string(i)}});
  }
  base::log::info("trelm_chat_runner::tunnel", "chat runner socket closed");
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_THAT(lines[9], HasSubstr("error=unknown tag 9"));
  EXPECT_THAT(lines[10], HasSubstr("chat runner socket closed"));
}

// The count of a flood is not lost when the event never comes again: a line of its own says how
// many lines of which event were held back, once the window has ended.
TEST(Log, TheCountOfAFloodIsWrittenWhenItsWindowEnds) {
  using namespace std::chrono_literals;
  base::log::Capture capture(300ms);
  for (int i = 0; i < 1000; ++i) {
    base::log::warn("trelm_chat_runner::tunnel", "unparseable control frame",
                    {{"error", "unknown tag " + std::to_string(i)}});
  }
  base::log::info("trelm_chat_runner::tunnel", "chat runner socket closed");
  ASSERT_TRUE(test_support::eventually([&] { return capture.lines().size() >= 12; }));
  // A flood of another event, begun after that count: its own count comes once its window has
  // ended, so after a second count of the first flood, which would be due a window later at most.
  for (int i = 0; i < 11; ++i) {
    base::log::warn("trelm_chat_runner::tunnel", "oversized control frame");
  }
  ASSERT_TRUE(test_support::eventually([&] { return capture.lines().size() >= 23; }));
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 23u) << capture.text();
  EXPECT_THAT(lines[11],
              ::testing::EndsWith(" WARN trelm_chat_runner::tunnel: unparseable control frame "
                                  "suppressed=990"));
  EXPECT_THAT(lines[22],
              ::testing::EndsWith(" WARN trelm_chat_runner::tunnel: oversized control frame "
                                  "suppressed=1"));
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
