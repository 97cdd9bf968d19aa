#pragma once
// The organisation's policy, the answer of admin_get_policy. The program acts on the two allow
// lists only (the model picker's eligibility mark); every other field is carried.

#include <base/json_record.hpp>
#include <string>
#include <type_traits>
#include <vector>

namespace api {

struct CustomTermDto {
  std::string pattern;
  std::string kind;
  std::string label;
  bool operator==(const CustomTermDto&) const = default;
};

struct NerEntitiesDto {
  bool person = true;
  bool organisation = true;
  bool location = true;
  bool operator==(const NerEntitiesDto&) const = default;
};

struct NameDetectionDto {
  bool heuristics = false;
  bool email_correlation = false;
  std::vector<std::string> directory;
  bool ner = false;
  NerEntitiesDto ner_entities;
  bool operator==(const NameDetectionDto&) const = default;
};

struct TokenNoticeDto {
  bool enabled = true;
  std::string prompt;
  bool operator==(const TokenNoticeDto&) const = default;
};

struct PolicyView {
  std::vector<std::string> allowed_jurisdictions; // empty: any
  std::vector<std::string> allowed_providers;     // empty: any
  std::string on_violation;
  std::vector<std::string> fallback_chain;
  std::string dlp_mode;
  std::vector<CustomTermDto> dlp_custom_terms;
  std::string dlp_audit_fidelity = "tokenized";
  std::vector<std::string> dlp_disabled_detectors;
  NameDetectionDto dlp_name_detection;
  TokenNoticeDto dlp_token_notice;
  bool ner_available = false;
  bool content_retention = false;
  bool exact_cache = false;
  bool semantic_cache = false;
  bool operator==(const PolicyView&) const = default;
};

constexpr auto json_record(std::type_identity<CustomTermDto>) {
  using namespace base::json::fields;
  return base::json::record<CustomTermDto>(
      "struct CustomTermDto", required("pattern", &CustomTermDto::pattern),
      required("kind", &CustomTermDto::kind), required("label", &CustomTermDto::label));
}

constexpr auto json_record(std::type_identity<NerEntitiesDto>) {
  using namespace base::json::fields;
  return base::json::record<NerEntitiesDto>(
      "struct NerEntitiesDto", defaulted("person", &NerEntitiesDto::person),
      defaulted("organisation", &NerEntitiesDto::organisation),
      defaulted("location", &NerEntitiesDto::location));
}

constexpr auto json_record(std::type_identity<NameDetectionDto>) {
  using namespace base::json::fields;
  using N = NameDetectionDto;
  return base::json::record<N>("struct NameDetectionDto", defaulted("heuristics", &N::heuristics),
                               defaulted("email_correlation", &N::email_correlation),
                               defaulted("directory", &N::directory), defaulted("ner", &N::ner),
                               defaulted("ner_entities", &N::ner_entities));
}

constexpr auto json_record(std::type_identity<TokenNoticeDto>) {
  using namespace base::json::fields;
  return base::json::record<TokenNoticeDto>("struct TokenNoticeDto",
                                            defaulted("enabled", &TokenNoticeDto::enabled),
                                            defaulted("prompt", &TokenNoticeDto::prompt));
}

constexpr auto json_record(std::type_identity<PolicyView>) {
  using namespace base::json::fields;
  using P = PolicyView;
  return base::json::record<P>(
      "struct PolicyView", required("allowed_jurisdictions", &P::allowed_jurisdictions),
      required("allowed_providers", &P::allowed_providers),
      required("on_violation", &P::on_violation), required("fallback_chain", &P::fallback_chain),
      required("dlp_mode", &P::dlp_mode), defaulted("dlp_custom_terms", &P::dlp_custom_terms),
      defaulted("dlp_audit_fidelity", &P::dlp_audit_fidelity),
      defaulted("dlp_disabled_detectors", &P::dlp_disabled_detectors),
      defaulted("dlp_name_detection", &P::dlp_name_detection),
      defaulted("dlp_token_notice", &P::dlp_token_notice),
      defaulted("ner_available", &P::ner_available),
      required("content_retention", &P::content_retention),
      defaulted("exact_cache", &P::exact_cache), required("semantic_cache", &P::semantic_cache));
}

} // namespace api
