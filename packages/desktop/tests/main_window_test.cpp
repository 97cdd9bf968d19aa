#include "trelm_chat/icon.hpp"
#include "trelm_chat/main_window.hpp"
#include "ui/document_head.hpp"

#include <gtest/gtest.h>

namespace {

TEST(MainWindow, TitleSizesAndTheDrawnIcon) {
  const auto settings = trelm_chat::main_window_settings();
  EXPECT_EQ(settings.title, "Trelm Chat");
  EXPECT_EQ(settings.width, 1180);
  EXPECT_EQ(settings.height, 820);
  EXPECT_EQ(settings.min_width, 960);
  EXPECT_EQ(settings.min_height, 640);
  ASSERT_TRUE(settings.icon.has_value());
  EXPECT_EQ(settings.icon->width, 64);
  EXPECT_EQ(settings.icon->height, 64);
  EXPECT_EQ(settings.icon->rgba, trelm_chat::draw_icon());
}

TEST(MainWindow, LauncherTakesTheWindowSettingsAndTrustsOnlyTheHeadScripts) {
  const auto options = trelm_chat::launcher_options();
  EXPECT_EQ(options.window, trelm_chat::main_window_settings());
  EXPECT_EQ(options.trusted_inline_scripts,
            (std::vector<std::string>{std::string(ui::document_head::kSessionRestoreScript),
                                      std::string(ui::document_head::kComposerFitScript)}));
}

} // namespace
