// The conversation list's pure parts: the search query and filter, the grouping by local calendar
// day, the status word; the group component's rows; and the list area's window over a long list
// and its day groups moving on at midnight.

#include "chat_test_support.hpp"
#include "ui/chat/shell/conversation_list.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using chat_test::conversation;
using framework::headless::TestApp;
using ui::chat::shell::CalendarDay;
namespace shell = ui::chat::shell;

// Each case builds a conversation with the given stored title and model, then expects it to be
// kept or dropped by the query built from the search text; a search of only whitespace keeps
// everything.
TEST(ConversationSearch, TrimsLowerCasesAndMatchesTheStoredTitleOrTheModel) {
  struct Case {
    std::string search;
    std::string title;
    std::string model;
    bool kept;
  };
  const Case cases[] = {
      {"  \t", "anything", "m/x", true},
      {"  Foo ", "A FOOtnote", "m/x", true},
      {"foo", "Bar", "m/x", false},
      // Full Unicode lower-casing on both sides: capital sigma, German sharp s, Turkish dotted I.
      {"ΟΔΟΣ", "Η ΟΔΟΣ", "m/x", true},
      {"ΟΔΟΣ", "η οδοσ", "m/x", false},
      {"STRASSE", "Straße", "m/x", false},
      {"İstanbul", "i̇stanbul trip", "m/x", true},
      // The model id is searched too, whatever the title.
      {"scaleway", "Weekly plan", "scaleway/mistral-small-latest", true},
      {"small-LATEST", "", "mistral/mistral-small-latest", true},
      // The stored title is searched, not the title shown: "New chat" is not found by its text.
      {"new chat", "", "m/x", false},
      {"new chat", "ABC_12", "m/x", false},
      {"abc_12", "ABC_12", "m/x", true},
  };
  for (const auto& c : cases) {
    // The id is fixed at "c" because only the title and the model take part in matching.
    auto view = conversation("c", c.title);
    view.model = c.model;
    EXPECT_EQ(shell::conversation_matches_query(view, shell::search_query(c.search)), c.kept)
        << "search \"" << c.search << "\" title \"" << c.title << "\"";
  }
}

// Each case puts one conversation, updated at the given text, into the grouping against a chosen
// local today, and reads back which of the three groups received it.
TEST(ConversationGroups, ByTheDateUpdatedAtBeginsWithAgainstLocalToday) {
  struct Case {
    std::string updated_at;
    CalendarDay today;
    const char* group;
  };
  const CalendarDay march5 = year(2026) / 3 / 5;
  // An update on March 5 is today when today is March 5, yesterday on March 6, and older on March
  // 7; on March 4 it is also older, so a date after today is neither today nor yesterday.
  const Case cases[] = {
      {"2026-03-05T08:00:00Z", march5, "today"},
      {"2026-03-05T08:00:00Z", year(2026) / 3 / 6, "yesterday"},
      {"2026-03-05T08:00:00Z", year(2026) / 3 / 7, "older"},
      {"2026-03-05T08:00:00Z", year(2026) / 3 / 4, "older"},
      {"2026-03-05", march5, "today"},
      // Yesterday is the calendar day before, across months, years and leap days.
      {"2025-12-31T23:59:00+01:00", year(2026) / 1 / 1, "yesterday"},
      {"2024-02-29T12:00:00Z", year(2024) / 3 / 1, "yesterday"},
      {"2026-02-28T12:00:00Z", year(2026) / 3 / 1, "yesterday"},
      // Only bytes 4 and 7 and the length are examined.
      {"2026-3-5", march5, "older"},
      {"05.03.2026", march5, "older"},
      {"2026-03-0", march5, "older"},
      {"", march5, "older"},
      {"2026/03/05T08", march5, "older"},
      // The tenth byte would cut a character: Older, even though the first ten bytes match.
      {"2026-03-05\x80", march5, "older"},
      {"2026-03-05\xc3\xa9", march5, "today"},
  };
  for (const auto& c : cases) {
    const auto groups =
        shell::group_conversations_by_day({conversation("c", "t", c.updated_at)}, c.today);
    // Today is checked before yesterday, and a conversation found in neither counts as older.
    const char* found = !groups.today.empty()       ? "today"
                        : !groups.yesterday.empty() ? "yesterday"
                                                    : "older";
    EXPECT_STREQ(found, c.group) << c.updated_at << " on " << shell::format_day(c.today);
  }
}

