/*
 * Renders the chat shell's small panels: a backdrop that sets its `open` signal false when
 * clicked, a collapsible knowledge panel that lists documents, the billing banner, and the
 * language footer. The knowledge panel keeps its own expanded flag in a hook. The footer builds
 * its language options once and writes the chosen code back into the shared language context.
 */
#include "ui/chat/shell/panels.hpp"

#include "framework/framework.hpp"
#include "ui/console/console_link.hpp"
#include "ui/i18n/hooks.hpp"

#include <string_view>

namespace ui::chat::shell {
namespace {

using framework::Node;
namespace html = framework::html;
namespace select = console::search_select;

// Each language by its own name, in the order of `Lang`.
constexpr std::string_view kNativeNames[i18n::Lang::count] = {
    "English", "Français", "Deutsch", "Español", "Italiano", "Polski", "Nederlands"};

} // namespace

// The `open` class is present only while the signal is true; the click handler captures the signal
// itself, not the value it had at render.
Node ChatMobileBackdrop::render() const {
  return html::div()
      .cls(open.get() ? "chat-backdrop open" : "chat-backdrop")
      .on_click([open = open] { open.set(false); });
}

Node KnowledgePanel::render() const {
  const auto& texts = i18n::use_chat_texts();
  // The hook is called before the early return, so it keeps its slot whether the panel is
  // collapsed or expanded.
  auto expanded = framework::use_signal(false);
  const bool is_expanded = expanded.get();
  auto panel =
      html::div()
          .cls("chat-knowledge")
          .child(
              html::button()
                  .cls("chat-knowledge-toggle")
                  .attr("type", "button")
                  .attr("aria-expanded", is_expanded ? "true" : "false")
                  .on_click([expanded] { expanded.update([](bool& open) { open = !open; }); })
                  .child(Node(std::string(texts.knowledge)),
                         html::span().cls("chat-knowledge-n").text(std::to_string(docs.size()))));
  // When collapsed, only the toggle and its document count render; the body and its rows are built
  // only when expanded.
  if (!is_expanded) {
    return panel;
  }
  auto body = html::div().cls("chat-knowledge-body");
  if (docs.empty()) {
    body.child(html::p().cls("chat-knowledge-empty").text(std::string(texts.no_documents)));
  }
  // Rows are keyed by document id rather than by position.
  for (const auto& doc : docs) {
    body.child(html::div()
                   .key(doc.id)
                   .cls("chat-knowledge-row")
                   .child(html::span().cls("chat-knowledge-name").text(doc.name),
                          html::span().cls("chat-knowledge-status").text(doc.status)));
  }
  return panel.child(body);
}

Node ChatEntitlementBanner::render() const {
  const auto& texts = i18n::use_chat_texts();
  return html::div()
      .cls("chat-banner")
      .attr("role", "alert")
      .child(html::span().text(std::string(texts.billing_paused)),
             console::ConsoleLink{.href = "/console/billing",
                                  .cls = "chat-banner-link",
                                  .children = Node(std::string(texts.manage_billing))});
}

Node ChatLangFooter::render() const {
  const auto& texts = i18n::use_chat_texts();
  const auto lang = framework::use_context<i18n::LangSignal>();
  auto choose = framework::use_callback<void(std::string)>(
      [lang](const std::string& code) { i18n::set_lang_from_code(lang, code); });
  // Static, so it is built on the first render and then reused by every later render and every
  // footer instance.
  static const auto options = language_options({i18n::all_langs.begin(), i18n::all_langs.end()});
  return html::div()
      .cls("chat-lang")
      .child(select::SearchSelect{.value = std::string(lang.get().code()),
                                  .options = options,
                                  .onchange = choose,
                                  .aria_label = std::string(texts.language)});
}

// Each option's value is the language code and its label is the language's own name, looked up by
// index, so `kNativeNames` must follow `Lang`'s order.
std::vector<select::SelectOption> language_options(const std::vector<i18n::Lang>& langs) {
  std::vector<select::SelectOption> options;
  options.reserve(langs.size());
  for (const i18n::Lang lang : langs) {
    options.push_back(select::SelectOption::make(lang.code(), kNativeNames[lang.index()]));
  }
  return options;
}

} // namespace ui::chat::shell
