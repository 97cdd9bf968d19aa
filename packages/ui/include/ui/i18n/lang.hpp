#pragma once
// The UI language.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ui::i18n {

class Lang {
public:
  // In this order: the tables of every text kind are indexed by it.
  enum Value : std::uint8_t { En, Fr, De, Es, It, Pl, Nl };
  static constexpr std::size_t count = 7;

  constexpr Lang() = default;
  constexpr Lang(Value value) : value_(value) {}

  // The language whose two-letter code is exactly `code`, byte for byte ("en", "fr", "de", "es",
  // "it", "pl", "nl"); anything else, "EN" and "en-GB" included, gives none.
  static std::optional<Lang> from_code(std::string_view code);

  constexpr Value value() const { return value_; }
  constexpr std::size_t index() const { return value_; }
  // The two-letter code, e.g. "fr".
  std::string_view code() const;

  friend constexpr bool operator==(Lang, Lang) = default;

private:
  Value value_ = En;
};

// Every language, in the order of `Lang`.
inline constexpr std::array<Lang, Lang::count> all_langs = {Lang::En, Lang::Fr, Lang::De, Lang::Es,
                                                            Lang::It, Lang::Pl, Lang::Nl};

} // namespace ui::i18n
