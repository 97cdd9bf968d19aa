#pragma once
// 128-bit identifiers: random version-4 generation, strict parsing of the accepted text forms and
// the hyphenated lower-case text form. Every function here may be called from any thread.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // A random version-4 (RFC 4122 variant) identifier from the system's random source.
  static Uuid generate_v4();

  // Accepts exactly four forms, hexadecimal digits in either case:
  //   32 digits; hyphenated 8-4-4-4-12; hyphenated between "{" and "}";
  //   "urn:uuid:" (lower case only) followed by the hyphenated form.
  // Anything else gives none.
  static std::optional<Uuid> parse(std::string_view text);

  // The hyphenated lower-case form, 36 characters.
  std::string to_string() const;

  bool is_nil() const { return *this == Uuid{}; }

  auto operator<=>(const Uuid&) const = default; // NOLINT(modernize-use-nullptr)
  bool operator==(const Uuid&) const = default;
};

} // namespace base
