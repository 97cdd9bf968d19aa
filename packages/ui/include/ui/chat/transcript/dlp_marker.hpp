#pragma once
// The DLP marker a finished turn's use case may carry when the service's data-loss-prevention
// rules acted on it: "dlp:<action>:<kind>,<kind>,..." optionally ended by "|" and anything
// after it. The action is one of "tokenize", "mask", "block" and "allow_log".
//
// Pure functions: any thread may call them.

#include "ui/i18n/chat_texts.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::chat::transcript {

struct DlpMarker {
  std::string action;
  std::vector<std::string> kinds; // never empty; in the order given, trimmed, duplicates kept

  bool operator==(const DlpMarker&) const = default;
};

// The marker in a turn's use case, or none when the text is not one (wrong prefix, no colon
// after the action, an unknown action, or no kind left).
std::optional<DlpMarker> parse_dlp_marker(std::string_view use_case);

// The pieces between commas, each trimmed of Unicode white space, empty ones dropped.
std::vector<std::string> split_dlp_kinds(std::string_view kinds);

// A detector kind's display name: the e-mail and person-name kinds from the text table, any other
// kind as its words (split at "_") with capital initials. A parenthesised suffix is left out.
std::string dlp_kind_label(std::string_view kind, const i18n::ChatTexts& texts);
std::vector<std::string> dlp_kind_labels(const std::vector<std::string>& kinds,
                                         const i18n::ChatTexts& texts);

// The badge's label ("Masked · 2") and tooltip ("DLP Masked: Email, Person name").
struct DlpGlyphLabel {
  std::string label;
  std::string title;

  bool operator==(const DlpGlyphLabel&) const = default;
};
DlpGlyphLabel dlp_glyph_label(std::string_view action, const std::vector<std::string>& kinds,
                              const i18n::ChatTexts& texts);

} // namespace ui::chat::transcript