// Five conversations check that grouping keeps the input order: b and d both fall on March 5 and
// stay in that order, and "x", which has no date, joins older after a.
TEST(ConversationGroups, KeepTheListsOrderWithinEachGroup) {
  const auto groups = shell::group_conversations_by_day(
      {conversation("a", "A", "2026-03-01"), conversation("b", "B", "2026-03-05"),
       conversation("c", "C", "2026-03-04"), conversation("d", "D", "2026-03-05"),
       conversation("e", "E", "x")},
      year(2026) / 3 / 5);
  // Joins the one-letter ids so that each group's order can be compared as one string.
  auto ids = [](const std::vector<api::ConversationView>& list) {
    std::string out;
    for (const auto& c : list) {
      out += c.id;
    }
    return out;
  };
  EXPECT_EQ(ids(groups.today), "bd");
  EXPECT_EQ(ids(groups.yesterday), "c");
  EXPECT_EQ(ids(groups.older), "ae");
}

// format_day pads the year to four digits, as 987 becoming 0987 shows, and day_before crosses the
// year boundary from January 1 to December 31.
TEST(CalendarDays, TheDayBeforeAndTheText) {
  EXPECT_EQ(shell::format_day(shell::day_before(year(2026) / 1 / 1)), "2025-12-31");
  EXPECT_EQ(shell::format_day(year(987) / 7 / 9), "0987-07-09");
  // The earliest day the calendar holds is its own day before.
  const CalendarDay first = year::min() / January / 1d;
  EXPECT_EQ(shell::day_before(first), first);
}

// Matching is exact: a different case, a trailing space, an empty string or another status all
// fall back to "ready".
TEST(ConversationStatus, OnlyExactRunningAndErroredHaveWordsOfTheirOwn) {
  EXPECT_EQ(shell::conversation_status_word("running"), "running");
  EXPECT_EQ(shell::conversation_status_word("errored"), "err");
  for (const char* other : {"Running", "error", "", "idle", "running "}) {
    EXPECT_EQ(shell::conversation_status_word(other), "ready") << other;
  }
}

// Renders a ThreadGroup on its own with b selected, and records the ids its rows hand to
// on_select.
TEST(ThreadGroup, RowsShowTheDisplayTitleAndMarkOnlyTheSelectedOne) {
  std::vector<std::string> selected;
  framework::headless::TestApp app(shell::ThreadGroup{
      .label = "Today",
      .threads = {conversation("a", "  Weekly plan "), conversation("b", "PERSON_NAME_3"),
                  conversation("c", "Notes")},
      .selected = std::string("b"),
      .on_select = [&](std::string id) { selected.push_back(std::move(id)); }});
  EXPECT_EQ(app.find_by_class("chat-thread-label")->text(), "Today");
  const auto rows = app.find_all_by_class("chat-conv");
  ASSERT_EQ(rows.size(), 3u);
  // The first row is trimmed, and b's template-like title shows as "New chat", the same rule
  // display_title_test checks.
  EXPECT_EQ(rows[0].text(), "Weekly plan");
  EXPECT_EQ(rows[1].text(), "New chat");
  EXPECT_EQ(rows[1].attr("class"), "chat-conv active");
  EXPECT_EQ(rows[0].attr("class"), "chat-conv");
  EXPECT_EQ(rows[0].attr("type"), "button");
  // The row's first child is the status dot, whose second class is the status word, here ready.
  EXPECT_EQ(rows[0].children().at(0).attr("class"), "chat-conv-dot ready");
  app.click(rows[2]);
  EXPECT_EQ(selected, std::vector<std::string>{"c"});

  // A group with no threads renders nothing inside the root, not even its label.
  framework::headless::TestApp empty(shell::ThreadGroup{.label = "Older"});
  EXPECT_EQ(empty.html(), "<div id=\"main\"></div>");
}

