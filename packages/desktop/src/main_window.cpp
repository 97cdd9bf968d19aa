/*
 * Builds the options the WebKit host launches with: the main window's title, size, minimum size
 * and drawn icon, the SHA-256 digests of the document head's inline scripts, and a user style
 * sheet made from the installed font family. Automation is switched on only in builds where
 * TRELM_ALLOW_AUTOMATION is nonzero.
 */
#include "trelm_chat/main_window.hpp"

#include "trelm_chat/font_families.hpp"
#include "trelm_chat/icon.hpp"
#include "ui/document_head.hpp"

namespace trelm_chat {

framework::host::webkit::WindowSettings main_window_settings() {
  framework::host::webkit::WindowSettings settings;
  settings.title = "Trelm Chat";
  settings.width = 1180;
  settings.height = 820;
  settings.min_width = 960;
  settings.min_height = 640;
  settings.icon = framework::host::webkit::WindowIcon{kIconSize, kIconSize, draw_icon()};
  return settings;
}

framework::host::webkit::HostOptions launcher_options() {
  framework::host::webkit::HostOptions options;
  options.window = main_window_settings();
  // The head's inline scripts, by the digests made from their files at build time.
  for (const auto& script : ui::document_head::page_scripts()) {
    options.trusted_script_sha256.emplace_back(script.sha256);
  }
  options.user_style_sheet = font_style_sheet(font_family_installed);
#if TRELM_ALLOW_AUTOMATION
  options.allow_automation = true;
#endif
  return options;
}

} // namespace trelm_chat
