/*
 * Checks the translation tables. It compares every English entry by field and checks that lookup
 * by language returns the per-language reference instances. It checks that each language keeps
 * English's shape, that braces appear only in the two placeholder entries, and a few fixed
 * translations and French spacing. Tables are read both by named field, through member pointers,
 * and by index through at(i) up to Table::count.
 */
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "ui/i18n/chat_texts.hpp"
#include "ui/i18n/console_texts.hpp"
#include "ui/i18n/search_select_texts.hpp"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ui::i18n {
namespace {

// An entry of a table, by its field.
template <class Table> struct Entry {
  // Pointer to one string_view member, applied with .* to any table of that type.
  std::string_view Table::*field;
  // The exact English text expected for that field.
  std::string_view text;
};

// The English texts.
// clang-format off
const Entry<ChatTexts> english_chat[] = {
    {&ChatTexts::conversations, "Conversations"},
    {&ChatTexts::new_conversation, "New"},
    {&ChatTexts::no_conversations, "No conversations yet."},
    {&ChatTexts::start_conversation, "Start a conversation"},
    {&ChatTexts::start_hint, "Pick a model and send a message to begin."},
    {&ChatTexts::model, "Model"},
    {&ChatTexts::loading_messages, "Loading messages…"},
    {&ChatTexts::failed_to_load, "Failed to load:"},
    {&ChatTexts::you, "You"},
    {&ChatTexts::assistant, "Assistant"},
    {&ChatTexts::sealed, "Sealed"},
    {&ChatTexts::seal_link_title, "View this turn's seal in the audit log"},
    {&ChatTexts::gate_in_region, "in-region"},
    {&ChatTexts::gate_fallback, "fallback"},
    {&ChatTexts::gate_blocked, "blocked"},
    {&ChatTexts::dlp_tokenized, "Tokenized"},
    {&ChatTexts::dlp_masked, "Masked"},
    {&ChatTexts::dlp_blocked, "Blocked"},
    {&ChatTexts::dlp_flagged, "Flagged"},
    {&ChatTexts::kind_person_name, "Person name"},
    {&ChatTexts::kind_email, "Email"},
    {&ChatTexts::tool, "Tool"},
    {&ChatTexts::tool_ok, "ok"},
    {&ChatTexts::tool_failed, "failed"},
    {&ChatTexts::sub_agent, "Sub-agent"},
    {&ChatTexts::sub_agent_running, "running"},
    {&ChatTexts::sub_agent_done, "done"},
    {&ChatTexts::sub_agent_failed, "failed"},
    {&ChatTexts::streaming, "Streaming"},
    {&ChatTexts::message_placeholder, "Message"},
    {&ChatTexts::send, "Send"},
    {&ChatTexts::sending, "Sending…"},
    {&ChatTexts::read_only_notice, "You have read-only access to this conversation."},
    {&ChatTexts::composer_keys_hint, "⏎ send · ⇧⏎ new line"},
    {&ChatTexts::composer_policy_hint, "runs through your live policy · sealed to the audit chain"},
    {&ChatTexts::awaiting_gate, "Awaiting gate:"},
    {&ChatTexts::approval_needed, "This command needs your approval before it runs."},
    {&ChatTexts::approve, "Approve"},
    {&ChatTexts::deny, "Deny"},
    {&ChatTexts::approved, "Approved"},
    {&ChatTexts::denied, "Denied"},
    {&ChatTexts::runner, "Runner"},
    {&ChatTexts::runner_online, "Online"},
    {&ChatTexts::runner_offline, "Offline"},
    {&ChatTexts::no_runner, "No runner connected"},
    {&ChatTexts::connect_runner, "Connect a runner"},
    {&ChatTexts::runner_name, "Runner name"},
    {&ChatTexts::create, "Create"},
    {&ChatTexts::creating, "Creating…"},
    {&ChatTexts::install_token, "Runner install token"},
    {&ChatTexts::install_token_notice, "Copy this token now. It is shown once."},
    {&ChatTexts::copy, "Copy"},
    {&ChatTexts::copied, "Copied"},
    {&ChatTexts::done, "Done"},
    {&ChatTexts::cancel, "Cancel"},
    {&ChatTexts::run_on_machine, "Run this on your machine:"},
    {&ChatTexts::desktop_app_hint, "Or use the Trelm Chat desktop app, which bundles the runner automatically."},
    {&ChatTexts::signed_in, "Signed in"},
    {&ChatTexts::sign_out, "Sign out"},
    {&ChatTexts::desktop_app, "Desktop app"},
    {&ChatTexts::console, "Console"},
    {&ChatTexts::search_models, "Search models…"},
    {&ChatTexts::all_providers, "All"},
    {&ChatTexts::no_models_match, "No models match."},
    {&ChatTexts::policy_eligible, "Eligible under your policy"},
    {&ChatTexts::residency_blocked, "Blocked by residency policy"},
    {&ChatTexts::cap_reasoning, "Reasoning"},
    {&ChatTexts::cap_vision, "Vision"},
    {&ChatTexts::cap_tools, "Tools"},
    {&ChatTexts::price_in, "In"},
    {&ChatTexts::price_out, "Out"},
    {&ChatTexts::search_conversations, "Search conversations…"},
    {&ChatTexts::today, "Today"},
    {&ChatTexts::yesterday, "Yesterday"},
    {&ChatTexts::older, "Older"},
    {&ChatTexts::mode_quick, "Quick"},
    {&ChatTexts::mode_agent, "Agent"},
    {&ChatTexts::mode_knowledge, "Knowledge"},
    {&ChatTexts::rename, "Rename"},
    {&ChatTexts::save, "Save"},
    {&ChatTexts::policies, "Policies"},
    {&ChatTexts::more_actions, "More actions"},
    {&ChatTexts::make_private, "Make private"},
    {&ChatTexts::delete_conversation, "Delete conversation"},
    {&ChatTexts::delete_confirm, "Delete this conversation?"},
    {&ChatTexts::clear_messages, "Clear messages"},
    {&ChatTexts::clear_confirm, "Clear all messages?"},
    {&ChatTexts::messages_cleared, "Message content cleared."},
    {&ChatTexts::clear_failed, "Could not clear messages."},
    {&ChatTexts::conversation_title, "Conversation title"},
    {&ChatTexts::knowledge, "Knowledge"},
    {&ChatTexts::no_documents, "No documents uploaded yet."},
    {&ChatTexts::billing_paused, "Usage is paused until billing is active."},
    {&ChatTexts::manage_billing, "Manage billing"},
    {&ChatTexts::open_menu, "Open menu"},
    {&ChatTexts::language, "Language"},
    {&ChatTexts::history_not_arrived, "the earlier messages did not arrive in time."},
};

// The console's English texts. The empty entries here, strength_none and
// stage_pseudonymize_after_token, are the ones the shape rules below require to be empty.
const Entry<ConsoleTexts> english_console[] = {
    {&ConsoleTexts::missing_oauth_response, "Missing OAuth response."},
    {&ConsoleTexts::sign_in_failed, "Sign-in failed"},
    {&ConsoleTexts::back_to_sign_in, "Back to sign in"},
    {&ConsoleTexts::signing_you_in, "Signing you in…"},
    {&ConsoleTexts::completing_google_sign_in, "Completing Google sign-in."},
    {&ConsoleTexts::verifying, "Verifying…"},
    {&ConsoleTexts::email_verified, "Email verified"},
    {&ConsoleTexts::email_verified_detail, "Your email is confirmed. You can now mint production keys."},
    {&ConsoleTexts::verified_go_to_console, "Go to the console"},
    {&ConsoleTexts::link_invalid, "Link invalid or expired"},
    {&ConsoleTexts::link_invalid_detail, "Request a fresh verification link from the banner in the console."},
    {&ConsoleTexts::back_to_console, "Back to the console"},
    {&ConsoleTexts::loading_invite, "Loading invite…"},
    {&ConsoleTexts::accept_invite, "Accept your invite"},
    {&ConsoleTexts::invite_detail, "You've been invited to join {org} on Trelm. Choose a password to activate your account."},
    {&ConsoleTexts::invite_email, "Email"},
    {&ConsoleTexts::invite_invalid, "Invite invalid or expired"},
    {&ConsoleTexts::invite_invalid_detail, "Ask your organisation admin to send a fresh invite."},
    {&ConsoleTexts::invite_back_to_sign_in, "Back to sign in"},
    {&ConsoleTexts::activate_account, "Activate account"},
    {&ConsoleTexts::activating, "Activating…"},
    {&ConsoleTexts::account_activated, "Account activated"},
    {&ConsoleTexts::account_activated_detail, "You're signed in. Finish onboarding if prompted, then explore the console."},
    {&ConsoleTexts::activated_go_to_console, "Go to the console"},
    {&ConsoleTexts::create_title, "Open your own gateway."},
    {&ConsoleTexts::sign_in_title, "Back to the control room."},
    {&ConsoleTexts::create_subtitle, "One account provisions an isolated organisation: its own keys, residency policy and sealed audit ledger. Frontier models ready out of the box, every prompt processed inside the EU."},
    {&ConsoleTexts::sign_in_subtitle, "Sign in to your organisation's gateway."},
    {&ConsoleTexts::passwords_mismatch, "Passwords don't match."},
    {&ConsoleTexts::work_email, "Work email"},
    {&ConsoleTexts::email_placeholder, "you@company.eu"},
    {&ConsoleTexts::email_invalid, "Enter a valid email address."},
    {&ConsoleTexts::password, "Password"},
    {&ConsoleTexts::strength_none, ""},
    {&ConsoleTexts::strength_weak, "weak"},
    {&ConsoleTexts::strength_fair, "fair"},
    {&ConsoleTexts::strength_good, "good"},
    {&ConsoleTexts::strength_strong, "strong"},
    {&ConsoleTexts::confirm_password, "Confirm password"},
    {&ConsoleTexts::new_password_placeholder, "At least 8 characters"},
    {&ConsoleTexts::password_placeholder, "Your password"},
    {&ConsoleTexts::confirm_password_placeholder, "Re-enter your password"},
    {&ConsoleTexts::show_password, "Show password"},
    {&ConsoleTexts::hide_password, "Hide password"},
    {&ConsoleTexts::provisioning, "Provisioning your gateway…"},
    {&ConsoleTexts::signing_in, "Signing in…"},
    {&ConsoleTexts::create_gateway, "Create my gateway"},
    {&ConsoleTexts::sign_in, "Sign in"},
    {&ConsoleTexts::or_separator, "or"},
    {&ConsoleTexts::continue_with_google, "Continue with Google"},
    {&ConsoleTexts::google_start_failed, "Could not start Google sign-in."},
    {&ConsoleTexts::browser_sign_in, "Sign in with your browser"},
    {&ConsoleTexts::browser_sign_in_hint, "Google, passkeys and two-factor all work in your browser, then you return here."},
    {&ConsoleTexts::two_factor_use_browser, "This account uses two-factor sign-in. Use \"Sign in with your browser\" above to continue on desktop."},
    {&ConsoleTexts::desktop_signing_in, "Signing you in"},
    {&ConsoleTexts::desktop_signing_in_detail, "Completing sign-in for the Trelm Chat desktop app. You can return to the app once this finishes."},
    {&ConsoleTexts::sign_up_note, "No card required. Your org starts on the managed EU catalog; connect your own provider keys any time."},
    {&ConsoleTexts::have_account, "Already have an account? "},
    {&ConsoleTexts::switch_to_sign_in, "Sign in"},
    {&ConsoleTexts::new_to_trelm, "New to Trelm? "},
    {&ConsoleTexts::switch_to_create, "Create an account"},
    {&ConsoleTexts::passkey_title, "Confirm with your passkey"},
    {&ConsoleTexts::passkey_detail, "Your password was accepted. Complete sign-in with your passkey."},
    {&ConsoleTexts::passkey_waiting, "Waiting for your authenticator…"},
    {&ConsoleTexts::use_recovery_code, "Use a recovery code instead"},
    {&ConsoleTexts::recovery_code, "Recovery code"},
    {&ConsoleTexts::recovery_code_placeholder, "xxxx-xxxx"},
    {&ConsoleTexts::sign_in_with_code, "Sign in with code"},
    {&ConsoleTexts::back_to_passkey, "Back to passkey"},
    {&ConsoleTexts::recovery_codes_left, "{n} recovery codes left"},
    {&ConsoleTexts::sign_in_incomplete, "Sign-in could not be completed"},
    {&ConsoleTexts::claim, "Any model. Provably compliant. "},
    {&ConsoleTexts::claim_emphasis, "Nothing personal ever leaks."},
    {&ConsoleTexts::trace_title, "gate trace · live"},
    {&ConsoleTexts::stage_pseudonymize, "Pseudonymize"},
    {&ConsoleTexts::stage_pseudonymize_detail, "scan PII · swap every name & secret for "},
    {&ConsoleTexts::stage_pseudonymize_after_token, ""},
    {&ConsoleTexts::stage_route, "Route by policy"},
    {&ConsoleTexts::stage_route_detail, "jurisdiction, fallback chain, budget check"},
    {&ConsoleTexts::stage_restore, "Restore & seal"},
    {&ConsoleTexts::stage_restore_detail, "real values restored on egress · hash-chained ledger"},
    {&ConsoleTexts::point_drop_in, "Drop-in: change one base_url"},
    {&ConsoleTexts::point_pseudonymization, "Reversible pseudonymization: nothing personal ever leaves"},
    {&ConsoleTexts::point_gdpr, "GDPR-compliant, EU-sovereign by default"},
    {&ConsoleTexts::point_audit, "Tamper-evident audit on every call"},
};
// clang-format on

TEST(TextTables, EnglishTextsByField) {
  // Each row applies its member pointer to the English table. A field left out of this list is not
  // checked here, though the shape test still reaches it by index.
  for (const auto& [field, text] : english_chat) {
    EXPECT_EQ(chat_texts(Lang::En).*field, text);
  }
  for (const auto& [field, text] : english_console) {
    EXPECT_EQ(console_texts(Lang::En).*field, text);
  }
}

// The reference arrays are indexed by Lang::index(), so they must stay in the declared language
// order.
TEST(TextTables, LookupByLanguageUsesTheReferenceTables) {
  std::set<const void*> chat_instances;
  std::set<const void*> console_instances;
  for (const Lang lang : all_langs) {
    // Each lookup must return, by address, the very object stored in the by-language array at the
    // language's index.
    EXPECT_EQ(&chat_texts(lang), chat_texts_by_lang[lang.index()]);
    EXPECT_EQ(&console_texts(lang), console_texts_by_lang[lang.index()]);
    // Collecting addresses shows that no two languages share one table instance, because the set
    // size must equal Lang::count.
    chat_instances.insert(&chat_texts(lang));
    console_instances.insert(&console_texts(lang));
  }
  EXPECT_EQ(chat_instances.size(), Lang::count);
  EXPECT_EQ(console_instances.size(), Lang::count);
  // Spot checks that non-English lookups do not return the English texts.
  EXPECT_EQ(chat_texts(Lang::Fr).send, "Envoyer");
  EXPECT_EQ(console_texts(Lang::De).sign_in, "Anmelden");
  // Reading one past the last entry yields an empty text instead of failing.
  EXPECT_EQ(chat_texts(Lang::En).at(ChatTexts::count), "");
  EXPECT_EQ(console_texts(Lang::En).at(ConsoleTexts::count), "");
}

// The shape every language must share with English: the entries that are the same everywhere,
// the empty ones, the ones that end in a blank and those that name the product.
template <class Table> struct TableRules {
  // Fields whose text must equal English in every language.
  std::vector<std::string_view Table::*> same_everywhere;
  // Fields that must be empty; expect_shape also requires that no other entry is empty.
  std::vector<std::string_view Table::*> empty;
  // Fields that must end in exactly one plain blank, and the only ones allowed to.
  std::vector<std::string_view Table::*> trailing_blank;
  // Fields that must contain the product word searched for in expect_shape.
  std::vector<std::string_view Table::*> with_product_word;
};

// Checks one table against English under the given rules. label prefixes every failure so the
// language and table are named.
template <class Table>
void expect_shape(const Table& table, const Table& english, const TableRules<Table>& rules,
                  const std::string& label) {
  // Counted over all entries, then compared with the rule lists after the loop.
  std::size_t empties = 0;
  std::size_t trailing_blanks = 0;
  // Walks every entry by index, including any that the English lists above leave out.
  for (std::size_t i = 0; i < Table::count; ++i) {
    const std::string_view text = table.at(i);
    // The failure tag carries the index and the text itself, because the loop has no field names.
    const std::string where = label + " entry " + std::to_string(i) + " " + std::string(text);
    EXPECT_TRUE(base::utf8::is_valid(text)) << where;
    // Empty entries are only counted; the blank checks below would pass trivially for them.
    if (text.empty()) {
      ++empties;
      continue;
    }
    // No leading white space: trimming the start must change nothing.
    EXPECT_EQ(base::text::trim_start(text), text) << where;
    const bool blank_end = text.ends_with(' ');
    trailing_blanks += blank_end ? 1 : 0;
    // Trimming the end may remove only the one counted space. A second trailing blank fails, as
    // does any other trailing character that trim_end removes.
    EXPECT_EQ(base::text::trim_end(text).size(), text.size() - (blank_end ? 1 : 0)) << where;
  }
  // Only the named entries are empty or end in a blank.
  EXPECT_EQ(empties, rules.empty.size()) << label;
  // Matching counts, together with the per-field checks below, mean that exactly the named
  // entries, and no others, are empty or end in a blank. A field named twice would throw the count
  // off.
  EXPECT_EQ(trailing_blanks, rules.trailing_blank.size()) << label;
  for (const auto field : rules.empty) {
    EXPECT_EQ(table.*field, "") << label;
  }
  for (const auto field : rules.trailing_blank) {
    EXPECT_TRUE((table.*field).ends_with(' ')) << label << " " << table.*field;
  }
  // Compared by content against English, so for English itself this holds trivially.
  for (const auto field : rules.same_everywhere) {
    EXPECT_EQ(table.*field, english.*field) << label;
  }
  for (const auto field : rules.with_product_word) {
    // find is case-sensitive, so the word must keep its exact spelling and capital.
    EXPECT_NE((table.*field).find("Trelm"), std::string_view::npos) << label << " " << table.*field;
  }
}

TEST(TextTables, EveryLanguageKeepsTheSharedShape) {
  // Chat entries may never be empty or end in a blank. The listed hints and labels stay identical
  // to English in every language.
  const TableRules<ChatTexts> chat_rules{
      .same_everywhere = {&ChatTexts::tool_ok, &ChatTexts::composer_keys_hint,
                          &ChatTexts::composer_policy_hint, &ChatTexts::runner,
                          &ChatTexts::console},
      .empty = {},
      .trailing_blank = {},
      .with_product_word = {&ChatTexts::desktop_app_hint},
  };
  // strength_none and stage_pseudonymize_after_token are in both same_everywhere and empty, so
  // they stay empty in every language.
  const TableRules<ConsoleTexts> console_rules{
      .same_everywhere = {&ConsoleTexts::email_placeholder, &ConsoleTexts::strength_none,
                          &ConsoleTexts::recovery_code_placeholder,
                          &ConsoleTexts::stage_pseudonymize_after_token},
      .empty = {&ConsoleTexts::strength_none, &ConsoleTexts::stage_pseudonymize_after_token},
      .trailing_blank = {&ConsoleTexts::have_account, &ConsoleTexts::new_to_trelm,
                         &ConsoleTexts::claim, &ConsoleTexts::stage_pseudonymize_detail},
      .with_product_word = {&ConsoleTexts::invite_detail, &ConsoleTexts::desktop_signing_in_detail,
                            &ConsoleTexts::new_to_trelm},
  };
  // English is also checked against itself, which still tests its empties, blanks, UTF-8 and
  // product word.
  for (const Lang lang : all_langs) {
    const std::string code(lang.code());
    // The code prefixes each label, as in "fr chat", so a failure names its language.
    expect_shape(chat_texts(lang), chat_texts(Lang::En), chat_rules, code + " chat");
    expect_shape(console_texts(lang), console_texts(Lang::En), console_rules, code + " console");
  }
}

// The entries holding a brace, in field order.
template <class Table> std::vector<std::string_view> with_braces(const Table& table) {
  // Texts with '{' or '}' anywhere, so a stray single brace is caught as well as a placeholder.
  std::vector<std::string_view> found;
  for (std::size_t i = 0; i < Table::count; ++i) {
    if (table.at(i).find_first_of("{}") != std::string_view::npos) {
      found.push_back(table.at(i));
    }
  }
  return found;
}

TEST(TextTables, PlaceholdersStandOnlyWhereTheScreensFillThemIn) {
  for (const Lang lang : all_langs) {
    EXPECT_TRUE(with_braces(chat_texts(lang)).empty()) << lang.code();
    const ConsoleTexts& console = console_texts(lang);
    // The order follows the fields, so invite_detail must come before recovery_codes_left. The
    // vector compares texts, not addresses.
    EXPECT_EQ(with_braces(console),
              (std::vector<std::string_view>{console.invite_detail, console.recovery_codes_left}))
        << lang.code();
    // The names inside the braces must stay untranslated: exactly {org} and {n}.
    EXPECT_NE(console.invite_detail.find("{org}"), std::string_view::npos) << lang.code();
    EXPECT_NE(console.recovery_codes_left.find("{n}"), std::string_view::npos) << lang.code();
  }
}

TEST(TextTables, GivenTranslationsOfThePlaceholderEntries) {
  struct Case {
    Lang lang;
    std::string_view invite;
    std::string_view codes_left;
  };
  // Polish puts {n} at the end of its sentence, so the count cannot be assumed to lead the text.
  const Case cases[] = {
      {Lang::En,
       "You've been invited to join {org} on Trelm. Choose a password to activate your account.",
       "{n} recovery codes left"},
      {Lang::Fr,
       "Vous avez été invité à rejoindre {org} sur Trelm. Choisissez un mot de passe pour activer "
       "votre compte.",
       "{n} codes de récupération restants"},
      {Lang::De,
       "Sie wurden eingeladen, {org} auf Trelm beizutreten. Wählen Sie ein Passwort, um Ihr Konto "
       "zu aktivieren.",
       "{n} Wiederherstellungscodes übrig"},
      {Lang::Es,
       "Le han invitado a unirse a {org} en Trelm. Elija una contraseña para activar su cuenta.",
       "{n} códigos de recuperación restantes"},
      {Lang::It,
       "È stato invitato a unirsi a {org} su Trelm. Scelga una password per attivare il suo "
       "account.",
       "{n} codici di recupero rimasti"},
      {Lang::Pl, "Został Pan zaproszony do {org} w Trelm. Wybierz hasło, aby aktywować konto.",
       "Pozostało kodów odzyskiwania: {n}"},
      {Lang::Nl,
       "U bent uitgenodigd om {org} op Trelm te joinen. Kies een wachtwoord om uw account te "
       "activeren.",
       "{n} herstelcodes over"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(console_texts(c.lang).invite_detail, c.invite) << c.lang.code();
    EXPECT_EQ(console_texts(c.lang).recovery_codes_left, c.codes_left) << c.lang.code();
  }
}

TEST(TextTables, TwoFactorNoticeQuotesTheBrowserButtonOfItsLanguage) {
  for (const Lang lang : all_langs) {
    const ConsoleTexts& texts = console_texts(lang);
    // The notice must contain the button's label verbatim, so changing one text in a language
    // means changing the other too.
    EXPECT_NE(texts.two_factor_use_browser.find(texts.browser_sign_in), std::string_view::npos)
        << lang.code();
  }
}

TEST(TextTables, FrenchPunctuationIsSeparatedByNoBreakSpaces) {
  // A plain blank before these marks lets the browser wrap the mark onto a line of its own.
  const auto check = [](std::string_view text, const std::string& where) {
    for (const char mark : {':', ';', '?', '!'}) {
      // Visits every occurrence of the mark, searching again just after each hit.
      for (std::size_t at = text.find(mark); at != std::string_view::npos;
           at = text.find(mark, at + 1)) {
        // A mark at the very start has no preceding character and passes. A no-break space before
        // a mark also passes, since only a plain blank is rejected.
        EXPECT_FALSE(at > 0 && text[at - 1] == ' ') << where << ": " << text;
      }
    }
  };
  const ChatTexts& chat = chat_texts(Lang::Fr);
  for (std::size_t i = 0; i < ChatTexts::count; ++i) {
    // The composer's hints are the same in every language.
    if (chat.at(i) != chat.composer_keys_hint && chat.at(i) != chat.composer_policy_hint) {
      // The index tags the failure because the loop walks entries by position.
      check(chat.at(i), "chat " + std::to_string(i));
    }
  }
  const ConsoleTexts& console = console_texts(Lang::Fr);
  for (std::size_t i = 0; i < ConsoleTexts::count; ++i) {
    // Every console entry is checked, with no exceptions.
    check(console.at(i), "console " + std::to_string(i));
  }
}

TEST(SearchSelectTexts, DefaultsOfEveryLanguage) {
  struct Case {
    Lang lang;
    SearchSelectTexts expected;
  };
  // Each row gives the search prompt, which ends in the single ellipsis character U+2026 rather
  // than three dots, and the no-match text.
  const Case cases[] = {
      {Lang::En, {"Search\u2026", "No matches."}},
      {Lang::Fr, {"Rechercher\u2026", "Aucun résultat."}},
      {Lang::De, {"Suchen\u2026", "Keine Treffer."}},
      {Lang::Es, {"Buscar\u2026", "Sin resultados."}},
      {Lang::It, {"Cerca\u2026", "Nessun risultato."}},
      {Lang::Pl, {"Szukaj\u2026", "Brak wyników."}},
      {Lang::Nl, {"Zoeken\u2026", "Geen resultaten."}},
  };
  // Compared whole with ==, so both texts of the row must match.
  for (const auto& c : cases)
    EXPECT_EQ(search_select_texts(c.lang), c.expected) << c.lang.code();
}

} // namespace
} // namespace ui::i18n
