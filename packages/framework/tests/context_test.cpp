#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"

#include <gtest/gtest.h>

namespace {

using namespace framework;
using framework::headless::TestApp;

struct Theme {
  std::string name;
};
struct Missing {};

struct Reader {
  bool operator==(const Reader&) const = default;
  Node render() const {
    auto theme = try_use_context<Theme>();
    return html::span().cls("reader").text(theme ? theme->name : "none");
  }
};
// Provides a theme around the children it is given.
struct Provider {
  std::string name;
  Node children;
  Node render() const {
    provide_context(Theme{name});
    return html::section().child(children);
  }
};

TEST(Contexts, FoundAlongTheMountedTree) {
  // The reader is built at the top but mounted inside the inner provider: it sees "inner".
  TestApp app(fragment(Reader{}, Provider{"outer", Provider{"inner", Reader{}}}));
  auto readers = app.find_all_by_class("reader");
  ASSERT_EQ(readers.size(), 2u);
  EXPECT_EQ(readers[0].text(), "none");
  EXPECT_EQ(readers[1].text(), "inner");
}

// Reads the theme above it, then provides a deeper one: from then on its own lookups (and its
// children's) find the deeper one, on every render and in its handlers.
struct Deepener {
  Node children;
  Node render() const {
    const auto above = use_hook([] { return use_context<Theme>().name; });
    provide_context(Theme{above + "+"});
    auto clicks = use_signal(0);
    return html::div().child(
        html::button()
            .cls("deepen")
            .text(use_context<Theme>().name + " " + std::to_string(clicks.get()))
            .on_click([clicks] {
              clicks.set(clicks.peek() + 1 + (use_context<Theme>().name == "a+" ? 0 : 100));
            }),
        children);
  }
};

TEST(Contexts, AnInstanceThatProvidesSeesItsOwnAfterwards) {
  TestApp app(Provider{"a", Deepener{Reader{}}});
  EXPECT_EQ(app.find_by_class("deepen")->text(), "a+ 0");
  EXPECT_EQ(app.find_by_class("reader")->text(), "a+");
  app.click(*app.find_by_class("deepen")); // the handler finds the same
  EXPECT_EQ(app.find_by_class("deepen")->text(), "a+ 1");
}

struct Requires {
  Node render() const {
    use_context<Missing>();
    return Node();
  }
};

TEST(ContextsDeathTest, RequiredLookupOfAMissingContextStopsNamingTheType) {
  EXPECT_DEATH({ TestApp app(Requires{}); }, "missing context.*Missing");
}

} // namespace
