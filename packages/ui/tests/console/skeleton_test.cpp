/*
 * Checks that the loading outlines render as hidden blocks with no text. ShellSkeleton draws the
 * whole page frame, with a view outline inside its main column. ViewSkeleton draws its card grid
 * only when asked, plus exactly the number of bars it is given.
 */
#include "framework/host/headless/test_app.hpp"
#include "ui/console/skeleton.hpp"

#include <gtest/gtest.h>

namespace {

using framework::headless::TestApp;
using ui::console::skeleton::ShellSkeleton;
using ui::console::skeleton::ViewSkeleton;

TEST(ShellSkeleton, OutlinesThePageWithoutText) {
  TestApp app(ShellSkeleton{});
  auto shell = app.find_by_class("skel-shell");
  ASSERT_TRUE(shell);
  EXPECT_EQ(shell->attr("aria-hidden"), "true");
  EXPECT_EQ(shell->text(), "");
  // These counts add up to the block total checked below: 8 nav + 1 title + 4 cards + 5 bars + 1
  // logo + 1 org = 20, so any new placeholder must also carry skel-block or the total fails.
  EXPECT_EQ(app.find_all_by_class("skel-nav").size(), 8u);
  EXPECT_EQ(app.find_all_by_class("skel-title").size(), 1u);
  EXPECT_EQ(app.find_all_by_class("skel-card").size(), 4u);
  EXPECT_EQ(app.find_all_by_class("skel-bar").size(), 5u);
  EXPECT_EQ(app.find_all_by_class("skel-logo").size(), 1u);
  EXPECT_EQ(app.find_all_by_class("skel-org").size(), 1u);
  // Every placeholder is a block of the style sheet.
  EXPECT_EQ(app.find_all_by_class("skel-block").size(), 1u + 1u + 8u + 1u + 4u + 5u);

  // The view sits in the main column, after the top bar.
  auto main = app.find_by_class("skel-main");
  ASSERT_TRUE(main);
  // ASSERT rather than EXPECT, because the two indexed reads below would run past the children if
  // there were fewer than two.
  ASSERT_EQ(main->children().size(), 2u);
  EXPECT_TRUE(main->children()[0].has_class("skel-top"));
  EXPECT_TRUE(main->children()[1].has_class("skel-view"));
  // The inner outline is searched only under the second child, so an outline placed anywhere else
  // in the shell fails here.
  auto view = main->children()[1].find_by_class("skel");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->attr("aria-hidden"), "true");
}

TEST(ViewSkeleton, DrawsTheGridOnlyWhenAskedAndTheGivenBars) {
  struct Case {
    ViewSkeleton view;
    std::size_t cards;
    std::size_t bars;
  };
  // Designated initialisers must follow declaration order, so ViewSkeleton declares bars before
  // show_grid. The rows show that the grid always brings 4 cards, whatever the bar count, even 12.
  const Case cases[] = {
      {{.bars = 0, .show_grid = false}, 0, 0},
      {{.bars = 3, .show_grid = false}, 0, 3},
      {{.bars = 0, .show_grid = true}, 4, 0},
      {{.bars = 12, .show_grid = true}, 4, 12},
  };
  for (const auto& c : cases) {
    TestApp app(c.view);
    auto outline = app.find_by_class("skel");
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->attr("aria-hidden"), "true");
    EXPECT_EQ(outline->text(), "");
    EXPECT_EQ(app.find_all_by_class("skel-card").size(), c.cards);
    EXPECT_EQ(app.find_all_by_class("skel-bar").size(), c.bars);
    EXPECT_EQ(app.find_by_class("skel-grid").has_value(), c.view.show_grid);
    // With neither cards nor bars, the outline is an element with no children at all, not a
    // wrapper around an empty grid.
    if (c.cards == 0 && c.bars == 0) {
      EXPECT_TRUE(outline->children().empty());
    }
  }
}

} // namespace
