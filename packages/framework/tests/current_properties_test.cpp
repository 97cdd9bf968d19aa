// The framework's guards against stale state: effects and memos see the properties of the latest
// render, effects can follow a property or a source they do not read, a stale signal handle does
// not go unnoticed, and hooks are checked by call site in debug builds.

#include "base/log.hpp"
#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace framework;
using framework::headless::TestApp;

struct Seen {
  std::vector<std::string> runs;
};

// An effect that reads a signal and reports the `label` property it sees; and one that follows
// `label` itself.
struct Labelled {
  Seen* seen;
  std::string label;
  Signal<int> tick;
  bool operator==(const Labelled&) const = default;
  Node render() const {
    use_effect([seen = seen, label = label, tick = tick] {
      seen->runs.push_back("tick " + std::to_string(tick.get()) + " sees " + label);
    });
    use_effect_on(label,
                  [seen = seen](const std::string& now) { seen->runs.push_back("label " + now); });
    return html::p().text(label);
  }
};

struct Page {
  Seen* seen;
  bool operator==(const Page&) const = default;
  Node render() const {
    auto label = use_signal(std::string("first"));
    auto tick = use_signal(0);
    return html::div().child(
        html::button().cls("relabel").on_click([label] { label.set(label.peek() + "+"); }),
        html::button().cls("same").on_click([label] { label.set(label.peek()); }),
        html::button().cls("tick").on_click([tick] { tick.set(tick.peek() + 1); }),
        Labelled{seen, label.get(), tick});
  }
};

TEST(Effects, SeeTheLatestPropertiesAndCanFollowOne) {
  Seen seen;
  TestApp app(Page{&seen});
  EXPECT_EQ(seen.runs, (std::vector<std::string>{"tick 0 sees first", "label first"}));
  seen.runs.clear();

  app.click(*app.find_by_class("relabel")); // a new property: only the effect that follows it
  EXPECT_EQ(seen.runs, (std::vector<std::string>{"label first+"}));
  app.click(*app.find_by_class("same")); // no change, no run
  app.click(*app.find_by_class("tick")); // the signal's effect runs with the newest closure
  EXPECT_EQ(seen.runs, (std::vector<std::string>{"label first+", "tick 1 sees first+"}));
}

// A memo of two properties (which signal to read, and a factor), with an effect that reads the
// memo; its own signal makes it render again with the same properties.
struct Scaled {
  Seen* seen;
  Signal<int> source;
  int factor = 1;
  bool operator==(const Scaled&) const = default;
  Node render() const {
    auto own = use_signal(0);
    auto product = use_memo([seen = seen, source = source, factor = factor] {
      seen->runs.push_back("compute");
      return source.get() * factor;
    });
    use_effect(
        [seen = seen, product] { seen->runs.push_back("sees " + std::to_string(product.get())); });
    return html::div().child(
        html::span().cls("product").text(std::to_string(product.get())),
        html::button().cls("own").text(std::to_string(own.get())).on_click([own] {
          own.set(own.peek() + 1);
        }));
  }
};

struct ScaledPage {
  Seen* seen;
  bool operator==(const ScaledPage&) const = default;
  Node render() const {
    auto a = use_signal(1);
    auto b = use_signal(2);
    auto use_b = use_signal(false);
    auto factor = use_signal(10);
    return html::div().child(html::button().cls("use-b").on_click([use_b] { use_b.set(true); }),
                             html::button().cls("factor").on_click([factor] { factor.set(100); }),
                             html::button().cls("write-a").on_click([a] { a.set(5); }),
                             html::button().cls("write-b").on_click([b] { b.set(3); }),
                             Scaled{seen, use_b.get() ? b : a, factor.get()});
  }
};

