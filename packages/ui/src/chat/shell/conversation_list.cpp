/*
 * Builds the sidebar's conversation list: rows filtered by a lower-cased search query, grouped as
 * Today, Yesterday or Older by the day key at the start of `updated_at`, and cut to a window that
 * grows as the member scrolls. `ConversationList::render` puts the open conversation's live title
 * into its copy of the list, lower-cases titles and models once per list change, finds the
 * matching positions per day, and lets `take_window` choose which of them show, keeping the open
 * row when it matches. While more rows match than the window holds, `ListEnd` runs a page script
 * that reports when the end comes near, and each report widens the window by `kListWindowRows` for
 * the current query.
 */
#include "ui/chat/shell/conversation_list.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "framework/framework.hpp"
#include "ui/chat/shell/display_title.hpp"
#include "ui/i18n/hooks.hpp"

#include <algorithm>
#include <array>

namespace ui::chat::shell {
namespace {

using api::ConversationView;
using framework::Node;
namespace html = framework::html;

enum class Day { Today, Yesterday, Older };

// The group of one `updated_at`, given today's and yesterday's texts.
Day day_of(std::string_view updated_at, std::string_view today, std::string_view yesterday) {
  // The day key is the first ten bytes; a shorter value, or one without '-' at indexes 4 and 7,
  // counts as Older.
  constexpr std::size_t kKeyLength = 10;
  if (updated_at.size() < kKeyLength) {
    return Day::Older;
  }
  // If byte ten falls inside a multi-byte UTF-8 character the prefix is no day key, so the entry
  // goes to Older.
  const bool cuts_a_character = !base::utf8::is_boundary(updated_at, kKeyLength);
  if (cuts_a_character || updated_at[4] != '-' || updated_at[7] != '-') {
    return Day::Older;
  }
  const std::string_view key = updated_at.substr(0, kKeyLength);
  if (key == today) {
    return Day::Today;
  }
  return key == yesterday ? Day::Yesterday : Day::Older;
}

bool lowered_matches(std::string_view lower_title, std::string_view lower_model,
                     std::string_view query) {
  // An empty query matches every entry; otherwise a substring of the title or of the model is
  // enough. Both sides must already be lower-cased: nothing here folds case.
  return query.empty() || lower_title.find(query) != std::string_view::npos ||
         lower_model.find(query) != std::string_view::npos;
}

// What the search compares, lower-cased once per change of the list rather than per keystroke.
struct SearchKey {
  std::string title;
  std::string model;
  bool operator==(const SearchKey&) const = default;
};

std::vector<SearchKey> search_keys(const std::vector<ConversationView>& conversations) {
  std::vector<SearchKey> keys;
  keys.reserve(conversations.size());
  for (const auto& conversation : conversations) {
    keys.push_back(
        {base::text::to_lower(conversation.title), base::text::to_lower(conversation.model)});
  }
  return keys;
}

// Where the member is in a long list: the rows shown for the query they were counted for. A new
// query starts from the first window again.
struct ListWindow {
  std::string query;
  // A fresh window, or one for a new query, shows `kListWindowRows` rows.
  std::size_t rows = kListWindowRows;
  bool operator==(const ListWindow&) const = default;
};

// Watches the end of the list from the page and asks for more rows as it comes into view (or
// near it). After each answer the page looks again, since the end may still be in view.
constexpr const char* kListEndScript = R"JS(
const end = document.getElementById('chat-list-more');
if (!end) return;
const observer = new IntersectionObserver((entries) => {
  if (channel.closed) { observer.disconnect(); return; }
  if (entries.some((entry) => entry.isIntersecting)) channel.send(true);
}, { root: end.closest('.chat-list'), rootMargin: '0px 0px 600px 0px' });
observer.observe(end);
for (;;) {
  await channel.recv();
  if (channel.closed || !end.isConnected) { observer.disconnect(); return; }
  observer.unobserve(end);
  observer.observe(end);
}
)JS";

// Each `true` from the script adds rows and is answered with a send, so the script observes the
// end again: after the new rows render, the end may still be in view. A closed channel ends the
// task.
boost::asio::awaitable<void> watch_list_end(framework::Callback<void()> on_more) {
  auto channel = framework::EvalChannel::open(kListEndScript);
  while (true) {
    auto seen = co_await channel.recv();
    if (!seen) {
      co_return;
    }
    on_more();
    // The send's result is ignored; a closed channel shows up at the next `recv`.
    static_cast<void>(channel.send(true));
  }
}

// The end of a list that has more rows than it shows.
struct ListEnd {
  framework::Callback<void()> on_more;

