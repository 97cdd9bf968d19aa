// The policy marks of an answer: the DLP marker's grammar and labels, the seal link, the decision
// pill and the DLP badge, and where a click on the seal goes.

#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"
#include "turn_fixtures.hpp"
#include "ui/chat/transcript/dlp_marker.hpp"
#include "ui/chat/transcript/gate_pills.hpp"
#include "ui/console/web_console.hpp"
#include "ui/i18n/chat_texts.hpp"

#include <api/server_functions.hpp>
#include <gtest/gtest.h>

namespace {

using namespace view_testing;
using namespace ui::chat::transcript;
using framework::Node;
using framework::headless::TestApp;
namespace html = framework::html;

// The origin installed for the whole test program; the seal-click test expects the URL handed to
// the browser to begin with exactly this string.
constexpr const char* kOrigin = "https://trelm.example";

// Runs once before any test through gtest's global environment hook, so every test builds links
// against the same base URL; ASSERT_TRUE stops the setup if api::set_base_url reports failure.
class ServiceOrigin : public ::testing::Environment {
public:
  void SetUp() override { ASSERT_TRUE(api::set_base_url(kOrigin)); }
};
// AddGlobalTestEnvironment takes ownership of the environment; keeping its result in a
// namespace-scope constant makes the registration happen during static initialization, before the
// tests run.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new ServiceOrigin);

// English texts, the language all the expected labels in this file are written in.
const ui::i18n::ChatTexts& english() {
  return ui::i18n::chat_texts(ui::i18n::Lang::En);
}

// Accepted markers show that kinds are trimmed, empty kinds are dropped, repeats are kept, text
// from '|' on is cut, and brackets stay inside a kind. Example: "dlp:tokenize: iban , email
// ,iban|v=2:x" keeps " iban , email ,iban", which yields iban, email, iban. Rejected: no kind left
// after dropping empties, no kind part, a capital or space in the action or prefix, an unknown
// action, and a use case that is not a marker.
TEST(DlpMarker, ReadsTheActionAndItsKinds) {
  struct Case {
    std::string use_case;
    std::optional<DlpMarker> expected;
  };
  const Case cases[] = {
      {"dlp:mask:EMAIL,PERSON_NAME", DlpMarker{"mask", {"EMAIL", "PERSON_NAME"}}},
      {"dlp:tokenize: iban , email ,iban|v=2:x", DlpMarker{"tokenize", {"iban", "email", "iban"}}},
      {"dlp:allow_log:,, phone,", DlpMarker{"allow_log", {"phone"}}},
      {"dlp:block:email(strict)", DlpMarker{"block", {"email(strict)"}}},
      {"dlp:mask: , ,", std::nullopt},
      {"dlp:mask:|email", std::nullopt},
      {"dlp:mask", std::nullopt},
      {"dlp:Mask:email", std::nullopt},
      {"dlp: mask:email", std::nullopt},
      {"dlp:redact:email", std::nullopt},
      {"DLP:mask:email", std::nullopt},
      {" dlp:mask:email", std::nullopt},
      {"support", std::nullopt},
  };
  for (const auto& c : cases) {
    // Streaming the use case into the failure message names the row that failed.
    EXPECT_EQ(parse_dlp_marker(c.use_case), c.expected) << c.use_case;
  }
}

TEST(DlpMarker, NamesKindsAndLabelsTheBadge) {
  struct Case {
    std::string kind;
    std::string label;
  };
  // Text from '(' on is dropped along with the space before it, and underscores become spaces one
  // for one, so "ip__address" keeps two. All-capital and mixed-case kinds come out as "Email" and
  // "Person name", while a lower-case kind with underscores gets each word capitalized. Only the
  // first character is upper-cased, and ß at the front becomes "SS" while the later ß stays.
  const Case cases[] = {
      {"EMAIL", "Email"},
      {"email (work)", "Email"},
      {"Person_Name", "Person name"},
      {"credit_card_number", "Credit Card Number"},
      {"iban(de)", "Iban"},
      {"ip__address", "Ip  Address"},
      {"\u00DFtra\u00DFe", "SStra\u00DFe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dlp_kind_label(c.kind, english()), c.label) << c.kind;
  }
  // The count includes repeats: EMAIL, PERSON_NAME, EMAIL gives 3. The title is "DLP " followed by
  // the action word, ": " and the kind labels in order. An unknown action falls back to "DLP" as
  // its word, and with no kinds the title has no colon.
  EXPECT_EQ(dlp_glyph_label("mask", {"EMAIL", "PERSON_NAME", "EMAIL"}, english()),
            (DlpGlyphLabel{"Masked \u00B7 3", "DLP Masked: Email, Person name, Email"}));
  EXPECT_EQ(dlp_glyph_label("allow_log", {"phone"}, english()).label, "Flagged \u00B7 1");
  EXPECT_EQ(dlp_glyph_label("tokenize", {"x"}, english()).label, "Tokenized \u00B7 1");
  EXPECT_EQ(dlp_glyph_label("block", {"x"}, english()).label, "Blocked \u00B7 1");
  EXPECT_EQ(dlp_glyph_label("other", {}, english()), (DlpGlyphLabel{"DLP \u00B7 0", "DLP DLP"}));
  const auto& french = ui::i18n::chat_texts(ui::i18n::Lang::Fr);
  // The expected label is built from the French texts, so this check holds whatever the
  // translation reads.
  EXPECT_EQ(dlp_glyph_label("mask", {"email"}, french).label,
            std::string(french.dlp_masked) + " \u00B7 1");
}

TEST(GatePills, ShowTheSealThePillAndTheBadgeThatApply) {
  struct Pill {
    std::string cls;
    std::string title;
    std::string text;
  };
  struct Case {
    std::optional<std::string> request_id;
    std::optional<std::string> decision;
    std::optional<std::string> use_case;
    std::optional<std::string> seal_href;
    std::vector<Pill> pills;
  };
  // Each row sets request id, decision and use case, then gives the expected seal href (absent
  // means no seal) and the pills in order. A request id with no decision gets the allow pill, but
  // an empty id gives a seal with an empty query and no pill. "refuse" and "dlp_block" are
  // blocked, while "Refuse" shows as allowed even though its title keeps the raw text. An empty
  // decision with a DLP marker shows only the DLP badge. "support" is no marker and adds no badge.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
      {"req_1",
       std::nullopt,
       std::nullopt,
       "/console?request=req_1",
       {{"chat-gate-pill canal", "Residency: allow", "in-region"}}},
      {"", std::nullopt, std::nullopt, "/console?request=", {}},
      {"a b&c",
       "reroute",
       std::nullopt,
       "/console?request=a b&c",
       {{"chat-gate-pill amber", "Residency: reroute", "fallback"}}},
      {"r",
       "refuse",
       "support",
       "/console?request=r",
       {{"chat-gate-pill oxide", "Residency: refuse", "blocked"}}},
      {std::nullopt,
       "dlp_block",
       std::nullopt,
       std::nullopt,
       {{"chat-gate-pill oxide", "Residency: dlp_block", "blocked"}}},
      {std::nullopt,
       "Refuse",
       std::nullopt,
       std::nullopt,
       {{"chat-gate-pill canal", "Residency: Refuse", "in-region"}}},
      {std::nullopt,
       "",
       "dlp:mask:EMAIL,PERSON_NAME",
       std::nullopt,
       {{"chat-gate-pill dlp", "DLP Masked: Email, Person name", "Masked \u00B7 2"}}},
  };
  for (const auto& c : cases) {
    Turn turn = answer("Hi");
    turn.request_id = c.request_id;
    turn.decision = c.decision;
    turn.use_case = c.use_case;
    // GatePills is rendered on its own; its container must exist in every row, even when neither a
    // seal nor any pill shows.
    TestApp app(Node(GatePills{turn}));
    auto pills = app.find_by_class("chat-gate-pills");
    ASSERT_TRUE(pills.has_value());
    auto seal = app.find_by_class("chat-seal");
    // Only the presence of a seal is asserted before its attributes are read, so a row that
    // expects none skips those checks.
    ASSERT_EQ(seal.has_value(), c.seal_href.has_value()) << c.request_id.value_or("none");
    if (seal) {
      EXPECT_EQ(seal->attr("href"), c.seal_href);
      EXPECT_EQ(seal->attr("title"), "View this turn's seal in the audit log");
      EXPECT_EQ(seal->text(), "Sealed");
      // The seal's first child is its SVG icon.
      auto glyph = seal->children().front();
      EXPECT_TRUE(glyph.is_svg());
      EXPECT_EQ(glyph.attr("class"), "chat-seal-i");
    }
    auto shown = app.find_all_by_class("chat-gate-pill");
    // Pills are compared in document order, so their order is part of what is checked.
    ASSERT_EQ(shown.size(), c.pills.size()) << c.decision.value_or("none");
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].attr("class"), c.pills[i].cls);
      EXPECT_EQ(shown[i].attr("title"), c.pills[i].title);
      EXPECT_EQ(shown[i].text(), c.pills[i].text);
    }
  }
}

