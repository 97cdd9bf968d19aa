/*
 * Turns the character references and attribute texts the Markdown parser reports into plain UTF-8.
 * Numeric references are converted digit by digit into a code point, and named ones are looked up
 * in the `kNamedEntities` table. `decode_attribute` walks an attribute's parts and sends each
 * entity part through `append_decoded_entity`.
 */
#include "chat/markdown_entities.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"

#include <algorithm>

namespace ui::chat::transcript::detail {
namespace {

using base::utf8::kReplacementCharacter;

// Zero, surrogates and values beyond Unicode as U+FFFD.
void append_code_point(std::string& out, char32_t c) {
  // Only zero is mapped here; every other value goes to `base::utf8::append` as it is.
  base::utf8::append(out, c == 0 ? kReplacementCharacter : c);
}

// "#123" or "#x7B" (the parser has checked the digits and their number).
char32_t numeric_value(std::string_view body) {
  // The body still holds its "#", so an "x" or "X" right after it marks hex. For example, "#x7B"
  // gives 7 * 16 + 11 = 123, and "#123" gives 123 in decimal.
  bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
  char32_t value = 0;
  for (char c : body.substr(hex ? 2 : 1)) {
    value = hex ? value * 16 + static_cast<char32_t>(base::text::hex_digit_value(c).value_or(0))
                : value * 10 + static_cast<char32_t>(c - '0');
  }
  return value;
}

// A binary search by name, so `kNamedEntities` must stay sorted by `name` in `std::string_view`
// order. An exact match is required, and a prefix does not count.
const NamedEntity* find_named(std::string_view name) {
  auto it = std::lower_bound(kNamedEntities.begin(), kNamedEntities.end(), name,
                             [](const NamedEntity& e, std::string_view n) { return e.name < n; });
  return it != kNamedEntities.end() && it->name == name ? &*it : nullptr;
}

} // namespace

void append_decoded_entity(std::string& out, std::string_view reference) {
  // Anything shorter than "&x;", or not framed by "&" and ";", is copied as written. This also
  // means `body` is never empty below.
  if (reference.size() < 3 || reference.front() != '&' || reference.back() != ';') {
    out += reference;
    return;
  }
  std::string_view body = reference.substr(1, reference.size() - 2);
  if (body.front() == '#') {
    append_code_point(out, numeric_value(body));
    return;
  }
  if (const NamedEntity* entity = find_named(body)) {
    append_code_point(out, entity->first);
    if (entity->second != 0) {
      append_code_point(out, entity->second);
    }
    return;
  }
  // An unknown name such as "&foo;" keeps its "&" and ";".
  out += reference;
}

std::string decode_attribute(const MD_ATTRIBUTE& attribute) {
  std::string out;
  if (attribute.text == nullptr) {
    return out;
  }
  // Each part runs from its offset to the next one. The loop stops at the offset equal to `size`,
  // which is the entry that marks where the last part ends.
  for (int i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
    MD_OFFSET begin = attribute.substr_offsets[i];
    std::string_view part(attribute.text + begin, attribute.substr_offsets[i + 1] - begin);
    switch (attribute.substr_types[i]) {
    case MD_TEXT_NULLCHAR:
      base::utf8::append(out, kReplacementCharacter);
      break;
    case MD_TEXT_ENTITY:
      append_decoded_entity(out, part);
      break;
    default:
      out += part;
      break;
    }
  }
  return out;
}

} // namespace ui::chat::transcript::detail
