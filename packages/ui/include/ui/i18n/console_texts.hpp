#pragma once
// The sign-in screens' text table.

#include "ui/i18n/lang.hpp"

#include <array>
#include <cstddef>
#include <string_view>

namespace ui::i18n {

// The texts of the sign-in screens, one instance per language, all with the same entries in the
// same order. Entries may hold the placeholders "{org}" and "{n}", which the screen that shows
// them fills in; entries that end in a blank are followed by another element. The English text
// of each entry stands beside its field.
struct ConsoleTexts {
  // 0: "Missing OAuth response."
  std::string_view missing_oauth_response;
  // 1: "Sign-in failed"
  std::string_view sign_in_failed;
  // 2: "Back to sign in"
  std::string_view back_to_sign_in;
  // 3: "Signing you in…"
  std::string_view signing_you_in;
  // 4: "Completing Google sign-in."
  std::string_view completing_google_sign_in;
  // 5: "Verifying…"
  std::string_view verifying;
  // 6: "Email verified"
  std::string_view email_verified;
  // 7: "Your email is confirmed. You can now mint production keys."
  std::string_view email_verified_detail;
  // 8: "Go to the console"
  std::string_view verified_go_to_console;
  // 9: "Link invalid or expired"
  std::string_view link_invalid;
  // 10: "Request a fresh verification link from the banner in the console."
  std::string_view link_invalid_detail;
  // 11: "Back to the console"
  std::string_view back_to_console;
  // 12: "Loading invite…"
  std::string_view loading_invite;
  // 13: "Accept your invite"
  std::string_view accept_invite;
  // 14: "You've been invited to join {org} on Trelm. Choose a password to activate your account."
  std::string_view invite_detail;
  // 15: "Email"
  std::string_view invite_email;
  // 16: "Invite invalid or expired"
  std::string_view invite_invalid;
  // 17: "Ask your organisation admin to send a fresh invite."
  std::string_view invite_invalid_detail;
  // 18: "Back to sign in"
  std::string_view invite_back_to_sign_in;
  // 19: "Activate account"
  std::string_view activate_account;
  // 20: "Activating…"
  std::string_view activating;
  // 21: "Account activated"
  std::string_view account_activated;
  // 22: "You're signed in. Finish onboarding if prompted, then explore the console."
  std::string_view account_activated_detail;
  // 23: "Go to the console"
  std::string_view activated_go_to_console;
  // 24: "Open your own gateway."
  std::string_view create_title;
  // 25: "Back to the control room."
  std::string_view sign_in_title;
  // 26: "One account provisions an isolated organisation: its own keys, residency policy and sealed
  // audit ledger. Frontier models ready out of the box, every prompt processed inside the EU."
  std::string_view create_subtitle;
  // 27: "Sign in to your organisation's gateway."
  std::string_view sign_in_subtitle;
  // 28: "Passwords don't match."
  std::string_view passwords_mismatch;
  // 29: "Work email"
  std::string_view work_email;
  // 30: "you@company.eu"
  std::string_view email_placeholder;
  // 31: "Enter a valid email address."
  std::string_view email_invalid;
  // 32: "Password"
  std::string_view password;
  // 33: ""
  std::string_view strength_none;
  // 34: "weak"
  std::string_view strength_weak;
  // 35: "fair"
  std::string_view strength_fair;
  // 36: "good"
  std::string_view strength_good;
  // 37: "strong"
  std::string_view strength_strong;
  // 38: "Confirm password"
  std::string_view confirm_password;
  // 39: "At least 8 characters"
  std::string_view new_password_placeholder;
  // 40: "Your password"
  std::string_view password_placeholder;
  // 41: "Re-enter your password"
  std::string_view confirm_password_placeholder;
  // 42: "Show password"
  std::string_view show_password;
  // 43: "Hide password"
  std::string_view hide_password;
  // 44: "Provisioning your gateway…"
  std::string_view provisioning;
  // 45: "Signing in…"
  std::string_view signing_in;
  // 46: "Create my gateway"
  std::string_view create_gateway;
  // 47: "Sign in"
  std::string_view sign_in;
  // 48: "or"
  std::string_view or_separator;
  // 49: "Continue with Google"
  std::string_view continue_with_google;
  // 50: "Could not start Google sign-in."
  std::string_view google_start_failed;
  // 51: "Sign in with your browser"
  std::string_view browser_sign_in;
  // 52: "Google, passkeys and two-factor all work in your browser, then you return here."
  std::string_view browser_sign_in_hint;
  // 53: "This account uses two-factor sign-in. Use \"Sign in with your browser\" above to continue
  // on desktop."
  std::string_view two_factor_use_browser;
  // 54: "Signing you in"
  std::string_view desktop_signing_in;
  // 55: "Completing sign-in for the Trelm Chat desktop app. You can return to the app once this
  // finishes."
  std::string_view desktop_signing_in_detail;
  // 56: "No card required. Your org starts on the managed EU catalog; connect your own provider
  // keys any time."
  std::string_view sign_up_note;
  // 57: "Already have an account? "
  std::string_view have_account;
  // 58: "Sign in"
  std::string_view switch_to_sign_in;
  // 59: "New to Trelm? "
  std::string_view new_to_trelm;
  // 60: "Create an account"
  std::string_view switch_to_create;
  // 61: "Confirm with your passkey"
  std::string_view passkey_title;
  // 62: "Your password was accepted. Complete sign-in with your passkey."
  std::string_view passkey_detail;
  // 63: "Waiting for your authenticator…"
  std::string_view passkey_waiting;
  // 64: "Use a recovery code instead"
  std::string_view use_recovery_code;
  // 65: "Recovery code"
  std::string_view recovery_code;
  // 66: "xxxx-xxxx"
  std::string_view recovery_code_placeholder;
  // 67: "Sign in with code"
  std::string_view sign_in_with_code;
  // 68: "Back to passkey"
  std::string_view back_to_passkey;
  // 69: "{n} recovery codes left"
  std::string_view recovery_codes_left;
  // 70: "Sign-in could not be completed"
  std::string_view sign_in_incomplete;
  // 71: "Any model. Provably compliant. "
  std::string_view claim;
  // 72: "Nothing personal ever leaks."
  std::string_view claim_emphasis;
  // 73: "gate trace · live"
  std::string_view trace_title;
  // 74: "Pseudonymize"
  std::string_view stage_pseudonymize;
  // 75: "scan PII · swap every name & secret for "
  std::string_view stage_pseudonymize_detail;
  // 76: ""
  std::string_view stage_pseudonymize_after_token;
  // 77: "Route by policy"
  std::string_view stage_route;
  // 78: "jurisdiction, fallback chain, budget check"
  std::string_view stage_route_detail;
  // 79: "Restore & seal"
  std::string_view stage_restore;
  // 80: "real values restored on egress · hash-chained ledger"
  std::string_view stage_restore_detail;
  // 81: "Drop-in: change one base_url"
  std::string_view point_drop_in;
  // 82: "Reversible pseudonymization: nothing personal ever leaves"
  std::string_view point_pseudonymization;
  // 83: "GDPR-compliant, EU-sovereign by default"
  std::string_view point_gdpr;
  // 84: "Tamper-evident audit on every call"
  std::string_view point_audit;

  static constexpr std::size_t count = 85;

  // Entry `index`, counted from 0 in field order; empty when `index` is not below `count`.
  std::string_view at(std::size_t index) const;

  bool operator==(const ConsoleTexts&) const = default;
};

// The instances of the seven languages, in the order of `Lang`.
extern const std::array<const ConsoleTexts*, Lang::count> console_texts_by_lang;

// The instance of `lang`.
const ConsoleTexts& console_texts(Lang lang);

} // namespace ui::i18n
