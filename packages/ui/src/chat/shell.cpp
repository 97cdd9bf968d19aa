#include "ui/chat/shell.hpp"

#include "framework/head/head.hpp"
#include "framework/reactive/hooks.hpp"
#include "ui/console/account_data.hpp"
#include "ui/console/session.hpp"
#include "ui/i18n/hooks.hpp"

#include <string>

namespace ui::chat::shell {
namespace {

using framework::Node;
namespace html = framework::html;
namespace svg = framework::svg;
namespace auth = ui::console::auth;

// The window icon's drawing, as the page's brand mark.
Node brand_mark() {
  return svg::svg()
      .cls("chat-brand-mark")
      .attr("viewBox", "0 0 64 64")
      .attr("aria-hidden", "true")
      .child(svg::rect()
                 .attr("width", "64")
                 .attr("height", "64")
                 .attr("rx", "12")
                 .attr("fill", "#45E0A6"),
             svg::rect()
                 .attr("x", "19")
                 .attr("y", "16")
                 .attr("width", "5")
                 .attr("height", "22")
                 .attr("fill", "#06231A"),
             svg::rect()
                 .attr("x", "39")
                 .attr("y", "26")
                 .attr("width", "5")
                 .attr("height", "22")
                 .attr("fill", "#06231A"));
}

Node top_bar(const auth::Session& session, const ui::i18n::ChatTexts& texts) {
  return html::header()
      .cls("chat-topbar")
      .child(html::div()
                 .cls("chat-brand")
                 .child(brand_mark(), html::span().cls("chat-brand-name").text("Trelm Chat")),
             html::button()
                 .cls("chat-sign-out")
                 .attr("type", "button")
                 .on_click([session] { auth::sign_out(session); })
                 .text(std::string(texts.sign_out)));
}

// The account as the signed-in area loaded it: placeholders while it loads, its e-mail address and
// organisation once loaded, the cleaned error text when the load failed.
Node account_block(const std::optional<auth::Loaded<api::AccountView>>& account,
                   const ui::i18n::ChatTexts& texts) {
  auto block = html::section().cls("chat-account").attr("aria-label", "Account");
  if (!account) {
    return block.attr("aria-busy", "true")
        .child(html::div().cls("chat-skeleton chat-skeleton-wide"),
               html::div().cls("chat-skeleton chat-skeleton-narrow"));
  }
  if (!account->ok()) {
    return block.child(
        html::p().cls("chat-account-error").attr("role", "alert").text(account->error()));
  }
  const api::AccountView& view = account->value();
  return block.child(html::p().cls("chat-eyebrow").text(std::string(texts.signed_in)),
                     html::h1().cls("chat-account-email").text(view.email),
                     html::p().cls("chat-account-org").text(view.org_name));
}

Node conversation_block(const std::optional<std::string>& conversation_id) {
  auto block = html::section().cls("chat-conversation").attr("aria-label", "Conversation");
  if (!conversation_id) {
    return block.child(html::p().cls("chat-conversation-none").text("No conversation open"));
  }
  return block.child(html::p().cls("chat-eyebrow").text("Conversation"),
                     html::code().cls("chat-conversation-id").text(*conversation_id));
}

} // namespace

Node ChatShell::render() const {
  auto session = auth::use_session();
  auto shell_data = framework::use_context<auth::ShellData>();
  const auto& texts = ui::i18n::use_chat_texts();
  return framework::fragment(
      framework::head::stylesheet("styling/chat.css"),
      html::div()
          .cls("chat-page")
          .child(top_bar(session, texts),
                 html::main()
                     .cls("chat-main")
                     .child(html::div()
                                .cls("chat-card")
                                .child(account_block(shell_data.account.get(), texts),
                                       conversation_block(conversation_id)))));
}

} // namespace ui::chat::shell
