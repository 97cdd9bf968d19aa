/*
 * Checks the main window's fixed title, sizes and 64-pixel drawn icon, and that the launcher
 * reuses those settings and trusts exactly the document head's page scripts, by digest, in their
 * listed order.
 */
#include "framework/host/webkit/app_scheme.hpp"
#include "trelm_chat/icon.hpp"
#include "trelm_chat/main_window.hpp"
#include "ui/document_head.hpp"

#include <algorithm>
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
  // Every page script, each by the digest of the very text the head gets, made at build time.
  std::vector<std::string> digests;
  // Each script's stored digest must equal one recomputed now from its text, so a digest made at
  // build time cannot drift from the text the head serves.
  for (const auto& script : ui::document_head::page_scripts()) {
    EXPECT_EQ(script.sha256, framework::host::webkit::script_sha256(script.text));
    digests.emplace_back(script.sha256);
  }
  EXPECT_EQ(options.trusted_script_sha256, digests);
  for (const auto* script :
       {&ui::document_head::kSessionRestoreScript, &ui::document_head::kComposerScript,
        &ui::document_head::kTranscriptScript}) {
    // Spot-checks three named scripts against the trusted list.
    EXPECT_NE(std::find(digests.begin(), digests.end(), script->sha256), digests.end());
  }
}

} // namespace
