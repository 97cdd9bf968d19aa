// Streaming into the page: growing text is sent as its suffix, rows appended at the end are the
// only rows created, finished Markdown blocks are never sent again, and writes made while the
// page is busy merge into the next batch.

#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"

#include <gtest/gtest.h>

namespace {

using namespace framework;
using framework::headless::TestApp;
using Json = nlohmann::json;

// The edits of the last batch, as [op, arguments...] arrays.
std::vector<Json> last_edits(TestApp& app) {
  const Json& batch = app.host().last_batch();
  return batch.is_object() ? batch.at("e").get<std::vector<Json>>() : std::vector<Json>{};
}

std::vector<std::string> ops_of(const std::vector<Json>& edits) {
  std::vector<std::string> ops;
  for (const Json& edit : edits)
    ops.push_back(edit.at(0));
  return ops;
}

// Renders a signal of its own and hands it out, so that the test can write it.
template <class T> Signal<T> own_signal(T initial, Signal<T>* out) {
  auto signal = use_signal(std::move(initial));
  *out = signal;
  return signal;
}

struct Answer {
  std::string start;
  Signal<std::string>* text;
  bool operator==(const Answer&) const = default;
  Node render() const { return html::p().cls("answer").text(own_signal(start, text).get()); }
};

TEST(Streaming, TextThatGrowsIsSentAsItsSuffix) {
  struct Case {
    std::string before;
    std::string after;
    Json edit; // [op, text]
  };
  const Case cases[] = {
      {"Hel", "Hello, wörld", {"ta", "lo, wörld"}},
      {"", "first", {"ta", "first"}},
      {"Hello", "Help", {"t", "Help"}},                 // not a continuation
      {"Hello", "Hell", {"t", "Hell"}},                 // shorter
      {"x", "yx", {"t", "yx"}},                         // grown at the front
      {"caf\xC3", "caf\xC3\xA9", {"t", "caf\xC3\xA9"}}, // the cut would split "é"
      {"1 \xE2\x82\xAC", "1 \xE2\x82\xAC 2 \xE2\x82\xAC", {"ta", " 2 \xE2\x82\xAC"}},
  };
  for (const Case& c : cases) {
    Signal<std::string> text;
    TestApp app(Answer{c.before, &text});
    app.act([&] { text.set(c.after); });
    const auto edits = last_edits(app);
    ASSERT_EQ(edits.size(), 1u) << c.after;
    EXPECT_EQ(edits[0].at(0), c.edit.at(0)) << c.after;
    EXPECT_EQ(edits[0].at(2), c.edit.at(1)) << c.after;
    EXPECT_EQ(app.host().node(edits[0].at(1))->text, c.after);
  }
}

TEST(Streaming, EachPieceCostsTheSameAtAnyLength) {
  Signal<std::string> text;
  TestApp shown(Answer{"", &text});
  std::string expected;
  std::size_t largest = 0;
  for (int i = 0; i < 2000; ++i) {
    std::string piece = " token" + std::to_string(i % 10);
    expected += piece;
    shown.act([&] { text.update([&](std::string& t) { t += piece; }); });
    largest = std::max(largest, shown.host().last_batch_bytes());
  }
  EXPECT_EQ(shown.find_by_class("answer")->text(), expected);
  EXPECT_LT(largest, 64u); // the piece and the envelope, never the text so far
}

struct Rows {
  std::vector<std::string> start;
  Signal<std::vector<std::string>>* out;
  bool use_for_each;
  bool operator==(const Rows&) const = default;
  Node render() const {
    auto items = own_signal(start, out);
    auto row = [](const std::string& item) { return Node(html::li().text(item)); };
    if (use_for_each) {
      return html::ul().child(for_each(
                                  items, [](const std::string& item) { return item; }, row),
                              html::li().cls("footer").text("end"));
    }
    std::vector<Node> rows;
    for (const auto& item : items.get())
      rows.push_back(keyed(item, row(item)));
    return html::ul().child(Node(std::move(rows)), html::li().cls("footer").text("end"));
  }
};

TEST(Streaming, RowsAppendedAtTheEndAreTheOnlyRowsCreated) {
  for (bool use_for_each : {false, true}) {
    std::vector<std::string> start;
    for (int i = 0; i < 1000; ++i)
      start.push_back("row " + std::to_string(i));
    Signal<std::vector<std::string>> items;
    TestApp shown(Rows{start, &items, use_for_each});
    shown.act([&] {
      items.update([](auto& v) {
        v.push_back("new a");
        v.push_back("new b");
      });
    });
    // Two rows, each an element with a text node, placed before the footer.
    EXPECT_EQ(ops_of(last_edits(shown)),
              (std::vector<std::string>{"c", "ct", "i", "i", "c", "ct", "i", "i"}))
        << use_for_each;
    auto lis = shown.find_all_by_tag("li");
    ASSERT_EQ(lis.size(), 1003u);
    EXPECT_EQ(lis[1000].text(), "new a");
    EXPECT_EQ(lis[1001].text(), "new b");
    EXPECT_EQ(lis[1002].text(), "end");

    shown.act([&] { items.update([](auto& v) { v.resize(999); }); });
    EXPECT_EQ(ops_of(last_edits(shown)), (std::vector<std::string>{"r", "r", "r"})) << use_for_each;
    EXPECT_EQ(shown.find_all_by_tag("li").back().text(), "end");
  }
}

// The pattern the README describes for a growing Markdown answer: blocks are memoised rows whose
// markup is shared, so a finished block costs a pointer comparison and is never sent again.
struct MarkdownBlock {
  Shared<std::string> html;
  bool operator==(const MarkdownBlock&) const = default;
  Node render() const { return html::div().cls("block").inner_html(*html); }
};

struct MarkdownAnswer {
  Signal<std::vector<Shared<std::string>>>* out;
  bool operator==(const MarkdownAnswer&) const = default;
  Node render() const {
    return html::div().cls("answer").child(for_each(
        own_signal(std::vector<Shared<std::string>>{}, out),
        [](const Shared<std::string>&, std::size_t i) { return std::to_string(i); },
        [](const Shared<std::string>& block) { return Node(MarkdownBlock{block}); }));
  }
};

TEST(Streaming, FinishedMarkdownBlocksAreSentOnceOnlyTheOpenBlockAgain) {
  Signal<std::vector<Shared<std::string>>> blocks;
  TestApp shown(MarkdownAnswer{&blocks});
  auto open_block = [&](std::string html) {
    shown.act(
        [&] { blocks.update([&](auto& v) { v.back() = Shared<std::string>(std::move(html)); }); });
  };
  auto new_block = [&](std::string html) {
    shown.act([&] { blocks.update([&](auto& v) { v.emplace_back(std::move(html)); }); });
  };

  new_block("<p>Hel</p>");
  open_block("<p>Hello</p>");
  EXPECT_EQ(ops_of(last_edits(shown)), (std::vector<std::string>{"h"}));
  new_block("<ul><li>a</li></ul>");
  open_block("<ul><li>a</li><li>b</li></ul>");
  const auto edits = last_edits(shown);
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].at(0), "h");
  EXPECT_EQ(edits[0].at(2), "<ul><li>a</li><li>b</li></ul>"); // the first block is not re-sent
  auto shown_blocks = shown.find_all_by_class("block");
  ASSERT_EQ(shown_blocks.size(), 2u);
  EXPECT_EQ(shown_blocks[0].inner_html(), "<p>Hello</p>");
  EXPECT_EQ(shown.find_by_class("answer")->text(), "Helloab");
}

