#include "base/text.hpp"
#include "base/utf8.hpp"
#include "ui/i18n/chat_texts.hpp"
#include "ui/i18n/console_texts.hpp"
#include "ui/i18n/search_select_texts.hpp"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <string_view>

namespace ui::i18n {
namespace {

// The English tables, by index: other code addresses entries by these positions.
// clang-format off
const std::string_view english_chat[] = {
    "Conversations", // 0
    "New", // 1
    "No conversations yet.", // 2
    "Start a conversation", // 3
    "Pick a model and send a message to begin.", // 4
    "Model", // 5
    "Loading messages…", // 6
    "Failed to load:", // 7
    "You", // 8
    "Assistant", // 9
    "Sealed", // 10
    "View this turn's seal in the audit log", // 11
    "in-region", // 12
    "fallback", // 13
    "blocked", // 14
    "Tokenized", // 15
    "Masked", // 16
    "Blocked", // 17
    "Flagged", // 18
    "Person name", // 19
    "Email", // 20
    "Tool", // 21
    "ok", // 22
    "failed", // 23
    "Sub-agent", // 24
    "running", // 25
    "done", // 26
    "failed", // 27
    "Streaming", // 28
    "Message", // 29
    "Send", // 30
    "Sending…", // 31
    "You have read-only access to this conversation.", // 32
    "⏎ send · ⇧⏎ new line", // 33
    "runs through your live policy · sealed to the audit chain", // 34
    "Awaiting gate:", // 35
    "This command needs your approval before it runs.", // 36
    "Approve", // 37
    "Deny", // 38
    "Approved", // 39
    "Denied", // 40
    "Runner", // 41
    "Online", // 42
    "Offline", // 43
    "No runner connected", // 44
    "Connect a runner", // 45
    "Runner name", // 46
    "Create", // 47
    "Creating…", // 48
    "Runner install token", // 49
    "Copy this token now. It is shown once.", // 50
    "Copy", // 51
    "Copied", // 52
    "Done", // 53
    "Cancel", // 54
    "Run this on your machine:", // 55
    "Or use the Trelm Chat desktop app, which bundles the runner automatically.", // 56
    "Signed in", // 57
    "Sign out", // 58
    "Desktop app", // 59
    "Console", // 60
    "Search models…", // 61
    "All", // 62
    "No models match.", // 63
    "Eligible under your policy", // 64
    "Blocked by residency policy", // 65
    "Reasoning", // 66
    "Vision", // 67
    "Tools", // 68
    "In", // 69
    "Out", // 70
    "Search conversations…", // 71
    "Today", // 72
    "Yesterday", // 73
    "Older", // 74
    "Quick", // 75
    "Agent", // 76
    "Knowledge", // 77
    "Rename", // 78
    "Save", // 79
    "Policies", // 80
    "More actions", // 81
    "Make private", // 82
    "Delete conversation", // 83
    "Delete this conversation?", // 84
    "Clear messages", // 85
    "Clear all messages?", // 86
    "Message content cleared.", // 87
    "Could not clear messages.", // 88
    "Conversation title", // 89
    "Knowledge", // 90
    "No documents uploaded yet.", // 91
    "Usage is paused until billing is active.", // 92
    "Manage billing", // 93
    "Open menu", // 94
    "Language", // 95
};

const std::string_view english_console[] = {
    "Missing OAuth response.", // 0
    "Sign-in failed", // 1
    "Back to sign in", // 2
    "Signing you in…", // 3
    "Completing Google sign-in.", // 4
    "Verifying…", // 5
    "Email verified", // 6
    "Your email is confirmed. You can now mint production keys.", // 7
    "Go to the console", // 8
    "Link invalid or expired", // 9
    "Request a fresh verification link from the banner in the console.", // 10
    "Back to the console", // 11
    "Loading invite…", // 12
    "Accept your invite", // 13
    "You've been invited to join {org} on Trelm. Choose a password to activate your account.", // 14
    "Email", // 15
    "Invite invalid or expired", // 16
    "Ask your organisation admin to send a fresh invite.", // 17
    "Back to sign in", // 18
    "Activate account", // 19
    "Activating…", // 20
    "Account activated", // 21
    "You're signed in. Finish onboarding if prompted, then explore the console.", // 22
    "Go to the console", // 23
    "Open your own gateway.", // 24
    "Back to the control room.", // 25
    "One account provisions an isolated organisation: its own keys, residency policy and sealed audit ledger. Frontier models ready out of the box, every prompt processed inside the EU.", // 26
    "Sign in to your organisation's gateway.", // 27
    "Passwords don't match.", // 28
    "Work email", // 29
    "you@company.eu", // 30
    "Enter a valid email address.", // 31
    "Password", // 32
    "", // 33
    "weak", // 34
    "fair", // 35
    "good", // 36
    "strong", // 37
    "Confirm password", // 38
    "At least 8 characters", // 39
    "Your password", // 40
    "Re-enter your password", // 41
    "Show password", // 42
    "Hide password", // 43
    "Provisioning your gateway…", // 44
    "Signing in…", // 45
    "Create my gateway", // 46
    "Sign in", // 47
    "or", // 48
    "Continue with Google", // 49
    "Could not start Google sign-in.", // 50
    "Sign in with your browser", // 51
    "Google, passkeys and two-factor all work in your browser, then you return here.", // 52
    "This account uses two-factor sign-in. Use \"Sign in with your browser\" above to continue on desktop.", // 53
    "Signing you in", // 54
    "Completing sign-in for the Trelm Chat desktop app. You can return to the app once this finishes.", // 55
    "No card required. Your org starts on the managed EU catalog; connect your own provider keys any time.", // 56
    "Already have an account? ", // 57
    "Sign in", // 58
    "New to Trelm? ", // 59
    "Create an account", // 60
    "Confirm with your passkey", // 61
    "Your password was accepted. Complete sign-in with your passkey.", // 62
    "Waiting for your authenticator…", // 63
    "Use a recovery code instead", // 64
    "Recovery code", // 65
    "xxxx-xxxx", // 66
    "Sign in with code", // 67
    "Back to passkey", // 68
    "{n} recovery codes left", // 69
    "Sign-in could not be completed", // 70
    "Any model. Provably compliant. ", // 71
    "Nothing personal ever leaks.", // 72
    "gate trace · live", // 73
    "Pseudonymize", // 74
    "scan PII · swap every name & secret for ", // 75
    "", // 76
    "Route by policy", // 77
    "jurisdiction, fallback chain, budget check", // 78
    "Restore & seal", // 79
    "real values restored on egress · hash-chained ledger", // 80
    "Drop-in: change one base_url", // 81
    "Reversible pseudonymization: nothing personal ever leaves", // 82
    "GDPR-compliant, EU-sovereign by default", // 83
    "Tamper-evident audit on every call", // 84
};
// clang-format on

TEST(TextTables, EnglishEntriesSitAtTheirIndices) {
  const ChatTexts& chat = chat_texts(Lang::En);
  ASSERT_EQ(std::size(english_chat), ChatTexts::count);
  for (std::size_t i = 0; i < ChatTexts::count; ++i)
    EXPECT_EQ(chat.at(i), english_chat[i]) << i;
  const ConsoleTexts& console = console_texts(Lang::En);
  ASSERT_EQ(std::size(english_console), ConsoleTexts::count);
  for (std::size_t i = 0; i < ConsoleTexts::count; ++i) {
    EXPECT_EQ(console.at(i), english_console[i]) << i;
  }
  EXPECT_EQ(chat.send, english_chat[30]);
  EXPECT_EQ(console.recovery_codes_left, english_console[69]);
}

TEST(TextTables, LookupByLanguageUsesTheReferenceTables) {
  std::set<const void*> chat_instances;
  std::set<const void*> console_instances;
  for (const Lang lang : all_langs) {
    EXPECT_EQ(&chat_texts(lang), chat_texts_by_lang[lang.index()]);
    EXPECT_EQ(&console_texts(lang), console_texts_by_lang[lang.index()]);
    chat_instances.insert(&chat_texts(lang));
    console_instances.insert(&console_texts(lang));
  }
  EXPECT_EQ(chat_instances.size(), Lang::count);
  EXPECT_EQ(console_instances.size(), Lang::count);
  EXPECT_EQ(chat_texts(Lang::Fr).send, "Envoyer");
  EXPECT_EQ(console_texts(Lang::De).sign_in, "Anmelden");
  EXPECT_EQ(chat_texts(Lang::En).at(ChatTexts::count), "");
  EXPECT_EQ(console_texts(Lang::En).at(ConsoleTexts::count), "");
}

// The shape every language must share with English: the entries that are the same everywhere,
// the two empty ones, the trailing blanks, the placeholders and the product word.
struct TableRules {
  std::set<std::size_t> same_everywhere;
  std::set<std::size_t> empty;
  std::set<std::size_t> trailing_blank;
  std::set<std::size_t> with_product_word;
};

template <class Table>
void expect_shape(const Table& table, const Table& english, const TableRules& rules,
                  const std::string& label) {
  for (std::size_t i = 0; i < Table::count; ++i) {
    const std::string_view text = table.at(i);
    const std::string where = label + " entry " + std::to_string(i) + " " + std::string(text);
    EXPECT_TRUE(base::utf8::is_valid(text)) << where;
    if (rules.same_everywhere.contains(i)) {
      EXPECT_EQ(text, english.at(i)) << where;
    }
    if (rules.empty.contains(i)) {
      EXPECT_EQ(text, "") << where;
      continue;
    }
    EXPECT_FALSE(text.empty()) << where;
    EXPECT_EQ(base::text::trim_start(text), text) << where;
    if (rules.trailing_blank.contains(i)) {
      ASSERT_TRUE(text.ends_with(" ")) << where;
      EXPECT_EQ(base::text::trim_end(text).size(), text.size() - 1) << where;
    } else {
      EXPECT_EQ(base::text::trim_end(text), text) << where;
    }
    if (rules.with_product_word.contains(i)) {
      EXPECT_NE(text.find("Trelm"), std::string_view::npos) << where;
    }
  }
}

TEST(TextTables, EveryLanguageKeepsTheSharedShape) {
  const TableRules chat_rules{
      .same_everywhere = {22, 33, 34, 41, 60},
      .empty = {},
      .trailing_blank = {},
      .with_product_word = {56},
  };
  const TableRules console_rules{
      .same_everywhere = {30, 33, 66, 76},
      .empty = {33, 76},
      .trailing_blank = {57, 59, 71, 75},
      .with_product_word = {14, 55, 59},
  };
  for (const Lang lang : all_langs) {
    const std::string code(lang.code());
    expect_shape(chat_texts(lang), chat_texts(Lang::En), chat_rules, code + " chat");
    expect_shape(console_texts(lang), console_texts(Lang::En), console_rules, code + " console");
  }
}

TEST(TextTables, PlaceholdersStandOnlyWhereTheScreensFillThemIn) {
  for (const Lang lang : all_langs) {
    const ChatTexts& chat = chat_texts(lang);
    for (std::size_t i = 0; i < ChatTexts::count; ++i) {
      EXPECT_EQ(chat.at(i).find_first_of("{}"), std::string_view::npos) << lang.code() << " " << i;
    }
    const ConsoleTexts& console = console_texts(lang);
    for (std::size_t i = 0; i < ConsoleTexts::count; ++i) {
      const std::string_view text = console.at(i);
      const auto where = std::string(lang.code()) + " " + std::to_string(i);
      if (i == 14) {
        EXPECT_NE(text.find("{org}"), std::string_view::npos) << where;
      } else if (i == 69) {
        EXPECT_NE(text.find("{n}"), std::string_view::npos) << where;
      } else {
        EXPECT_EQ(text.find_first_of("{}"), std::string_view::npos) << where;
      }
    }
  }
}

TEST(TextTables, GivenTranslationsOfThePlaceholderEntries) {
  struct Case {
    Lang lang;
    std::string_view invite;
    std::string_view codes_left;
  };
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
    EXPECT_EQ(console_texts(c.lang).at(14), c.invite) << c.lang.code();
    EXPECT_EQ(console_texts(c.lang).at(69), c.codes_left) << c.lang.code();
  }
}

TEST(TextTables, TwoFactorNoticeQuotesTheBrowserButtonOfItsLanguage) {
  for (const Lang lang : all_langs) {
    const ConsoleTexts& texts = console_texts(lang);
    EXPECT_NE(texts.two_factor_use_browser.find(texts.browser_sign_in), std::string_view::npos)
        << lang.code();
  }
}

TEST(TextTables, FrenchPunctuationIsSeparatedByNoBreakSpaces) {
  // A plain blank before these marks lets the browser wrap the mark onto a line of its own.
  const auto check = [](std::string_view text, const std::string& where) {
    for (const char mark : {':', ';', '?', '!'}) {
      for (std::size_t at = text.find(mark); at != std::string_view::npos;
           at = text.find(mark, at + 1)) {
        EXPECT_FALSE(at > 0 && text[at - 1] == ' ') << where << ": " << text;
      }
    }
  };
  const ChatTexts& chat = chat_texts(Lang::Fr);
  for (std::size_t i = 0; i < ChatTexts::count; ++i) {
    if (i != 33 && i != 34)
      check(chat.at(i), "chat " + std::to_string(i));
  }
  const ConsoleTexts& console = console_texts(Lang::Fr);
  for (std::size_t i = 0; i < ConsoleTexts::count; ++i) {
    check(console.at(i), "console " + std::to_string(i));
  }
}

TEST(SearchSelectTexts, DefaultsOfEveryLanguage) {
  struct Case {
    Lang lang;
    SearchSelectTexts expected;
  };
  const Case cases[] = {
      {Lang::En, {"Search\u2026", "No matches."}},
      {Lang::Fr, {"Rechercher\u2026", "Aucun résultat."}},
      {Lang::De, {"Suchen\u2026", "Keine Treffer."}},
      {Lang::Es, {"Buscar\u2026", "Sin resultados."}},
      {Lang::It, {"Cerca\u2026", "Nessun risultato."}},
      {Lang::Pl, {"Szukaj\u2026", "Brak wyników."}},
      {Lang::Nl, {"Zoeken\u2026", "Geen resultaten."}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(search_select_texts(c.lang), c.expected) << c.lang.code();
}

} // namespace
} // namespace ui::i18n
