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