// The list area over a list the test holds, with a day it moves.
struct ListHarness {
  // render overwrites the pointed-to signal with the one it creates, so the test can set the list
  // from outside after mounting.
  framework::Signal<std::vector<api::ConversationView>>* list;
  // Shared with the TodaySource reader so that the test can move the day after mounting without
  // re-rendering the harness.
  std::shared_ptr<CalendarDay> today;
  std::optional<std::string> selected;
  framework::Node render() const {
    // The reader dereferences the shared day each time it is called; the midnight test expects the
    // change to be picked up within its 2000 ms wait.
    framework::provide_context(
        shell::TodaySource{[today = today] { return *today; }, std::chrono::milliseconds(10)});
    *list = framework::use_signal(std::vector<api::ConversationView>{});
    // An empty search keeps every conversation, so only grouping and the window decide which rows
    // appear.
    auto search = framework::use_signal(std::string());
    return shell::ConversationList{*list, search, selected, {}};
  }
};

// Collects the visible day-group labels in document order; the tests use them to check which
// groups exist.
std::vector<std::string> headings(framework::headless::TestApp& app) {
  std::vector<std::string> out;
  for (const auto& label : app.find_all_by_class("chat-thread-label")) {
    out.push_back(label.text());
  }
  return out;
}

// Gives a timestamp at 09:00 UTC on the day, for example 2026-03-05T09:00:00Z. Grouping reads only
// its date part.
std::string day_text(CalendarDay day) {
  return shell::format_day(day) + "T09:00:00Z";
}

// The test expects the window plus one extra row: old-29, the last of 250 conversations, shown and
// marked active after the window, and also a control for more rows.
TEST(ConversationList, ALongListShowsEveryHeadingAndTheOpenConversation) {
  auto today = std::make_shared<CalendarDay>(2026y / March / 5d);
  framework::Signal<std::vector<api::ConversationView>> list;
  framework::headless::TestApp app(ListHarness{&list, today, std::string("old-29")});
  std::vector<api::ConversationView> many;
  auto add = [&](const char* prefix, int count, CalendarDay day) {
    for (int i = 0; i < count; ++i) {
      many.push_back(
          conversation(prefix + std::to_string(i), prefix + std::to_string(i), day_text(day)));
    }
  };
  // With today March 5, day_before gives March 4 for the yesterday rows, and January 1 falls into
  // older.
  add("today-", 120, *today);
  add("yesterday-", 100, shell::day_before(*today));
  add("old-", 30, 2026y / January / 1d);
  app.act([&] { list.set(many); });

  // All three headings are expected even though the list is cut to a window.
  EXPECT_EQ(headings(app), (std::vector<std::string>{"Today", "Yesterday", "Older"}));
  const auto rows = app.find_all_by_class("chat-conv");
  ASSERT_EQ(rows.size(), shell::kListWindowRows + 1); // the window, and the open conversation
  EXPECT_EQ(rows.back().text(), "old-29");
  EXPECT_EQ(rows.back().attr("class"), "chat-conv active");
  EXPECT_TRUE(app.find_by_id("chat-list-more").has_value());
}

// The day moves forward while the list stays the same, and the test waits up to 2000 ms for the
// same conversation to be regrouped as yesterday.
TEST(ConversationList, TheDayGroupsMoveOnAtMidnight) {
  auto today = std::make_shared<CalendarDay>(2026y / March / 5d);
  framework::Signal<std::vector<api::ConversationView>> list;
  framework::headless::TestApp app(ListHarness{&list, today, std::nullopt});
  app.act([&] { list.set({conversation("a", "Plan", day_text(*today))}); });
  EXPECT_EQ(headings(app), std::vector<std::string>{"Today"});

  *today = 2026y / March / 6d; // the clock passes midnight
  ASSERT_TRUE(app.run_until([&] { return headings(app) == std::vector<std::string>{"Yesterday"}; },
                            std::chrono::milliseconds(2000)));
}

} // namespace
