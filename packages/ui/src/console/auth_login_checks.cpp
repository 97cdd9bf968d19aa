/*
 * Checks the sign-in fields as the user types: a 0 to 4 password strength and a rough e-mail shape
 * check. Both only drive on-screen hints.
 */
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "ui/console/auth_login.hpp"

namespace ui::console::auth {

namespace {
bool is_ascii_digit(char32_t c) {
  return c >= U'0' && c <= U'9';
}
} // namespace

// Examples: "abcdefgh" (8 bytes) gives 1, "abcdef12" gives 2, "abcdef12345x" (12 bytes, letters
// and digits) gives 3, and "abcdef12!xyz" gives 4. Anything under 8 bytes gives 0.
int password_strength(std::string_view password) {
  // Bytes, not characters: five two-byte letters count as ten.
  const std::size_t length = password.size();
  if (length < 8)
    return 0;
  const bool long_enough = length >= 12;

  bool has_digit = false;
  bool has_letter = false;
  bool has_symbol = false;
  for (std::size_t offset = 0; offset < password.size();) {
    const auto c = base::utf8::decode_next(password, offset);
    // A position that does not decode sets none of the three flags.
    if (!c)
      continue;
    has_digit = has_digit || is_ascii_digit(*c);
    const bool alphabetic = base::text::is_alphabetic(*c);
    has_letter = has_letter || alphabetic;
    // Anything that is neither alphabetic nor numeric, including a space, counts as a symbol.
    has_symbol = has_symbol || (!alphabetic && !base::text::is_numeric(*c));
  }

  int strength = long_enough ? 2 : 1;
  // Mixing digits and letters raises the base by one. A symbol adds one more, so the result never
  // goes above 4.
  if (has_digit && has_letter)
    strength = long_enough ? 3 : 2;
  if (has_symbol)
    strength += 1;
  return strength;
}

bool email_looks_valid(std::string_view email) {
  const std::string_view trimmed = base::text::trim(email);
  const std::size_t at = trimmed.find('@');
  if (at == std::string_view::npos)
    return false;
  const std::string_view local = trimmed.substr(0, at);
  const std::string_view domain = trimmed.substr(at + 1);
  // Rejects a missing local part ("@b.c"), a domain with no dot ("a@b"), a domain that starts with
  // a dot ("a@.com") and an address that ends with a dot ("a@b.").
  return !local.empty() && domain.find('.') != std::string_view::npos && !domain.starts_with('.') &&
         !trimmed.ends_with('.');
}

} // namespace ui::console::auth
