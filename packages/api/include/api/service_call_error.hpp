#pragma once
// A failed server call, and the error body the service answers a failed call with.

#include <base/json_record.hpp>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace api {

// The JSON body of an answer whose status is not 2xx.
struct ServiceErrorBody {
  std::string message;
  std::uint16_t code = 0;
  std::optional<nlohmann::json> data; // null counts as none
  bool operator==(const ServiceErrorBody&) const = default;
};

constexpr auto json_record(std::type_identity<ServiceErrorBody>) {
  using namespace base::json::fields;
  return base::json::record<ServiceErrorBody>(
      "struct ServiceErrorBody", required("message", &ServiceErrorBody::message),
      required("code", &ServiceErrorBody::code), optional("data", &ServiceErrorBody::data));
}

// The kinds of failed call; the names are also the keys of an error encoded in an error body's
// "data".
enum class ServiceCallErrorKind {
  ServerError,              // the service answered with a non-2xx status
  Request,                  // the request was not sent or no answer arrived
  StreamError,              //
  Registration,             //
  UnsupportedRequestMethod, // the kinds from here on are only ever
  MiddlewareError,          // decoded from an error body, except
  Deserialization,          // Deserialization: an answer that failed to read
  Serialization,            //
  Args,                     //
  MissingArg,               //
  Response,                 //
};

std::string_view kind_name(ServiceCallErrorKind kind);

// A failed call. Callers use only its display text.
struct ServiceCallError {
  ServiceCallErrorKind kind = ServiceCallErrorKind::Request;
  // ServerError: the service's message. Request: the transport text. Every other kind: its text.
  std::string text;
  std::uint16_t code = 0;                // ServerError only
  std::optional<nlohmann::json> details; // ServerError only

  static ServiceCallError server_error(std::string message, std::uint16_t code,
                                       std::optional<nlohmann::json> details = std::nullopt);
  static ServiceCallError request(std::string transport_text);
  static ServiceCallError deserialization(std::string reader_message);

  // "error running server function: M (details: None)", "error reaching server to call server
  // function: T ", "error deserializing server function results: R", ...
  std::string display_text() const;

  bool operator==(const ServiceCallError&) const = default;
};

// What went wrong in the HTTP client, and the text a "Request" error carries for it.
enum class TransportFailure {
  Building,    // "error building request: {}"
  Serializing, // "error serializing request body: {}"
  Redirect,    // "error following redirect: {}"
  Status,      // "error receiving status code: {} ({})"
  Timeout,     // "error timing out: {}"
  Sending,     // "error sending request: {}"
  Connection,  // "error upgrading connection: {}"
  Body,        // "request or response body error: {}"
  Decoding,    // "error decoding response body: {}"
};

// `detail` is the HTTP client's own message; `status` is used by the Status form only.
std::string transport_text(TransportFailure failure, std::string_view detail, unsigned status = 0);

} // namespace api
