#pragma once
// Organisations the member can see (admin_list_orgs) and the spend of one tenant organisation
// (inside BillingView). Every field is carried only.

#include <base/json_record.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace api {

struct OrgView {
  std::string id;
  std::string name;
  std::string kind;
  std::string role;
  std::optional<std::string> parent_id;
  std::optional<std::int64_t> allocated_budget_microeur;
  std::int32_t margin_bps = 0;
  bool operator==(const OrgView&) const = default;
};

struct OrgSpend {
  std::string tenant_id;
  std::string org_name;
  bool is_self = false;
  std::int64_t tokens = 0;
  std::int64_t billable_cents = 0;
  std::int64_t billable_microeur = 0;
  bool operator==(const OrgSpend&) const = default;
};

constexpr auto json_record(std::type_identity<OrgView>) {
  using namespace base::json::fields;
  return base::json::record<OrgView>(
      "struct OrgView", required("id", &OrgView::id), required("name", &OrgView::name),
      required("kind", &OrgView::kind), required("role", &OrgView::role),
      optional("parent_id", &OrgView::parent_id),
      optional("allocated_budget_microeur", &OrgView::allocated_budget_microeur),
      defaulted("margin_bps", &OrgView::margin_bps));
}

constexpr auto json_record(std::type_identity<OrgSpend>) {
  using namespace base::json::fields;
  return base::json::record<OrgSpend>(
      "struct OrgSpend", required("tenant_id", &OrgSpend::tenant_id),
      required("org_name", &OrgSpend::org_name), required("is_self", &OrgSpend::is_self),
      required("tokens", &OrgSpend::tokens), required("billable_cents", &OrgSpend::billable_cents),
      defaulted("billable_microeur", &OrgSpend::billable_microeur));
}

} // namespace api
