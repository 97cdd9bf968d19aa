#pragma once
// One model the organisation can chat with; admin_list_models answers a list of them.

#include <base/json_record.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace api {

struct ModelView {
  std::string provider;     // "mistral", "scaleway", "openai", ...
  std::string model;        // the model's name at that provider
  std::string jurisdiction; // short code, compared without regard to ASCII case
  bool owner_is_eu = false;
  std::string region;
  std::string country;
  bool connected = false;
  bool byok = false;
  std::string kind; // "embedding" marks an embedding model
  double input_eur_per_mtok = 0.0;
  double output_eur_per_mtok = 0.0;
  std::optional<bool> supports_reasoning;
  std::optional<std::uint64_t> context_tokens;
  std::optional<bool> supports_vision;
  std::optional<bool> supports_tools;
  bool operator==(const ModelView&) const = default;
};

// The id the chat names a model by: provider, "/", model ("mistral/mistral-small-latest").
std::string model_id(const ModelView& model);

constexpr auto json_record(std::type_identity<ModelView>) {
  using namespace base::json::fields;
  using M = ModelView;
  return base::json::record<M>(
      "struct ModelView", required("provider", &M::provider), required("model", &M::model),
      required("jurisdiction", &M::jurisdiction), required("owner_is_eu", &M::owner_is_eu),
      defaulted("region", &M::region), defaulted("country", &M::country),
      defaulted("connected", &M::connected), defaulted("byok", &M::byok),
      defaulted("kind", &M::kind), defaulted("input_eur_per_mtok", &M::input_eur_per_mtok),
      defaulted("output_eur_per_mtok", &M::output_eur_per_mtok),
      optional("supports_reasoning", &M::supports_reasoning),
      optional("context_tokens", &M::context_tokens),
      optional("supports_vision", &M::supports_vision),
      optional("supports_tools", &M::supports_tools));
}

} // namespace api
