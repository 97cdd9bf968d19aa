#pragma once
// The signed-in member's account, the answer of admin_get_account.

#include <base/json_record.hpp>
#include <string>
#include <type_traits>

namespace api {

// Second-factor state of the account; every flag is carried only.
struct TwoFactor {
  bool required = false;
  bool satisfied = false;
  bool exempt = false;
  bool has_passkey = false;
  bool operator==(const TwoFactor&) const = default;
};

struct AccountView {
  std::string email;
  std::string user_id; // runner provisioning takes it as the owner of this machine's runner
  std::string org_id;
  std::string org_name;
  std::string org_kind;
  std::string role;
  bool email_verified = false;
  TwoFactor two_factor; // absent: all four flags false
  bool operator==(const AccountView&) const = default;
};

constexpr auto json_record(std::type_identity<TwoFactor>) {
  using namespace base::json::fields;
  return base::json::record<TwoFactor>(
      "struct TwoFactor", required("required", &TwoFactor::required),
      required("satisfied", &TwoFactor::satisfied), required("exempt", &TwoFactor::exempt),
      required("has_passkey", &TwoFactor::has_passkey));
}

constexpr auto json_record(std::type_identity<AccountView>) {
  using namespace base::json::fields;
  return base::json::record<AccountView>(
      "struct AccountView", required("email", &AccountView::email),
      required("user_id", &AccountView::user_id), required("org_id", &AccountView::org_id),
      required("org_name", &AccountView::org_name), required("org_kind", &AccountView::org_kind),
      required("role", &AccountView::role),
      defaulted("email_verified", &AccountView::email_verified),
      defaulted("two_factor", &AccountView::two_factor));
}

} // namespace api
