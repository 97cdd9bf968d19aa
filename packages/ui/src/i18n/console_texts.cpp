/*
 * Gives index-based access to the console's texts and picks each language's table. A constexpr
 * array of pointers to members lists every string_view field of ConsoleTexts in declaration order,
 * so `at` can read field N from any language's table. Two static_asserts tie that array to the
 * struct: its size must equal `count` string_views, and no field may be listed twice. A second
 * array maps each language's index to that language's table, and `console_texts` reads from it.
 */
#include "ui/i18n/console_texts.hpp"

#include "i18n/tables/tables.hpp"

namespace ui::i18n {

namespace {

// Every field in declaration order: entry N of the table is the field at position N.
constexpr std::array<std::string_view ConsoleTexts::*, ConsoleTexts::count> fields = {
    &ConsoleTexts::missing_oauth_response,
    &ConsoleTexts::sign_in_failed,
    &ConsoleTexts::back_to_sign_in,
    &ConsoleTexts::signing_you_in,
    &ConsoleTexts::completing_google_sign_in,
    &ConsoleTexts::verifying,
    &ConsoleTexts::email_verified,
    &ConsoleTexts::email_verified_detail,
    &ConsoleTexts::verified_go_to_console,
    &ConsoleTexts::link_invalid,
    &ConsoleTexts::link_invalid_detail,
    &ConsoleTexts::back_to_console,
    &ConsoleTexts::loading_invite,
    &ConsoleTexts::accept_invite,
    &ConsoleTexts::invite_detail,
    &ConsoleTexts::invite_email,
    &ConsoleTexts::invite_invalid,
    &ConsoleTexts::invite_invalid_detail,
    &ConsoleTexts::invite_back_to_sign_in,
    &ConsoleTexts::activate_account,
    &ConsoleTexts::activating,
    &ConsoleTexts::account_activated,
    &ConsoleTexts::account_activated_detail,
    &ConsoleTexts::activated_go_to_console,
    &ConsoleTexts::create_title,
    &ConsoleTexts::sign_in_title,
    &ConsoleTexts::create_subtitle,
    &ConsoleTexts::sign_in_subtitle,
    &ConsoleTexts::passwords_mismatch,
    &ConsoleTexts::work_email,
    &ConsoleTexts::email_placeholder,
    &ConsoleTexts::email_invalid,
    &ConsoleTexts::password,
    &ConsoleTexts::strength_none,
    &ConsoleTexts::strength_weak,
    &ConsoleTexts::strength_fair,
    &ConsoleTexts::strength_good,
    &ConsoleTexts::strength_strong,
    &ConsoleTexts::confirm_password,
    &ConsoleTexts::new_password_placeholder,
    &ConsoleTexts::password_placeholder,
    &ConsoleTexts::confirm_password_placeholder,
    &ConsoleTexts::show_password,
    &ConsoleTexts::hide_password,
    &ConsoleTexts::provisioning,
    &ConsoleTexts::signing_in,
    &ConsoleTexts::create_gateway,
    &ConsoleTexts::sign_in,
    &ConsoleTexts::or_separator,
    &ConsoleTexts::continue_with_google,
    &ConsoleTexts::google_start_failed,
    &ConsoleTexts::browser_sign_in,
    &ConsoleTexts::browser_sign_in_hint,
    &ConsoleTexts::two_factor_use_browser,
    &ConsoleTexts::desktop_signing_in,
    &ConsoleTexts::desktop_signing_in_detail,
    &ConsoleTexts::sign_up_note,
    &ConsoleTexts::have_account,
    &ConsoleTexts::switch_to_sign_in,
    &ConsoleTexts::new_to_trelm,
    &ConsoleTexts::switch_to_create,
    &ConsoleTexts::passkey_title,
    &ConsoleTexts::passkey_detail,
    &ConsoleTexts::passkey_waiting,
    &ConsoleTexts::use_recovery_code,
    &ConsoleTexts::recovery_code,
    &ConsoleTexts::recovery_code_placeholder,
    &ConsoleTexts::sign_in_with_code,
    &ConsoleTexts::back_to_passkey,
    &ConsoleTexts::recovery_codes_left,
    &ConsoleTexts::sign_in_incomplete,
    &ConsoleTexts::claim,
    &ConsoleTexts::claim_emphasis,
    &ConsoleTexts::trace_title,
    &ConsoleTexts::stage_pseudonymize,
    &ConsoleTexts::stage_pseudonymize_detail,
    &ConsoleTexts::stage_pseudonymize_after_token,
    &ConsoleTexts::stage_route,
    &ConsoleTexts::stage_route_detail,
    &ConsoleTexts::stage_restore,
    &ConsoleTexts::stage_restore_detail,
    &ConsoleTexts::point_drop_in,
    &ConsoleTexts::point_pseudonymization,
    &ConsoleTexts::point_gdpr,
    &ConsoleTexts::point_audit,
};

// With no padding and no other members, a table of distinct fields of the right count is a
// one-to-one map from index to field.
static_assert(sizeof(ConsoleTexts) == ConsoleTexts::count * sizeof(std::string_view));
// The size check rules out padding and extra members, so the array lists exactly `count` fields.
// Any repeated entry would then crowd out some other field, and the pairwise comparison turns that
// mistake into a compile error.
static_assert(detail::all_distinct(fields));

} // namespace

// The addresses of the extern tables are constant expressions, so constinit fills this array at
// compile time and code in other translation units never sees it empty. Entry i must be the
// language whose index is i: en, fr, de, es, it, pl, nl, the same order as the codes in lang.cpp.
constinit const std::array<const ConsoleTexts*, Lang::count> console_texts_by_lang = {
    &detail::console_texts_en, &detail::console_texts_fr, &detail::console_texts_de,
    &detail::console_texts_es, &detail::console_texts_it, &detail::console_texts_pl,
    &detail::console_texts_nl};

std::string_view ConsoleTexts::at(std::size_t index) const {
  // An index past the last field gives an empty view rather than reading outside the table. For
  // example, at(0) is missing_oauth_response and at(count) is empty.
  return index < fields.size() ? this->*fields[index] : std::string_view{};
}

const ConsoleTexts& console_texts(Lang lang) {
  // Has no bounds check of its own; it relies on the array above having one entry per language, in
  // Lang's order.
  return *console_texts_by_lang[lang.index()];
}

} // namespace ui::i18n
