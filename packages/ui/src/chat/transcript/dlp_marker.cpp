/*
 * Reads DLP markers out of a turn's use-case string and words them for badges. A marker is "dlp:",
 * a known action, a colon and comma-separated kinds; anything from a "|" on is ignored, and any
 * other form is rejected. Actions and kinds map to localized words, with "DLP" as the fallback for
 * actions and an underscore-split, capitalized name for unknown kinds. dlp_glyph_label joins these
 * into a short badge text and a longer hover title.
 */
#include "ui/chat/transcript/dlp_marker.hpp"

#include "base/text.hpp"
#include "ui/console/util.hpp"

#include <algorithm>
#include <array>

namespace ui::chat::transcript {
namespace {

constexpr std::string_view kMarkerPrefix = "dlp:";
constexpr std::array<std::string_view, 4> kActions = {"tokenize", "mask", "block", "allow_log"};
constexpr std::string_view kMiddleDot = " \u00B7 ";

// Lowercases ASCII letters only; every other byte, including those of multibyte characters, passes
// through unchanged.
std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lower;
}

// The action's word in the badge; "DLP" for an action the table has no word for.
std::string action_label(std::string_view action, const i18n::ChatTexts& texts) {
  if (action == "tokenize") {
    return std::string(texts.dlp_tokenized);
  }
  if (action == "mask") {
    return std::string(texts.dlp_masked);
  }
  if (action == "block") {
    return std::string(texts.dlp_blocked);
  }
  if (action == "allow_log") {
    return std::string(texts.dlp_flagged);
  }
  return "DLP";
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) {
      out += separator;
    }
    out += pieces[i];
  }
  return out;
}

} // namespace

// Example: "dlp:mask:email, iban|x" gives action mask with kinds email and iban. "dlp:mask:",
// "dlp:mask:|x" and "dlp:erase:email" all give nothing.
std::optional<DlpMarker> parse_dlp_marker(std::string_view use_case) {
  if (!use_case.starts_with(kMarkerPrefix)) {
    return std::nullopt;
  }
  std::string_view rest = use_case.substr(kMarkerPrefix.size());
  std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view action = rest.substr(0, colon);
  if (std::find(kActions.begin(), kActions.end(), action) == kActions.end()) {
    return std::nullopt;
  }
  std::string_view kind_list = rest.substr(colon + 1);
  std::vector<std::string> kinds = split_dlp_kinds(kind_list.substr(0, kind_list.find('|')));
  if (kinds.empty()) {
    return std::nullopt;
  }
  return DlpMarker{std::string(action), std::move(kinds)};
}

// Pieces that are empty after trimming are dropped, so ",a,,b ," gives a and b, and an empty input
// gives no pieces.
std::vector<std::string> split_dlp_kinds(std::string_view kinds) {
  std::vector<std::string> pieces;
  while (true) {
    std::size_t comma = kinds.find(',');
    std::string_view piece = base::text::trim(kinds.substr(0, comma));
    if (!piece.empty()) {
      pieces.emplace_back(piece);
    }
    if (comma == std::string_view::npos) {
      return pieces;
    }
    kinds.remove_prefix(comma + 1);
  }
}

// Everything from the first "(" on is dropped before matching, so "EMAIL (3)" matches email
// regardless of case. Other names are split at underscores and their parts joined with spaces.
std::string dlp_kind_label(std::string_view kind, const i18n::ChatTexts& texts) {
  std::string_view name = base::text::trim(kind.substr(0, kind.find('(')));
  std::string lower = ascii_lower(name);
  if (lower == "email") {
    return std::string(texts.kind_email);
  }
  if (lower == "person_name") {
    return std::string(texts.kind_person_name);
  }
  return joined(console::util::split_capitalized(name, U'_'), " ");
}

std::vector<std::string> dlp_kind_labels(const std::vector<std::string>& kinds,
                                         const i18n::ChatTexts& texts) {
  std::vector<std::string> labels;
  labels.reserve(kinds.size());
  for (const auto& kind : kinds) {
    labels.push_back(dlp_kind_label(kind, texts));
  }
  return labels;
}

DlpGlyphLabel dlp_glyph_label(std::string_view action, const std::vector<std::string>& kinds,
                              const i18n::ChatTexts& texts) {
  std::string word = action_label(action, texts);
  DlpGlyphLabel result;
  // The label ends with the kind count, for example the masked word, a middle dot and 2. The title
  // lists each kind's label after the action word.
  result.label = word + std::string(kMiddleDot) + std::to_string(kinds.size());
  result.title = "DLP " + word;
  if (!kinds.empty()) {
    result.title += ": " + joined(dlp_kind_labels(kinds, texts), ", ");
  }
  return result;
}

} // namespace ui::chat::transcript
