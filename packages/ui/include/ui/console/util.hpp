#pragma once
// Formatting helpers shared by the sign-in screens and the chat: the display text of a failed
// server call, provider names, residency badges, euro amounts and region codes with their flags.
//
// Every function is pure, never fails, and may be called from any thread.

#include "api/service_call_error.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui::console::util {

// The text shown for a failed server call, from the call's display text: trimmed, without the
// leading "error running server function: ", and cut at the last " (details: " when the text
// ends with ")", then trimmed again. Other kinds of failure keep their prefix. May be empty.
std::string server_error_text(const api::ServiceCallError& error);
std::string server_error_text(std::string_view display_text);

// The display name of a provider id: a known id gives its name ("azure" gives "Azure OpenAI"),
// any other id is title-cased piece by piece and joined with "-" ("aws_bedrock" gives
// "Aws-Bedrock").
std::string provider_label(std::string_view id);

// The pieces of `text` cut at every "-" and "_" (empty pieces kept), each with its first
// character upper-cased and the rest lower-cased.
std::vector<std::string> split_title_case(std::string_view text);

// The pieces of `text` cut at every `separator` (empty pieces kept), each with its first character
// upper-cased and the rest unchanged.
std::vector<std::string> split_capitalized(std::string_view text, char32_t separator);

struct ResidencyBadge {
  std::string_view tone; // "t-canal", "t-amber" or "t-oxide"
  std::string label;

  bool operator==(const ResidencyBadge&) const = default;
};

// EU-owned: "EU sovereign"; a region of exactly "eu" in either case: "EU-region · US-owned";
// anything else: "non-EU · " and the region as given.
ResidencyBadge residency_badge(bool owner_is_eu, std::string_view region);

// A euro amount: "-" for a negative amount, "€", then four decimals below one cent and otherwise
// whole cents (half away from zero) with "," between groups of three digits. Not-a-number gives
// "€0.00"; amounts beyond the largest 64-bit count of cents give that count.
std::string format_eur(double amount);

// `value` in decimal digits with "," before every group of three from the right, "-" in front of
// a negative value.
std::string group_thousands(std::int64_t value);

// The two-letter code of a region as the service spells it, trimmed and upper-cased: an assigned
// ISO 3166-1 alpha-2 code, "EU", or "UK" read as "GB"; none for anything else.
std::optional<std::string> normalize_country_code(std::string_view code);

// The officially assigned ISO 3166-1 alpha-2 codes, in ascending order.
std::span<const std::string_view> assigned_country_codes();

// The SVG drawing of a normalised region code, or a neutral placeholder when there is no code or
// no drawing for it.
std::string_view flag_drawing(std::optional<std::string_view> normalized_code);

// What the region flag shows for a code as the service gives it.
struct FlagView {
  std::string aria_label; // "{code} flag" with the code trimmed and upper-cased, or
                          // "Unspecified region" when the code names no region
  std::string_view svg;

  bool operator==(const FlagView&) const = default;
};
FlagView flag_view(std::string_view code);

} // namespace ui::console::util
