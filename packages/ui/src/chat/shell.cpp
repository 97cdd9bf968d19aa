/*
 * Lays out the chat page: loads the chat stylesheet and wraps the body in Suspense. A skeleton of
 * sidebar and main area shows until the body, given the page's id and desktop flag, is ready.
 */
#include "ui/chat/shell.hpp"

#include "framework/framework.hpp"
#include "ui/chat/shell/chat_shell_body.hpp"

namespace ui::chat::shell {

framework::Node ChatShell::render() const {
  namespace html = framework::html;
  return framework::fragment(
      framework::head::stylesheet("styling/chat.css"),
      html::section()
          .cls("chat-shell")
          .child(framework::Suspense{.fallback = html::div()
                                                     .cls("chat-shell-skel")
                                                     .child(html::div().cls("chat-side-skel"),
                                                            html::div().cls("chat-main-skel")),
                                     .children = ChatShellBody{.id = id, .desktop = desktop}}));
}

} // namespace ui::chat::shell
