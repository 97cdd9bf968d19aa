// Faults the program survives: exceptions from component code, malformed messages from the page,
// a page that was loaded afresh, a component that renders itself endlessly, handles to nothing,
// and markup mixed with children.

#include "base/log.hpp"
#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using namespace framework;
using framework::headless::TestApp;

// Counts log lines containing part as a substring; the tests use it to assert that a message was
// logged exactly once.
std::size_t count_lines(const base::log::Capture& log, std::string_view part) {
  std::size_t n = 0;
  for (const auto& line : log.lines())
    n += line.find(part) != std::string::npos ? 1 : 0;
  return n;
}

// The co_return makes this a coroutine, so the exception comes out when the spawned task runs, not
// when failing_task() is called.
boost::asio::awaitable<void> failing_task() {
  throw std::runtime_error("task broke");
  co_return;
}

// armed comes from Fragile's render_armed signal; once it is true, render throws. The last check
// of the test shows that the previously shown "quiet" stays.
struct Bomb {
  Signal<bool> armed;
  bool operator==(const Bomb&) const = default;
  Node render() const {
    if (armed.get())
      throw std::runtime_error("render broke");
    return html::p().cls("bomb").text("quiet");
  }
};

// Each button sets off one kind of failure. The count span shows count + memo - 1, which equals
// count while the memo returns 1, so after every failure it tells whether state and events still
// work.
struct Fragile {
  Node render() const {
    auto count = use_signal(0);
    auto effect_armed = use_signal(false);
    auto memo_armed = use_signal(false);
    auto render_armed = use_signal(false);
    // The memo reads memo_armed, so arming it reruns the memo, and that run throws.
    auto memo = use_memo([memo_armed] {
      if (memo_armed.get())
        throw std::runtime_error("memo broke");
      return 1;
    });
    use_effect([effect_armed] {
      if (effect_armed.get())
        throw std::runtime_error("effect broke");
    });
    auto button = [](const char* cls, auto handler) {
      return Node(html::button().cls(cls).on_click(std::move(handler)));
    };
    return html::div().child(
        html::span().cls("count").text(std::to_string(count.get() + memo.get() - 1)),
        button("more", [count] { count.set(count.peek() + 1); }),
        button("handler", [] { throw std::runtime_error("handler broke"); }),
        button("effect", [effect_armed] { effect_armed.set(true); }),
        button("memo", [memo_armed] { memo_armed.set(true); }),
        button("render", [render_armed] { render_armed.set(true); }),
        button("task", [] { spawn(failing_task()); }),
        button("posted",
               [] {
                 // The exception is thrown from a handler posted to the app's executor, outside
                 // any component call, yet the log line at "posted" still names Fragile as a task
                 // failure.
                 boost::asio::post(current_executor(),
                                   [] { throw std::logic_error("posted broke"); });
               }),
        Bomb{render_armed});
  }
};

TEST(Robustness, ExceptionsFromComponentCodeAreLoggedNamingTheComponent) {
  struct Case {
    const char* button;
    std::string logged;
  };
  // Expected log substrings. Components are named by their qualified type names, which include
  // "(anonymous namespace)" for the types declared here.
  const Case cases[] = {
      {"handler", "click handler failed component=(anonymous namespace)::Fragile"},
      {"effect", "effect failed component=(anonymous namespace)::Fragile"},
      {"memo", "memo failed component=(anonymous namespace)::Fragile"},
      {"render", "render failed component=(anonymous namespace)::Bomb"},
      {"task", "task failed component=(anonymous namespace)::Fragile error=task broke"},
      {"posted", "task failed component=(anonymous namespace)::Fragile error=posted broke"},
  };
  base::log::Capture log;
  TestApp app(Fragile{});
  int expected_count = 0;
  for (const Case& c : cases) {
    // Each click sets off one failure and should log exactly one line.
    app.click(*app.find_by_class(c.button));
    EXPECT_EQ(count_lines(log, c.logged), 1u) << c.button << "\n" << log.text();
    // And the program goes on.
    app.click(*app.find_by_class("more"));
    // expected_count goes up by one per case, which shows that the "more" click was handled after
    // the failure.
    EXPECT_EQ(app.find_by_class("count")->text(), std::to_string(++expected_count)) << c.button;
  }
  // Exactly one ERROR line per case, so no failure is logged twice.
  EXPECT_EQ(count_lines(log, "ERROR"), std::size(cases)) << log.text();
  EXPECT_EQ(app.find_by_class("bomb")->text(), "quiet"); // the failed render kept what it showed
}