  bool operator==(const ListEnd&) const = default;
  Node render() const {
    framework::use_effect([on_more = on_more] { framework::spawn(watch_list_end(on_more)); });
    // The script looks the end up by this id, so the two must stay the same.
    return html::div().id("chat-list-more").cls("chat-list-more").attr("aria-hidden", "true");
  }
};

// Positions in the list of the entries `keep` passes, by group (Today, Yesterday, Older), each
// group in the list's order.
using DayPositions = std::array<std::vector<std::size_t>, 3>;

template <class Keep>
DayPositions positions_by_day(const std::vector<ConversationView>& list, CalendarDay today,
                              Keep keep) {
  // Today's and yesterday's keys are formatted once per call, not once per entry.
  const std::string today_text = format_day(today);
  const std::string yesterday_text = format_day(day_before(today));
  DayPositions groups;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (keep(i)) {
      const Day day = day_of(list[i].updated_at, today_text, yesterday_text);
      // The enum's order indexes the groups: Today 0, Yesterday 1, Older 2, the same order as the
      // labels in `ConversationList::render`.
      groups[static_cast<std::size_t>(day)].push_back(i);
    }
  }
  return groups;
}

// What the window shows of each group: the first rows in order, Today first, until `rows` are
// taken, and the open conversation's row wherever it is; plus how many rows of each group wait
// below the window.
struct Window {
  DayPositions shown;
  std::array<std::size_t, 3> hidden{};
  std::size_t total = 0; // rows that match, shown or not
};

Window take_window(const DayPositions& groups, std::size_t rows,
                   std::optional<std::size_t> selected) {
  Window window;
  for (std::size_t day = 0; day < groups.size(); ++day) {
    const auto& group = groups[day];
    window.total += group.size();
    // Rows are spent across groups in order: with 5 rows and groups of 3, 4 and 2, Today shows 3,
    // Yesterday shows 2 with 2 hidden, Older shows none with 2 hidden, and `total` is 9.
    const std::size_t taken = std::min(group.size(), rows);
    rows -= taken;
    window.shown[day].assign(group.begin(), group.begin() + static_cast<std::ptrdiff_t>(taken));
    // The open row is looked for only past the taken prefix, so it is never added twice; it is
    // appended at the end of its group, and only if it is in a group, that is, if it matched the
    // query.
    if (selected) {
      auto found =
          std::find(group.begin() + static_cast<std::ptrdiff_t>(taken), group.end(), *selected);
      if (found != group.end()) {
        window.shown[day].push_back(*found);
      }
    }
    // The hidden count leaves out the open row when it was appended.
    window.hidden[day] = group.size() - window.shown[day].size();
  }
  return window;
}

// The list with the open conversation under `title` (the list's own copy of its title is the
// one it was loaded with).
std::vector<ConversationView> with_open_title(const std::vector<ConversationView>& list,
                                              const std::optional<std::string>& selected,
                                              const std::optional<std::string>& title) {
  std::vector<ConversationView> shown = list;
  // Only the first entry with the open id is renamed; without an id or a title the copy stays as
  // loaded.
  if (selected && title) {
    for (auto& conversation : shown) {
      if (conversation.id == *selected) {
        conversation.title = *title;
        break;
      }
    }
  }
  return shown;
}

std::vector<ConversationView> pick(const std::vector<ConversationView>& list,
                                   const std::vector<std::size_t>& positions) {
  std::vector<ConversationView> out;
  out.reserve(positions.size());
  for (std::size_t i : positions) {
    out.push_back(list[i]);
  }
  return out;
}

} // namespace

// Trims first, then lower-cases, so "  Foo " searches for "foo".
std::string search_query(std::string_view search) {
  return base::text::to_lower(base::text::trim(search));
}

bool conversation_matches_query(const ConversationView& conversation, std::string_view query) {
  // This lower-cases the conversation on each call; the list keeps its lowered `SearchKey`s
  // instead.
  return query.empty() || lowered_matches(base::text::to_lower(conversation.title),
                                          base::text::to_lower(conversation.model), query);
}

DayGroups group_conversations_by_day(const std::vector<ConversationView>& conversations,
                                     CalendarDay today) {
  // Every entry is kept, so the three groups together hold the whole input.
  const DayPositions positions =
      positions_by_day(conversations, today, [](std::size_t) { return true; });
  return DayGroups{.today = pick(conversations, positions[0]),
                   .yesterday = pick(conversations, positions[1]),
                   .older = pick(conversations, positions[2])};
}

