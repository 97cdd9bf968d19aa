/*
 * Turns an HTTP status and body into a server function's result. A 2xx body is read as the
 * expected record, any other status is read as the service's error body, and a failure at either
 * step becomes a ServiceCallError. When an error body carries "data", that value is written back
 * to text and read again as a one-key encoded error whose key is a kind name from kind_name. Both
 * paths replace an empty body with "null" and reject invalid UTF-8 before any JSON reading.
 * decode_answer is defined here and explicitly instantiated for each record type the stubs ask
 * for.
 */
#include "api/answer_decoding.hpp"

#include "api/records.hpp"

#include <array>
#include <base/json_record.hpp>
#include <base/json_writer.hpp>
#include <string>
#include <vector>

namespace api {

namespace {

// The error a service encodes in an error body's "data": a one-key object naming the kind.
struct EncodedError {
  // Filled by json_read below: a ServerError sets every field, while any other kind sets only kind
  // and text, so code stays 0 and details stays empty.
  ServiceCallError error;
};

// The fields of an encoded ServerError; here the extra value is keyed "details", not "data" as in
// the error body.
struct EncodedServerError {
  std::string message;
  std::uint16_t code = 0;
  std::optional<nlohmann::json> details;
};

constexpr auto json_record(std::type_identity<EncodedServerError>) {
  using namespace base::json::fields;
  return base::json::record<EncodedServerError>("struct variant ServiceCallError::ServerError",
                                                required("message", &EncodedServerError::message),
                                                required("code", &EncodedServerError::code),
                                                optional("details", &EncodedServerError::details));
}

// Order matters: json_read uses one index into this array both for the variant list it builds and
// for the kind it sets. Index 0 must stay ServerError, the only variant with struct content.
constexpr std::array<ServiceCallErrorKind, 11> encoded_kinds = {
    ServiceCallErrorKind::ServerError,
    ServiceCallErrorKind::Request,
    ServiceCallErrorKind::StreamError,
    ServiceCallErrorKind::Registration,
    ServiceCallErrorKind::UnsupportedRequestMethod,
    ServiceCallErrorKind::MiddlewareError,
    ServiceCallErrorKind::Deserialization,
    ServiceCallErrorKind::Serialization,
    ServiceCallErrorKind::Args,
    ServiceCallErrorKind::MissingArg,
    ServiceCallErrorKind::Response,
};

bool json_read(base::json::Reader& reader, EncodedError& out) {
  // Built once, on first use, because kind_name is not constexpr; each entry pairs a kind's name
  // with its content shape.
  static const auto variants = [] {
    std::array<base::json::Variant, encoded_kinds.size()> list{};
    for (std::size_t i = 0; i < encoded_kinds.size(); ++i) {
      list[i] = {kind_name(encoded_kinds[i]), i == 0 ? base::json::Variant::Content::Struct
                                                     : base::json::Variant::Content::Newtype};
    }
    return list;
  }();
  // read_variant is handed the names and shapes and calls back with the index of the matched
  // variant; the callback reads that variant's content and returns whether it could.
  return reader.read_variant(variants, [&](std::size_t index) {
    if (encoded_kinds[index] == ServiceCallErrorKind::ServerError) {
      EncodedServerError server;
      if (!base::json::read_into(reader, server)) {
        return false;
      }
      // An optional member reads null as none, so "details": null leaves no details.
      out.error = ServiceCallError::server_error(std::move(server.message), server.code,
                                                 std::move(server.details));
      return true;
    }
    // Every kind other than ServerError carries a plain string: {"MissingArg": "id"} gives kind
    // MissingArg with text "id", displayed as "missing argument id".
    out.error.kind = encoded_kinds[index];
    return reader.read_string(out.error.text);
  });
}

// A failed read keeps the reader's full text(), whereas the encoded-error path in
// decode_error_answer takes only message.
template <class T> base::Result<T, ServiceCallError> read_success(std::string_view body) {
  auto answer = base::json::read<T>(body);
  if (!answer) {
    return base::Err{ServiceCallError::deserialization(answer.error().text())};
  }
  return std::move(answer).value();
}

} // namespace

// The order of this list fixes the switch below: index 0 is Token, 1 is Mfa, and the default
// branch handles index 2, Enroll.
bool json_read(base::json::Reader& reader, LoginOutcome& out) {
  static constexpr base::json::Variant variants[] = {
      {"Token", base::json::Variant::Content::Newtype},
      {"Mfa", base::json::Variant::Content::Struct},
      {"Enroll", base::json::Variant::Content::Newtype},
  };
  return reader.read_variant(variants, [&](std::size_t index) {
    switch (index) {
    case 0: {
      LoginOutcome::Token token;
      bool ok = reader.read_string(token.token);
      out.value = std::move(token);
      return ok;
    }
    case 1: {
      LoginOutcome::Mfa mfa;
      bool ok = base::json::read_into(reader, mfa);
      out.value = std::move(mfa);
      return ok;
    }
    default: {
      LoginOutcome::Enroll enroll;
      bool ok = reader.read_string(enroll.text);
      out.value = std::move(enroll);
      return ok;
    }
    }
  });
}

// Joins provider and model with a single "/": provider "p" and model "m" give "p/m".
std::string model_id(const ModelView& model) {
  return model.provider + "/" + model.model;
}

ServiceCallError decode_error_answer(unsigned status, std::string_view body) {
  // An empty body is read as JSON null, and that text is what the fallback message below would
  // show.
  if (body.empty()) {
    body = "null";
  }
  // Invalid UTF-8 is reported as Deserialization before any JSON reading is tried.
  if (auto fault = base::json::utf8_fault(body)) {
    return ServiceCallError::deserialization(*fault);
  }
  auto error_body = base::json::read<ServiceErrorBody>(body);
  // A body that is not an error-body object becomes a ServerError built from the status: status
  // 503 with body "busy" gives message "HTTP 503: busy" and code 503.
  if (!error_body) {
    return ServiceCallError::server_error("HTTP " + std::to_string(status) + ": " +
                                              std::string(body),
                                          static_cast<std::uint16_t>(status));
  }
  // With no data, or data null, the service's own message and code are used and no details are
  // kept.
  if (!error_body->data) {
    return ServiceCallError::server_error(std::move(error_body->message), error_body->code);
  }
  // The encoded error was read as a value already: a fault in it has no place in the body to
  // point at, so its message goes without a position.
  auto encoded = base::json::read<EncodedError>(base::json::write_value(*error_body->data));
  // An unknown kind name or wrongly shaped content turns the whole answer into a Deserialization
  // error rather than a ServerError.
  if (!encoded) {
    return ServiceCallError::deserialization(encoded.error().message);
  }
  return std::move(encoded->error);
}

template <class T>
base::Result<T, ServiceCallError> decode_answer(unsigned status, std::string_view body) {
  // An empty body is treated as JSON null before the status is looked at, so the error and success
  // paths both see the same text.
  if (body.empty()) {
    body = "null";
  }
  // Only 200 through 299 count as success; anything else, 1xx and 3xx included, goes through the
  // error-body path.
  if (status < 200 || status > 299) {
    return base::Err{decode_error_answer(status, body)};
  }
  if (auto fault = base::json::utf8_fault(body)) {
    return base::Err{ServiceCallError::deserialization(*fault)};
  }
  return read_success<T>(body);
}

// The template's body exists only in this file, so every result type a stub decodes must be listed
// here. A new record type needs a line here and one in server_functions.cpp's list of call
// instantiations, or linking fails.
template base::Result<std::string, ServiceCallError> decode_answer(unsigned, std::string_view);
template base::Result<Nothing, ServiceCallError> decode_answer(unsigned, std::string_view);
template base::Result<LoginOutcome, ServiceCallError> decode_answer(unsigned, std::string_view);
template base::Result<RecoveryLogin, ServiceCallError> decode_answer(unsigned, std::string_view);
template base::Result<AccountView, ServiceCallError> decode_answer(unsigned, std::string_view);
template base::Result<std::vector<OrgView>, ServiceCallError> decode_answer(unsigned,
                                                                            std::string_view);
template base::Result<BillingView, ServiceCallError> decode_answer(unsigned, std::string_view);
template base::Result<PolicyView, ServiceCallError> decode_answer(unsigned, std::string_view);
template base::Result<std::vector<ModelView>, ServiceCallError> decode_answer(unsigned,
                                                                              std::string_view);
template base::Result<std::vector<ConversationView>, ServiceCallError>
decode_answer(unsigned, std::string_view);
template base::Result<ConversationView, ServiceCallError> decode_answer(unsigned, std::string_view);
template base::Result<std::vector<ChatMessageView>, ServiceCallError>
decode_answer(unsigned, std::string_view);
template base::Result<std::vector<ChatRunnerView>, ServiceCallError>
decode_answer(unsigned, std::string_view);
template base::Result<CreatedChatRunner, ServiceCallError> decode_answer(unsigned,
                                                                         std::string_view);
template base::Result<std::vector<ChatDocView>, ServiceCallError> decode_answer(unsigned,
                                                                                std::string_view);

} // namespace api
