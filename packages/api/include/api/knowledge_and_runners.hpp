#pragma once
// Knowledge documents, the member's on-device runners, and a newly registered runner.

#include <base/json_record.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace api {

struct ChatDocView {
  std::string id;
  std::string name;
  std::int64_t bytes = 0;
  std::string status;
  std::string created_at;
  bool operator==(const ChatDocView&) const = default;
};

struct ChatRunnerView {
  std::string id;
  std::string name;
  std::string status; // "active" is the value the client tests
  std::optional<std::string> version;
  std::optional<std::string> platform;
  std::optional<std::string> last_seen_at;
  bool online = false;
  bool operator==(const ChatRunnerView&) const = default;
};

struct CreatedChatRunner {
  ChatRunnerView runner;
  std::string install_token; // presented by the new runner on its first connection
  bool operator==(const CreatedChatRunner&) const = default;
};

constexpr auto json_record(std::type_identity<ChatDocView>) {
  using namespace base::json::fields;
  using D = ChatDocView;
  return base::json::record<D>("struct ChatDocView", required("id", &D::id),
                               required("name", &D::name), required("bytes", &D::bytes),
                               required("status", &D::status),
                               required("created_at", &D::created_at));
}

constexpr auto json_record(std::type_identity<ChatRunnerView>) {
  using namespace base::json::fields;
  using R = ChatRunnerView;
  return base::json::record<R>("struct ChatRunnerView", required("id", &R::id),
                               required("name", &R::name), required("status", &R::status),
                               optional("version", &R::version), optional("platform", &R::platform),
                               optional("last_seen_at", &R::last_seen_at),
                               defaulted("online", &R::online));
}

constexpr auto json_record(std::type_identity<CreatedChatRunner>) {
  using namespace base::json::fields;
  return base::json::record<CreatedChatRunner>(
      "struct CreatedChatRunner", required("runner", &CreatedChatRunner::runner),
      required("install_token", &CreatedChatRunner::install_token));
}

} // namespace api