TEST(Robustness, MalformedMessagesFromThePageAreLoggedAndDropped) {
  // Cases include a wrong type for t, id or name; ids that are negative, too large or fractional;
  // an unknown event name; data of the wrong shape; a duplicate key; a non-object top level; and
  // text that is not JSON at all.
  const char* cases[] = {
      R"({"t":5})",
      R"({"t":"event","id":"3","name":"click"})",
      R"({"t":"event","id":null,"name":"click"})",
      R"({"t":"event","id":3,"name":5})",
      R"({"t":"ch","c":"1","m":1})",
      R"({"t":"event","id":-3,"name":"click"})",
      R"({"t":"event","id":4294967296,"name":"click"})",
      R"({"t":"event","id":3.5,"name":"click"})",
      R"({"t":"event","id":3,"name":"scroll"})",
      R"({"t":"event","id":3,"name":"input","data":"x"})",
      R"({"t":"event","id":3,"name":"input","data":{"value":5}})",
      R"({"t":"event","id":3,"name":"keydown","data":{"shiftKey":"yes"}})",
      R"({"t":"event","id":3,"name":"input","s":"1"})",
      R"({"t":"ack","n":"1"})",
      R"({"t":"chErr","c":1,"error":{}})",
      R"({"t":"unknown"})",
      R"({"id":3})",
      R"([1,2])",
      R"(["ack",1])",
      R"({"t":"ack","n":1,"n":2})",
      R"({"t":"event","id":3,"name":"click","data":{"key":null}})",
      R"("event")",
      "not json",
      "",
  };
  TestApp app(Fragile{});
  for (const char* text : cases) {
    // One capture per message: the logger holds back a flood of one warning after a few lines.
    base::log::Capture log;
    // Feeds the text in as if it had come from the page, and the next line runs the app until the
    // message is handled.
    app.host().post_raw(text);
    app.run_until_idle();
    EXPECT_EQ(count_lines(log, "malformed message from the page dropped"), 1u) << text << "\n"
                                                                               << log.text();
  }
  // After every dropped message, a normal click still updates the count.
  app.click(*app.find_by_class("more"));
  EXPECT_EQ(app.find_by_class("count")->text(), "1");
}

// Resolves with the first message on the channel, or with "closed" when recv yields an empty
// optional.
boost::asio::awaitable<std::string> wait_for(Channel<std::string> gate) {
  co_return (co_await gate.recv()).value_or("closed");
}

// Until the resource has a value, read() is null and the component returns suspended(), so the
// enclosing Suspense shows its fallback.
struct Late {
  Channel<std::string> gate;
  bool operator==(const Late&) const = default;
  Node render() const {
    auto text = use_resource(wait_for, gate);
    if (!text.read())
      return suspended();
    return html::p().cls("late").text(*text.read());
  }
};

// Puts together each kind of content a reload has to rebuild: head entries, a controlled textarea,
// raw markup, a for_each list keyed by string, a suspended section and a button that appends rows.
struct Page {
  Channel<std::string> gate;
  Signal<std::string>* note_out;
  bool operator==(const Page&) const = default;
  Node render() const {
    auto note = use_signal(std::string("draft"));
    *note_out = note;
    auto items = use_signal(std::vector<std::string>{"a", "b"});
    // The head entries sit in the same fragment as main, and the test compares them separately
    // through the host's head.
    return fragment(
        head::stylesheet("trelm.css"), head::meta("description", "chat"),
        html::main().cls("page").child(
            html::textarea().value(note.get()).on_input([note](std::string v) { note.set(v); }),
            html::div().cls("markup").inner_html("<p>kept <b>markup</b></p>"),
            html::ul().child(for_each(
                items, [](const std::string& s) { return s; },
                [](const std::string& s) { return Node(html::li().text(s)); })),
            Suspense{.fallback = html::p().cls("waiting").text("waiting"),
                     .children = html::section().child(Late{gate})},
            html::button().cls("add").on_click(
                [items] { items.update([](auto& v) { v.push_back("c"); }); })));
  }
};

