/*
 * Formats console values for display. It covers server error messages stripped of their prefix and
 * trailing details, provider ids turned into labels, data-residency badges, and euro amounts with
 * thousands separators. Two-letter region codes are checked against the sorted table of assigned
 * codes and paired with a flag drawing. Region codes pass through normalize_country_code before
 * any table lookup, and flag_view joins that step with flag_drawing to give a label and an SVG.
 * Splitting at separators, shared by the two split helpers, is done once in split_at.
 */
#include "ui/console/util.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "console/util_data.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace ui::console::util {

namespace {

// Removed from the front of the trimmed text by server_error_text; text without it is kept whole.
constexpr std::string_view server_error_prefix = "error running server function: ";
// Cut only when the text ends in ")", and then at its last occurrence.
constexpr std::string_view details_marker = " (details: ";

struct KnownProvider {
  std::string_view id;
  std::string_view name;
};

// Ids with fixed labels, checked before a label is built from the id itself.
constexpr std::array<KnownProvider, 5> known_providers = {{
    {"azure", "Azure OpenAI"},
    {"vertex", "Vertex"},
    {"openai", "OpenAI"},
    {"mistral", "Mistral"},
    {"scaleway", "Scaleway"},
}};

// Cuts `text` at every occurrence of any of `separators`, keeping empty pieces.
template <class Separators>
std::vector<std::string_view> split_at(std::string_view text, const Separators& separators) {
  // The first listed separator that matches at a position wins. Traced: "a--b" with "-" gives "a",
  // "", "b", and an empty text gives one empty piece.
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto found = std::find_if(separators.begin(), separators.end(), [&](std::string_view s) {
      return text.substr(at).starts_with(s);
    });
    if (found == separators.end()) {
      ++at;
      continue;
    }
    pieces.push_back(text.substr(start, at - start));
    at += found->size();
    start = at;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

bool is_ascii_upper_pair(std::string_view code) {
  return code.size() == 2 &&
         std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// binary_search is correct only while the table stays in ascending order; an entry out of order
// can make lookups miss.
bool is_assigned(std::string_view code) {
  const auto& codes = detail::assigned_country_codes;
  return std::binary_search(codes.begin(), codes.end(), code);
}

// a × 100 rounded half away from zero, as a signed 64-bit count: not-a-number gives 0 and
// anything beyond the range is held at its end.
std::int64_t whole_cents(double magnitude) {
  // Half-way values round away from zero, so 0.125 gives 12.5 and then 13 cents.
  const double cents = std::round(magnitude * 100.0);
  if (std::isnan(cents))
    return 0;
  // 2^63 is exact as a double; every double below it converts without overflow.
  constexpr double limit = 9223372036854775808.0;
  // Also catches +infinity, which otherwise could not be cast.
  if (cents >= limit)
    return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(cents);
}

// Used for nonzero amounts under one cent, so that 0.00123 prints "0.0012" rather than "0.00". A
// negative return from snprintf yields an empty string.
std::string four_decimals(double magnitude) {
  std::array<char, 32> buffer{};
  const int length = std::snprintf(buffer.data(), buffer.size(), "%.4f", magnitude);
  return std::string(buffer.data(), static_cast<std::size_t>(std::max(length, 0)));
}

} // namespace

std::string server_error_text(const api::ServiceCallError& error) {
  return server_error_text(error.display_text());
}

// Traced: "  error running server function: Quota reached (details: x) " is trimmed, loses the
// prefix, ends in ")", is cut at " (details: ", and is trimmed again to "Quota reached".
std::string server_error_text(std::string_view display_text) {
  std::string_view text = base::text::trim(display_text);
  if (text.starts_with(server_error_prefix))
    text.remove_prefix(server_error_prefix.size());
  if (text.ends_with(")")) {
    const std::size_t details = text.rfind(details_marker);
    if (details != std::string_view::npos)
      text = text.substr(0, details);
  }
  return std::string(base::text::trim(text));
}

std::string provider_label(std::string_view id) {
  for (const auto& provider : known_providers) {
    if (provider.id == id)
      return std::string(provider.name);
  }
  // split_title_case returns at least one piece even for an empty id, so front() is always
  // defined. The pieces are rejoined with "-", so "_" in the id becomes "-" in the label.
  const std::vector<std::string> pieces = split_title_case(id);
  std::string label = pieces.front();
  for (std::size_t i = 1; i < pieces.size(); ++i)
    label += "-" + pieces[i];
  return label;
}

std::vector<std::string> split_title_case(std::string_view text) {
  constexpr std::array<std::string_view, 2> separators = {"-", "_"};
  std::vector<std::string> pieces;
  for (const std::string_view piece : split_at(text, separators)) {
    pieces.push_back(base::text::capitalize(piece));
  }
  return pieces;
}

// The separator code point is UTF-8 encoded first, so a multibyte separator matches as one unit.
// The first letter of each piece goes through upper_first.
std::vector<std::string> split_capitalized(std::string_view text, char32_t separator) {
  std::string encoded;
  base::utf8::append(encoded, separator);
  const std::array<std::string_view, 1> separators = {encoded};
  std::vector<std::string> pieces;
  for (const std::string_view piece : split_at(text, separators)) {
    pieces.push_back(base::text::upper_first(piece));
  }
  return pieces;
}

// EU ownership wins whatever the region. Otherwise only exactly two letters spelling "eu", in any
// case, count as an EU region, so "eu-west" gets the non-EU badge naming it.
ResidencyBadge residency_badge(bool owner_is_eu, std::string_view region) {
  if (owner_is_eu)
    return {"t-canal", "EU sovereign"};
  const bool eu_region = region.size() == 2 && (region[0] == 'e' || region[0] == 'E') &&
                         (region[1] == 'u' || region[1] == 'U');
  if (eu_region)
    return {"t-amber", "EU-region \u00B7 US-owned"};
  return {"t-oxide", "non-EU \u00B7 " + std::string(region)};
}

std::string format_eur(double amount) {
  const double magnitude = std::fabs(amount);
  std::string figure;
  // Also true for -0.0, which therefore prints "€0.00" with no sign.
  if (amount == 0.0) {
    figure = "0.00";
  } else if (magnitude < 0.01) {
    figure = four_decimals(magnitude);
  } else {
    // Traced: -1234.5 has magnitude 1234.5, which gives 123450 cents, then "1,234" and remainder
    // 50, and finally "-€1,234.50". A remainder of 5 is padded to ".05".
    const std::int64_t cents = whole_cents(magnitude);
    const std::int64_t remainder = cents % 100;
    figure =
        group_thousands(cents / 100) + (remainder < 10 ? ".0" : ".") + std::to_string(remainder);
  }
  return (amount < 0.0 ? "-\u20AC" : "\u20AC") + figure;
}

std::string group_thousands(std::int64_t value) {
  // The magnitude as unsigned, so that the smallest value has one too.
  const std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                            : static_cast<std::uint64_t>(value);
  const std::string digits = std::to_string(magnitude);
  std::string out = value < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that starts a group of three counted from the right: 1234567
    // gives "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0)
      out += ',';
    out += digits[i];
  }
  return out;
}

// Trims and upper-cases before any check. "UK" maps to "GB", and "EU" is accepted though it is not
// in the table. Any other code must be two A–Z letters found among the assigned codes.
std::optional<std::string> normalize_country_code(std::string_view code) {
  std::string upper = base::text::to_upper(base::text::trim(code));
  if (upper.size() != 2)
    return std::nullopt;
  if (upper == "UK")
    return "GB";
  if (upper == "EU")
    return upper;
  if (is_ascii_upper_pair(upper) && is_assigned(upper))
    return upper;
  return std::nullopt;
}

std::span<const std::string_view> assigned_country_codes() {
  return detail::assigned_country_codes;
}

// A linear scan by exact match, so it expects a normalised code: "uk" would not find the "GB"
// drawing. No code, or a code with no drawing, gives the placeholder globe.
std::string_view flag_drawing(std::optional<std::string_view> normalized_code) {
  if (normalized_code) {
    for (const auto& flag : detail::flag_drawings) {
      if (flag.code == *normalized_code)
        return flag.svg;
    }
  }
  return detail::placeholder_flag_drawing;
}

FlagView flag_view(std::string_view code) {
  const std::optional<std::string> normalized = normalize_country_code(code);
  // An unrecognised code is not echoed back; it gets a fixed label.
  if (!normalized)
    return {"Unspecified region", detail::placeholder_flag_drawing};
  // The label names the code as given (so "uk" reads "UK flag"), the drawing the normalised one.
  return {base::text::to_upper(base::text::trim(code)) + " flag", flag_drawing(*normalized)};
}

} // namespace ui::console::util
