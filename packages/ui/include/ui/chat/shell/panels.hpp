#pragma once
// The small parts of the chat page's sidebar: the drawer's backdrop, the knowledge panel, the
// billing banner and the language footer.
//
// UI thread only (language_options is pure).

#include "api/records.hpp"
#include "framework/dom/node.hpp"
#include "framework/reactive/signal.hpp"
#include "ui/console/search_select.hpp"
#include "ui/i18n/lang.hpp"

#include <vector>

namespace ui::chat::shell {

// Behind the sidebar drawer below the wide layout; a click closes the drawer.
struct ChatMobileBackdrop {
  framework::Signal<bool> open;

  bool operator==(const ChatMobileBackdrop&) const = default;
  framework::Node render() const;
};

// The organisation's knowledge documents: a toggle with their count, and their names and
// statuses while expanded (collapsed each time it is built).
struct KnowledgePanel {
  std::vector<api::ChatDocView> docs;

  bool operator==(const KnowledgePanel&) const = default;
  framework::Node render() const;
};

// Usage is paused until billing is active, with a link to the console's billing page.
struct ChatEntitlementBanner {
  bool operator==(const ChatEntitlementBanner&) const = default;
  framework::Node render() const;
};

// The language selector; writes the language context, which it requires.
struct ChatLangFooter {
  bool operator==(const ChatLangFooter&) const = default;
  framework::Node render() const;
};

// One option per language, in the given order: the code as value, the native name as label.
std::vector<console::search_select::SelectOption>
language_options(const std::vector<i18n::Lang>& langs);

} // namespace ui::chat::shell
