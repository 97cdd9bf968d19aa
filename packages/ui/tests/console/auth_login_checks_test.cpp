#include "ui/console/auth_login.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

using ui::console::auth::email_looks_valid;
using ui::console::auth::password_strength;

TEST(PasswordStrength, CountsBytesAndKindsOfCharacters) {
  struct Case {
    std::string password;
    int expected;
  };
  const Case cases[] = {
      {"", 0},
      {"abcdefg", 0},                                  // seven letters: too short to look at
      {"abcdefgh", 1},                                 // eight letters
      {"abcdefg1", 2},                                 // letter and digit, short
      {"abcdefghijk1", 3},                             // letter and digit, twelve bytes
      {"abcdefghij1!", 4},                             // and a punctuation mark
      {"abcdefghij1 ", 4},                             // a space counts as a symbol
      {"abcdefghijkl", 2},                             // twelve letters, no digit
      {"12345678", 1},                                 // digits only: no letter
      {"1234567!", 2},                                 // a symbol but no letter
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 1}, // five two-byte letters are ten bytes
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 2}, // six are twelve
      {"\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4", 1}, // Arabic-Indic digits: numeric, not ASCII digits
      {"abcdefg\xD9\xA1", 1},                  // so they make no letter-and-digit pair
      {"\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4"
       "1234",
       3},                         // Greek letters count as alphabetic
      {"abcdefgh\xE2\x82\xAC", 2}, // a currency sign is a symbol
  };
  for (const auto& c : cases) {
    EXPECT_EQ(password_strength(c.password), c.expected) << c.password;
  }
}

TEST(EmailLooksValid, WantsALocalPartAndADottedDomain) {
  struct Case {
    std::string email;
    bool expected;
  };
  const Case cases[] = {
      {"ada@example.eu", true},
      {"  ada@example.eu\t", true}, // white space around is trimmed first
      {"ada@sub@example.eu", true}, // the domain part runs from the first at sign
      {"ada.example.eu", false},    // no at sign
      {"@example.eu", false},       // nothing before it
      {"ada@localhost", false},     // no "." after it
      {"ada@.example.eu", false},   // domain begins with "."
      {"ada@example.eu.", false},   // ends with "."
      {"   ", false},               // spaces only
      {"ada@example.eu. ", false},  // ends with "." once trimmed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(email_looks_valid(c.email), c.expected) << '"' << c.email << '"';
  }
}

} // namespace
