#pragma once
// HTML character references as the Markdown parser reports them ("&amp;", "&#38;", "&#x26;").

#include <array>
#include <cstddef>
#include <md4c.h>
#include <string>
#include <string_view>

namespace ui::chat::transcript::detail {

struct NamedEntity {
  std::string_view name; // without "&" and ";"
  char32_t first;
  char32_t second; // 0 when the reference stands for one character
};
extern const std::array<NamedEntity, 2125> kNamedEntities;

// Appends what the reference stands for: numeric references by their code point (U+FFFD for zero,
// surrogates and values beyond Unicode), named ones by the table; an unknown name is appended as
// written.
void append_decoded_entity(std::string& out, std::string_view reference);

// The attribute's text with its references decoded and NUL characters replaced by U+FFFD.
std::string decode_attribute(const MD_ATTRIBUTE& attribute);

} // namespace ui::chat::transcript::detail