struct Counter {
  Signal<int>* out;
  std::vector<int>* effect_runs;
  bool operator==(const Counter&) const = default;
  Node render() const {
    auto count = own_signal(0, out);
    use_effect([count, runs = effect_runs] { runs->push_back(count.get()); });
    return html::span().cls("count").text(std::to_string(count.get()));
  }
};

TEST(Pacing, WritesWhileThePageIsBusyMergeIntoTheNextBatch) {
  Signal<int> count;
  std::vector<int> effect_runs;
  TestApp shown(Counter{&count, &effect_runs});
  const std::size_t mounted = shown.host().batches();

  // The page is slow: it applies each batch but its acknowledgement takes a while to arrive.
  shown.host().hold_messages(true);
  shown.act([&] { count.set(1); });
  EXPECT_EQ(shown.host().batches(), mounted + 1);
  for (int i = 2; i <= 10'000; ++i) {
    shown.act([&] { count.set(i); }); // each write on a turn of its own
    shown.act([&] { eval("window.mark && mark()"); });
  }
  EXPECT_EQ(shown.host().batches(), mounted + 1);
  EXPECT_EQ(shown.find_by_class("count")->text(), "1");
  EXPECT_EQ(effect_runs, (std::vector<int>{0, 1}));
  EXPECT_TRUE(shown.host().scripts().empty()); // scripts keep their place behind the renders

  shown.host().hold_messages(false);
  shown.host().deliver_messages();
  shown.run_until_idle();
  EXPECT_EQ(shown.host().batches(), mounted + 2);
  EXPECT_EQ(shown.find_by_class("count")->text(), "10000");
  EXPECT_EQ(effect_runs, (std::vector<int>{0, 1, 10'000}));
  ASSERT_EQ(shown.host().scripts().size(), 9'999u);
  EXPECT_EQ(shown.host().script_batches().front(), mounted + 2);
}

} // namespace