TEST(GatePills, TheSealOpensTheEncodedAuditViewInTheSystemBrowser) {
  // The browser lambda captures nothing, so it can only reach a variable with static storage; the
  // URLs it receives are collected here.
  static std::vector<std::string> opened;
  // Provides a SystemBrowser through context while rendering, then renders GatePills below it, so
  // the seal's click handler finds that browser instead of following the link.
  struct WithBrowser {
    Node render() const {
      framework::provide_context(ui::console::SystemBrowser{.open = [](const std::string& url) {
        opened.push_back(url);
        return true;
      }});
      Turn turn = answer("Hi");
      // The id mixes '/', a space, '&', '=' and '#', each of which must be percent-encoded in the
      // URL that is opened.
      turn.request_id = "req/1 &x=y#z";
      return html::div().child(GatePills{turn});
    }
  };
  TestApp app(Node(WithBrowser{}));
  auto seal = app.find_by_class("chat-seal");
  // The href keeps the raw id; encoding happens only when the click builds the URL for the
  // browser.
  EXPECT_EQ(seal->attr("href"), "/console?request=req/1 &x=y#z");
  EXPECT_TRUE(app.click(*seal)); // the web view never follows the link itself
  // Traced: '/' becomes %2F, ' ' becomes %20, '&' becomes %26, '=' becomes %3D and '#' becomes
  // %23, while letters and digits pass through. The configured origin is prefixed to that path.
  EXPECT_EQ(opened, std::vector<std::string>{std::string(kOrigin) +
                                             "/console?request=req%2F1%20%26x%3Dy%23z"});
  // audit_seal_path gives the unencoded relative path, the same form the href shows.
  EXPECT_EQ(audit_seal_path("req_7f3"), "/console?request=req_7f3");
}

} // namespace
