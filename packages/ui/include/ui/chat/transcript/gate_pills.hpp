#pragma once
// The policy marks under an answer's header: the audit seal link (when the turn has a request id),
// the decision pill (in-region, fallback or blocked) and the DLP badge (when the use case carries
// a DLP marker).
//
// The seal link's href is the web console's audit path as stored; a click never lets the web view
// follow it (the relative path would stay inside the app): it opens the service's web origin
// followed by "/console?request=" and the percent-encoded request id in the system browser.
//
// UI thread only.

#include "framework/dom/node.hpp"
#include "framework/shared.hpp"
#include "ui/chat/transcript/turn.hpp"

#include <string>
#include <string_view>

namespace ui::chat::transcript {

struct GatePills {
  framework::Shared<Turn> turn;

  // Only the fields the marks show: a streamed token leaves the pills as they are.
  bool operator==(const GatePills& other) const;
  framework::Node render() const;
};

// The seal's padlock and the DLP badge's shield.
struct SealGlyph {
  bool operator==(const SealGlyph&) const = default;
  framework::Node render() const;
};
struct DlpGlyph {
  bool operator==(const DlpGlyph&) const = default;
  framework::Node render() const;
};

// "/console?request=" and the request id percent-encoded as a query value.
std::string audit_seal_path(std::string_view request_id);

} // namespace ui::chat::transcript
