#pragma once
// The answers of the sign-in calls: LoginOutcome (console_login) and RecoveryLogin
// (console_login_recovery).

#include <base/json_record.hpp>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <variant>

namespace api {

// A one-key object whose key names the variant: {"Token": text}, {"Mfa": {"state_token": text,
// "options": any}} or {"Enroll": text}. Any other shape fails the call.
struct LoginOutcome {
  struct Token {
    std::string token; // the session token
    bool operator==(const Token&) const = default;
  };
  struct Mfa {
    std::string state_token;
    nlohmann::json options; // passkey request options, null included
    bool operator==(const Mfa&) const = default;
  };
  struct Enroll {
    std::string text; // not interpreted
    bool operator==(const Enroll&) const = default;
  };

  std::variant<Token, Mfa, Enroll> value;
  bool operator==(const LoginOutcome&) const = default;
};

struct RecoveryLogin {
  std::string token;
  std::uint32_t codes_left = 0;
  bool operator==(const RecoveryLogin&) const = default;
};

constexpr auto json_record(std::type_identity<LoginOutcome::Mfa>) {
  using namespace base::json::fields;
  return base::json::record<LoginOutcome::Mfa>(
      "struct variant LoginOutcome::Mfa", required("state_token", &LoginOutcome::Mfa::state_token),
      required("options", &LoginOutcome::Mfa::options));
}

constexpr auto json_record(std::type_identity<RecoveryLogin>) {
  using namespace base::json::fields;
  return base::json::record<RecoveryLogin>("struct RecoveryLogin",
                                           required("token", &RecoveryLogin::token),
                                           required("codes_left", &RecoveryLogin::codes_left));
}

// Reads a LoginOutcome by its variant rules (found by the record reader).
bool json_read(base::json::Reader& reader, LoginOutcome& out);

} // namespace api
