#pragma once
// Fixed pieces of the sign-in screen, apart from the form's logic.

#include "framework/dom/node.hpp"
#include "ui/i18n/console_texts.hpp"

#include <optional>
#include <string>

namespace ui::console::auth {

// The brand block above every step: the mark, "Trelm" and the "EU" badge.
framework::Node auth_brand();

// The panel beside the credentials form that presents the service.
framework::Node auth_side_panel(const i18n::ConsoleTexts& texts);

// The alert above a step's form with the error text; nothing without one.
framework::Node error_notice(const std::optional<std::string>& error);

// The eye of the password field: open, or crossed out while the password is shown.
framework::Node password_eye_icon(bool crossed_out);

} // namespace ui::console::auth