// Any other status, the empty one included, shows as "ready"; the word becomes a class on the
// row's dot.
std::string_view conversation_status_word(std::string_view status) {
  if (status == "running") {
    return "running";
  }
  return status == "errored" ? "err" : "ready";
}

Node render_conversation_row(const ConversationView& conversation,
                             const std::optional<std::string>& selected,
                             const framework::Callback<void(std::string)>& on_select) {
  const bool active = selected && *selected == conversation.id;
  return html::button()
      .key(conversation.id)
      .cls(active ? "chat-conv active" : "chat-conv")
      .attr("type", "button")
      .on_click([on_select, id = conversation.id] { on_select(id); })
      .child(html::span().cls("chat-conv-dot " +
                              std::string(conversation_status_word(conversation.status))),
             html::span().cls("chat-conv-t").text(conversation_display_title(conversation.title)));
}

Node ThreadGroup::render() const {
  // A group whose rows all wait below the window still shows its label.
  if (threads.empty() && hidden == 0) {
    return Node();
  }
  return html::div()
      .cls("chat-thread-group")
      .child(html::div().cls("chat-thread-label").text(label),
             framework::for_each(
                 threads, [](const ConversationView& c) { return c.id; },
                 [selected = selected, on_select = on_select](const ConversationView& c) {
                   return render_conversation_row(c, selected, on_select);
                 }));
}

Node ThreadSearch::render() const {
  const auto& texts = i18n::use_chat_texts();
  return html::div()
      .cls("chat-thread-search-wrap")
      .child(html::input()
                 .cls("cinput chat-thread-search")
                 .attr("type", "search")
                 .attr("placeholder", std::string(texts.search_conversations))
                 .value(search.get())
                 .on_input([search = search](std::string value) { search.set(std::move(value)); }));
}

Node ConversationList::render() const {
  const auto& texts = i18n::use_chat_texts();
  // The open conversation's title comes from its store, so a rename shows in the row before the
  // list is loaded again.
  auto listed = framework::use_memo(
      [conversations = conversations, selected = selected, open_title = open_title] {
        return with_open_title(conversations.read(), selected, open_title.read());
      });
  auto keys = framework::use_memo([listed] { return search_keys(listed.read()); });
  auto window = framework::use_signal(ListWindow{});
  const auto today = use_today();

  const auto& list = listed.read();
  const auto& lowered = keys.read();
  const std::string query = search_query(search.read());
  // A position with no lowered key, when the keys are shorter than the list, is left out rather
  // than read past the end.
  const DayPositions by_day = positions_by_day(list, today.get(), [&](std::size_t i) {
    return i < lowered.size() && lowered_matches(lowered[i].title, lowered[i].model, query);
  });
  const ListWindow& current = window.read();
  // A window counted for another query is dropped, so a changed query starts again from
  // `kListWindowRows`.
  const std::size_t rows = current.query == query ? current.rows : kListWindowRows;
  std::optional<std::size_t> open_row;
  // The open row's position comes from the whole list; `take_window` shows it only if it is also
  // among the matches.
  if (selected) {
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const ConversationView& c) { return c.id == *selected; });
    if (found != list.end()) {
      open_row = static_cast<std::size_t>(found - list.begin());
    }
  }
  const Window shown = take_window(by_day, rows, open_row);
  // Holds this render's query and row count, so each call sets the window to the rows the member
  // saw plus `kListWindowRows`.
  auto on_more = framework::use_callback<void()>([window, query, rows] {
    window.set(ListWindow{query, rows + kListWindowRows});
  });

  // True when no entry matches the query, so the empty text shows above three groups that render
  // nothing.
  const bool nothing_shown = list.empty() || shown.total == 0;
  const std::array<std::string_view, 3> labels = {texts.today, texts.yesterday, texts.older};
  auto nav = html::nav()
                 .cls("chat-list")
                 .child(nothing_shown ? Node(html::div()
                                                 .cls("chat-list-empty")
                                                 .text(std::string(texts.no_conversations)))
                                      : Node());
  for (std::size_t day = 0; day < by_day.size(); ++day) {
    nav.child(ThreadGroup{.label = std::string(labels[day]),
                          .threads = pick(list, shown.shown[day]),
                          .selected = selected,
                          .on_select = on_select,
                          .hidden = shown.hidden[day]});
  }
  // The end is there only while more rows match than the window holds; once it is gone,
  // `watch_list_end` stops asking.
  nav.child(shown.total > rows ? Node(ListEnd{on_more}) : Node());
  return nav;
}

} // namespace ui::chat::shell
