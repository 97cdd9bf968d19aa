/*
 * Renders the row of gate pills under a turn. A seal link to the request's audit page appears when
 * the turn has a request id. A residency pill is toned by the turn's effective decision. A DLP
 * badge appears when the use case parses as a DLP marker. The pills re-render only when one of the
 * three fields they read changes.
 */
#include "ui/chat/transcript/gate_pills.hpp"

#include "base/url_encoding.hpp"
#include "chat/icons.hpp"
#include "framework/framework.hpp"
#include "ui/chat/transcript/dlp_marker.hpp"
#include "ui/console/web_console.hpp"
#include "ui/i18n/hooks.hpp"

namespace ui::chat::transcript {
namespace {

using framework::Node;
namespace html = framework::html;

constexpr std::string_view kSealHrefPrefix = "/console?request=";

struct DecisionPill {
  std::string_view tone;
  std::string_view text;
};

// The pill of an effective decision; compared exactly, so "Refuse" is in-region.
DecisionPill decision_pill(std::string_view decision, const i18n::ChatTexts& texts) {
  // Any other decision, allow or an unknown value included, gets the in-region pill.
  if (decision == "refuse" || decision == "dlp_block") {
    return {"oxide", texts.gate_blocked};
  }
  if (decision == "reroute") {
    return {"amber", texts.gate_fallback};
  }
  return {"canal", texts.gate_in_region};
}

// The turn's decision, or "allow" for a turn that has a request id but no decision.
std::optional<std::string> effective_decision(const Turn& turn) {
  // An empty decision counts as none. A non-empty request id with no decision is shown as allow,
  // and a turn with neither gets no pill.
  if (turn.decision && !turn.decision->empty()) {
    return turn.decision;
  }
  if (turn.request_id && !turn.request_id->empty()) {
    return std::string("allow");
  }
  return std::nullopt;
}

Node seal_link(const std::string& request_id, const i18n::ChatTexts& texts) {
  // The default link action is always prevented: a click opens the audit path in the web console,
  // in the current system browser.
  return html::a()
      .cls("chat-seal")
      .attr("href", std::string(kSealHrefPrefix) + request_id)
      .attr("title", std::string(texts.seal_link_title))
      .on(
          framework::EventName::Click,
          [request_id] {
            console::open_web_console(audit_seal_path(request_id),
                                      console::current_system_browser());
          },
          framework::PreventDefault::always())
      .child(SealGlyph{}, html::span().text(std::string(texts.sealed)));
}

Node dlp_badge(const DlpMarker& marker, const i18n::ChatTexts& texts) {
  DlpGlyphLabel label = dlp_glyph_label(marker.action, marker.kinds, texts);
  return html::span()
      .cls("chat-gate-pill dlp")
      .attr("title", std::move(label.title))
      .child(DlpGlyph{}, Node(std::move(label.label)));
}

} // namespace

// Equal when both hold the same shared turn, or when request id, decision and use case all match,
// so new streamed text alone does not re-render the pills.
bool GatePills::operator==(const GatePills& other) const {
  return turn.same_as(other.turn) ||
         (turn->request_id == other.turn->request_id && turn->decision == other.turn->decision &&
          turn->use_case == other.turn->use_case);
}

Node GatePills::render() const {
  const auto& texts = i18n::use_chat_texts();
  const Turn& shown = *turn;
  auto pills = html::div().cls("chat-gate-pills");
  // An empty request id still gets a seal link, although it does not produce the allow pill.
  if (shown.request_id) {
    pills.child(seal_link(*shown.request_id, texts));
  }
  if (auto decision = effective_decision(shown)) {
    DecisionPill pill = decision_pill(*decision, texts);
    pills.child(html::span()
                    .cls("chat-gate-pill " + std::string(pill.tone))
                    .attr("title", "Residency: " + *decision)
                    .text(std::string(pill.text)));
  }
  if (shown.use_case) {
    // A use case that is not a well-formed DLP marker adds no badge.
    if (auto marker = parse_dlp_marker(*shown.use_case)) {
      pills.child(dlp_badge(*marker, texts));
    }
  }
  return pills;
}

Node SealGlyph::render() const {
  return padlock_icon().cls("chat-seal-i");
}

Node DlpGlyph::render() const {
  return shield_icon().cls("chat-gate-pill-i");
}

// Percent-encodes every byte outside the unreserved set, so an id containing "&" or "/" stays a
// single query value.
std::string audit_seal_path(std::string_view request_id) {
  return std::string(kSealHrefPrefix) +
         base::url::percent_encoded(request_id, base::url::kUnreserved);
}

} // namespace ui::chat::transcript
