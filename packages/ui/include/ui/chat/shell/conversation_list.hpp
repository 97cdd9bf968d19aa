#pragma once
// The sidebar's conversation list: the search filter, the Today / Yesterday / Older grouping by
// local calendar day, the group component and its rows, and the list area that puts them
// together. The rows of a long list are shown a window at a time: the first rows at once, more as
// the member scrolls towards the end, so one keystroke in the search box never rebuilds thousands
// of rows.
//
// The functions are pure (any thread); the components render on the UI thread.

#include "api/records.hpp"
#include "framework/dom/node.hpp"
#include "framework/reactive/hooks.hpp"
#include "framework/reactive/signal.hpp"
#include "ui/chat/shell/calendar.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::chat::shell {

// The search box's text as a query: Unicode white space trimmed at both ends, then full Unicode
// lower-casing.
std::string search_query(std::string_view search);

// True when the conversation stays in the list for `query` (already trimmed and lower-cased): an
// empty query keeps everything; otherwise the lower-cased stored title, or else the lower-cased
// model id, must contain it.
bool conversation_matches_query(const api::ConversationView& conversation, std::string_view query);

struct DayGroups {
  std::vector<api::ConversationView> today;
  std::vector<api::ConversationView> yesterday;
  std::vector<api::ConversationView> older;

  bool operator==(const DayGroups&) const = default;
};

// Splits the list by the date `updated_at` starts with (its first ten bytes, compared as text with
// `today` and the day before it), keeping the list's order in each group. A value shorter than ten
// bytes, one whose tenth byte would cut a character, or one without "-" at bytes 4 and 7 is Older.
DayGroups group_conversations_by_day(const std::vector<api::ConversationView>& conversations,
                                     CalendarDay today);

// The word of a status dot's class: "running", "err" for "errored", "ready" for anything else.
std::string_view conversation_status_word(std::string_view status);

// One row: the status dot and the display title; a click selects the conversation.
framework::Node render_conversation_row(const api::ConversationView& conversation,
                                        const std::optional<std::string>& selected,
                                        const framework::Callback<void(std::string)>& on_select);

// A heading and one row per conversation; nothing at all for an empty group. `hidden` counts the
// group's rows that a long list does not show yet: with any, the heading shows all the same.
struct ThreadGroup {
  std::string label;
  std::vector<api::ConversationView> threads;
  std::optional<std::string> selected;
  framework::Callback<void(std::string)> on_select;
  std::size_t hidden = 0;

  bool operator==(const ThreadGroup&) const = default;
  framework::Node render() const;
};

// The search box of the sidebar: its value is the search text, its input stores it unchanged.
struct ThreadSearch {
  framework::Signal<std::string> search;

  bool operator==(const ThreadSearch&) const = default;
  framework::Node render() const;
};

// Rows shown at first and added each time the member nears the end of the list.
inline constexpr std::size_t kListWindowRows = 100;

// The list area (the `nav` of class "chat-list"): the empty text when there is nothing to show,
// then the three groups. It reads the live list and the search text itself, so that neither a
// keystroke nor anything else on the page renders more than this area. A long list shows its
// rows a window at a time, but every group with rows shows its heading and the open
// conversation's row is always there; the groups move on at the local midnight. The open
// conversation is listed (and searched) under `open_title`, its store's title, once that is known.
struct ConversationList {
  framework::ReadSignal<std::vector<api::ConversationView>> conversations;
  framework::ReadSignal<std::string> search;
  std::optional<std::string> selected;
  framework::Memo<std::optional<std::string>> open_title;
  framework::Callback<void(std::string)> on_select;

  bool operator==(const ConversationList&) const = default;
  framework::Node render() const;
};

} // namespace ui::chat::shell