TEST(Memos, FollowTheirComponentsPropertiesAndComputeOnlyWhenSomethingChanged) {
  Seen seen;
  TestApp app(ScaledPage{&seen});
  const auto shown = [&] { return app.find_by_class("product")->text(); };
  EXPECT_EQ(shown(), "10");
  EXPECT_EQ(seen.runs, (std::vector<std::string>{"compute", "sees 10"}));

  struct Step {
    const char* click;
    const char* shown;
    std::vector<std::string> runs;
  };
  const Step steps[] = {
      {"own", "10", {}},                          // same properties: nothing to compute
      {"use-b", "20", {"compute", "sees 20"}},    // another signal handed down
      {"write-a", "20", {}},                      // no longer read
      {"write-b", "30", {"compute", "sees 30"}},  // the signal it reads now
      {"factor", "300", {"compute", "sees 300"}}, // a plain value
      {"own", "300", {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.click);
    seen.runs.clear();
    app.click(*app.find_by_class(step.click));
    EXPECT_EQ(shown(), step.shown);
    EXPECT_EQ(seen.runs, step.runs);
  }
}

// An effect and a render that follow sources whose values they do not use.
struct Follower {
  Seen* seen;
  bool operator==(const Follower&) const = default;
  Node render() const {
    auto rows = use_signal(std::vector<int>{});
    auto title = use_signal(std::string("t"));
    auto count = use_memo([rows] { return rows.read().size(); });
    use_effect([seen = seen, count, title] {
      track(count, title);
      seen->runs.push_back("effect");
    });
    track(title.read_only());
    seen->runs.push_back("render");
    return html::div().child(
        html::button().cls("add").on_click(
            [rows] { rows.update([](auto& v) { v.push_back(1); }); }),
        html::button().cls("touch").on_click([rows] { rows.update([](auto&) { return true; }); }),
        html::button().cls("retitle").on_click([title] { title.set(title.peek() + "+"); }));
  }
};

TEST(Effects, FollowWhatTheyTrackWithoutUsingIt) {
  Seen seen;
  TestApp app(Follower{&seen});
  EXPECT_EQ(seen.runs, (std::vector<std::string>{"render", "effect"}));
  seen.runs.clear();
  app.click(*app.find_by_class("add"));
  EXPECT_EQ(seen.runs, (std::vector<std::string>{"effect"}));
  app.click(*app.find_by_class("touch")); // the memo's value is the same: no run
  app.click(*app.find_by_class("retitle"));
  EXPECT_EQ(seen.runs, (std::vector<std::string>{"effect", "render", "effect"}));
}

// A field whose handler trims what it is given: the state's value goes back to the page even
// when the state already holds it (an equal write notifies no one).
struct Trimmed {
  Node render() const {
    auto text = use_signal(std::string());
    return html::input().value(text.get()).on_input([text](std::string v) {
      text.set(v.substr(0, 2));
    });
  }
};

TEST(Typing, AFieldWhoseStateRefusesTheTypingShowsTheState) {
  TestApp app(Trimmed{});
  auto input = *app.find_by_tag("input");
  app.input(input, "ab1");
  EXPECT_EQ(input.value(), "ab");
  app.input(input, "ab2");
  EXPECT_EQ(input.value(), "ab");
}

// Hands its signal's handle out through `out`.
struct Child {
  Signal<int>* out;
  bool operator==(const Child&) const = default;
  Node render() const {
    *out = use_signal(7);
    return Node();
  }
};

// Keeps the handle of a child's signal after the child is gone, and reads it while rendering.
struct StaleReader {
  Node render() const {
    auto held = use_hook([] { return std::make_shared<Signal<int>>(); });
    auto show = use_signal(true);
    auto again = use_signal(0);
    track(again);
    const int read = held->get();
    return html::div().child(
        html::button().cls("hide").on_click([show] { show.set(false); }),
        html::button().cls("again").on_click([again] { again.set(again.peek() + 1); }),
        html::span().text(std::to_string(read)), show.get() ? Node(Child{held.get()}) : Node());
  }
};

#ifdef NDEBUG
TEST(Signals, AStaleHandleReadWhileRenderingIsLoggedOnce) {
  base::log::Capture log;
  TestApp app(StaleReader{});
  app.click(*app.find_by_class("hide"));
  app.click(*app.find_by_class("again"));
  app.click(*app.find_by_class("again"));
  EXPECT_EQ(app.find_by_tag("span")->text(), "7"); // the last value
  std::size_t reported = 0;
  for (const auto& line : log.lines())
    reported += line.find("stale signal read") != std::string::npos ? 1 : 0;
  EXPECT_EQ(reported, 1U);
}
#else
TEST(SignalsDeathTest, AStaleHandleReadWhileRenderingStopsNamingTheReader) {
  EXPECT_DEATH(
      {
        TestApp app(StaleReader{});
        app.click(*app.find_by_class("hide"));
        app.click(*app.find_by_class("again"));
      },
      "signal whose component is gone was read by .*StaleReader");
}

// A hook inside a condition: same type, another line.
struct Conditional {
  Node render() const {
    auto flip = use_signal(false);
    if (flip.get()) {
      auto a = use_signal(1);
      static_cast<void>(a);
    } else {
      auto b = use_signal(2);
      static_cast<void>(b);
    }
    return html::button().on_click([flip] { flip.set(true); });
  }
};

TEST(HooksDeathTest, AHookCalledFromAnotherLineStopsTheProgram) {
  EXPECT_DEATH(
      {
        TestApp app(Conditional{});
        app.click(*app.find_by_tag("button"));
      },
      "different order.*Conditional.*created at .*current_properties_test.cpp");
}
#endif

// A button that ignores clicks for a moment after it appears, and a disabled one.
struct Prompt {
  std::vector<std::string>* clicks;
  bool operator==(const Prompt&) const = default;
  Node render() const {
    auto round = use_signal(0);
    const int shown = round.get();
    return html::div().child(
        keyed(std::to_string(shown), html::button()
                                         .cls("decide")
                                         .ignore_clicks_for(std::chrono::milliseconds(600))
                                         .on_click([clicks = clicks, round, shown] {
                                           clicks->push_back("decided " + std::to_string(shown));
                                           round.set(shown + 1);
                                         })),
        html::button().cls("off").attr("disabled", true).on_click([clicks = clicks] {
          clicks->push_back("disabled");
        }));
  }
};

TEST(Events, ClicksReachNeitherADisabledControlNorOneThatJustAppeared) {
  std::vector<std::string> clicks;
  TestApp app(Prompt{&clicks});
  EXPECT_TRUE(app.find_by_class("decide")->has_attr(kArmAttribute));
  app.click(*app.find_by_class("decide"));
  app.click(*app.find_by_class("off"));
  EXPECT_TRUE(clicks.empty());

  app.host().advance_page_clock(std::chrono::milliseconds(600));
  app.click(*app.find_by_class("decide"));
  app.click(*app.find_by_class("decide")); // the second click of a double-click: a new button
  EXPECT_EQ(clicks, (std::vector<std::string>{"decided 0"}));
  app.host().advance_page_clock(std::chrono::milliseconds(600));
  app.click(*app.find_by_class("decide"));
  EXPECT_EQ(clicks, (std::vector<std::string>{"decided 0", "decided 1"}));
}

} // namespace