TEST(Robustness, APageLoadedAfreshGetsTheWholeTreeAndKeepsWorking) {
  Channel<std::string> gate;
  Signal<std::string> note;
  base::log::Capture log;
  TestApp app(Page{gate, &note});
  app.input(*app.find_by_tag("textarea"), "typed before");
  // Snapshots of the body and head before the reload; the reloaded page must match both, including
  // the text typed before it.
  const std::string page = app.html();
  const std::string head = app.host().head().html();

  // Simulates the page loading afresh, so the host has to send the whole current tree again.
  app.host().reload();
  app.run_until_idle();
  EXPECT_EQ(app.html(), page);
  EXPECT_EQ(app.host().head().html(), head);
  EXPECT_EQ(app.find_by_tag("textarea")->value(), "typed before");

  // Events reach the same handlers, rows are added in place, and the hidden content shows.
  app.click(*app.find_by_class("add"));
  EXPECT_EQ(app.find_all_by_tag("li").back().text(), "c");
  // Sending on the gate resolves wait_for, so Late renders its text in place of the fallback.
  app.act([&] { gate.send("arrived"); });
  EXPECT_EQ(app.find_by_class("late")->text(), "arrived");
  EXPECT_FALSE(app.find_by_class("waiting"));
  app.input(*app.find_by_tag("textarea"), "typed after");
  EXPECT_EQ(note.peek(), "typed after");
}

struct Runaway {
  int* renders;
  bool operator==(const Runaway&) const = default;
  Node render() const {
    ++*renders;
    auto n = use_signal(0);
    n.set(n.get() + 1); // writes what it reads: renders again, endlessly
    return html::p().text(std::to_string(n.peek()));
  }
};

TEST(Robustness, AComponentThatRendersItselfEndlesslyIsStoppedAndNamed) {
  base::log::Capture log;
  int renders = 0;
  // Fragile is mounted beside Runaway so that the test can check the rest of the app keeps working
  // once the loop is stopped.
  TestApp app(fragment(Runaway{&renders}, Fragile{}));
  // The self-triggered loop is cut off within 101 renders.
  EXPECT_LE(renders, 101);
  // The component is named exactly once in the log.
  EXPECT_EQ(count_lines(log, "Runaway"), 1u) << log.text();
  app.click(*app.find_by_class("more"));
  EXPECT_EQ(app.find_by_class("count")->text(), "1");
}

// Default-constructed Memo and Resource handles are not attached to any state.
struct ReadsNothing {
  bool* pending;
  Node render() const {
    Memo<std::string> memo;
    Resource<int> resource;
    *pending = resource.read() == nullptr && !resource.ready() && resource.peek() == nullptr;
    // An empty memo's get() gives an empty string and Memo<int>().peek() gives 0, so the text is
    // "0".
    return html::p().cls("memo").text(memo.get() + std::to_string(Memo<int>().peek()));
  }
};

TEST(Robustness, DefaultHandlesReadAsNothing) {
  bool pending = false;
  // The Suspense wrapper shows that reading an empty resource does not suspend.
  TestApp app(Suspense{.fallback = html::p().cls("fallback"), .children = ReadsNothing{&pending}});
  EXPECT_TRUE(pending);
  EXPECT_EQ(app.find_by_class("memo")->text(), "0");
  EXPECT_FALSE(app.find_by_class("fallback")); // reading a handle to nothing suspends nothing
}

struct Mixed {
  // Adding text after inner_html throws during render; the app logs this and names Mixed.
  Node render() const { return html::div().inner_html("<b>x</b>").text("lost"); }
};

TEST(Robustness, MarkupAndChildrenAreNotCombined) {
  // The builder throws std::logic_error whichever of the two comes first.
  EXPECT_THROW(html::div().inner_html("<b>x</b>").child(html::p()), std::logic_error);
  EXPECT_THROW(html::div().text("x").inner_html("<b>x</b>"), std::logic_error);
  // An empty children list adds nothing, so it does not conflict with inner_html.
  EXPECT_NO_THROW(html::div().inner_html("<b>x</b>").children({}));
  base::log::Capture log;
  TestApp app(Mixed{});
  EXPECT_EQ(count_lines(log, "inner_html and children cannot be combined"), 1u) << log.text();
  EXPECT_EQ(count_lines(log, "Mixed"), 1u);
}

} // namespace
