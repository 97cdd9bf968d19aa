/*
 * Builds a link to the desktop download page that opens in a new tab, with rel noopener.
 */
#include "ui/chat/runners/desktop_app_link.hpp"

#include "framework/framework.hpp"

#include <string>

namespace ui::chat::runners {

framework::Node desktop_app_link(std::string_view text) {
  return framework::html::a()
      .cls("chat-acct-desktop")
      .attr("href", "/download")
      .attr("target", "_blank")
      .attr("rel", "noopener")
      .text(std::string(text));
}

} // namespace ui::chat::runners
