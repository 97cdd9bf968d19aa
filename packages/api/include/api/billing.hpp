#pragma once
// The billing state of the member's organisation, the answer of admin_get_billing. The program acts
// on `blocked` only; every other field is carried.

#include "api/organisations.hpp"

#include <base/json_record.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace api {

struct BillingCharge {
  std::string id;
  std::string kind;
  std::int64_t amount_cents = 0;
  std::int64_t usage_cents = 0;
  std::int64_t surcharge_cents = 0;
  std::optional<std::string> method;
  std::string status;
  std::optional<std::string> description;
  std::optional<std::string> invoice_number;
  std::string created_at; // as the service writes it, never parsed
  bool operator==(const BillingCharge&) const = default;
};

struct BillingView {
  std::string status;
  std::optional<std::string> payment_method;
  std::string billing_mode;
  bool manually_blocked = false;
  bool blocked = false; // true: the chat page shows the billing banner
  std::optional<std::string> block_reason;
  std::int64_t free_allowance_tokens = 0;
  std::int64_t lifetime_tokens = 0;
  bool mollie_configured = false;
  bool is_root = true;
  std::int64_t total_billable_cents = 0;
  std::vector<OrgSpend> spend;
  std::string currency;
  std::int64_t fee_sepa_cents = 0;
  double fee_sepa_percent = 0.0;
  double fee_card_percent = 0.0;
  std::int64_t fee_card_fixed_cents = 0;
  std::int64_t fee_invoice_cents = 0;
  double fee_invoice_percent = 0.0;
  std::optional<std::int32_t> invoice_due_days;
  std::optional<std::string> invoice_email;
  std::vector<BillingCharge> charges;
  bool operator==(const BillingView&) const = default;
};

constexpr auto json_record(std::type_identity<BillingCharge>) {
  using namespace base::json::fields;
  using C = BillingCharge;
  return base::json::record<C>(
      "struct BillingCharge", required("id", &C::id), required("kind", &C::kind),
      required("amount_cents", &C::amount_cents), required("usage_cents", &C::usage_cents),
      required("surcharge_cents", &C::surcharge_cents), optional("method", &C::method),
      required("status", &C::status), optional("description", &C::description),
      optional("invoice_number", &C::invoice_number), required("created_at", &C::created_at));
}

constexpr auto json_record(std::type_identity<BillingView>) {
  using namespace base::json::fields;
  using B = BillingView;
  return base::json::record<B>(
      "struct BillingView", required("status", &B::status),
      optional("payment_method", &B::payment_method), defaulted("billing_mode", &B::billing_mode),
      defaulted("manually_blocked", &B::manually_blocked), required("blocked", &B::blocked),
      optional("block_reason", &B::block_reason),
      required("free_allowance_tokens", &B::free_allowance_tokens),
      required("lifetime_tokens", &B::lifetime_tokens),
      required("mollie_configured", &B::mollie_configured), defaulted("is_root", &B::is_root),
      defaulted("total_billable_cents", &B::total_billable_cents), defaulted("spend", &B::spend),
      required("currency", &B::currency), required("fee_sepa_cents", &B::fee_sepa_cents),
      defaulted("fee_sepa_percent", &B::fee_sepa_percent),
      required("fee_card_percent", &B::fee_card_percent),
      required("fee_card_fixed_cents", &B::fee_card_fixed_cents),
      defaulted("fee_invoice_cents", &B::fee_invoice_cents),
      defaulted("fee_invoice_percent", &B::fee_invoice_percent),
      optional("invoice_due_days", &B::invoice_due_days),
      optional("invoice_email", &B::invoice_email), defaulted("charges", &B::charges));
}

} // namespace api
