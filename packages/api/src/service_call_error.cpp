/*
 * Maps error kinds and transport failures to fixed texts. kind_name gives the key a kind has in an
 * encoded error, display_text wraps an error's text in its kind's prefix, and transport_text
 * builds the text a Request error carries. The factories fill every field in one step, leaving
 * code 0 and no details for each kind but ServerError.
 */
#include "api/service_call_error.hpp"

#include <base/json_writer.hpp>

namespace api {

// The names match the enumerators exactly and are the keys answer_decoding.cpp matches encoded
// errors against, so renaming one changes which bodies decode.
std::string_view kind_name(ServiceCallErrorKind kind) {
  switch (kind) {
  case ServiceCallErrorKind::ServerError:
    return "ServerError";
  case ServiceCallErrorKind::Request:
    return "Request";
  case ServiceCallErrorKind::StreamError:
    return "StreamError";
  case ServiceCallErrorKind::Registration:
    return "Registration";
  case ServiceCallErrorKind::UnsupportedRequestMethod:
    return "UnsupportedRequestMethod";
  case ServiceCallErrorKind::MiddlewareError:
    return "MiddlewareError";
  case ServiceCallErrorKind::Deserialization:
    return "Deserialization";
  case ServiceCallErrorKind::Serialization:
    return "Serialization";
  case ServiceCallErrorKind::Args:
    return "Args";
  case ServiceCallErrorKind::MissingArg:
    return "MissingArg";
  case ServiceCallErrorKind::Response:
    return "Response";
  }
  // Reached only for a value outside the enumeration.
  return "Request";
}

ServiceCallError ServiceCallError::server_error(std::string message, std::uint16_t code,
                                                std::optional<nlohmann::json> details) {
  return ServiceCallError{ServiceCallErrorKind::ServerError, std::move(message), code,
                          std::move(details)};
}

ServiceCallError ServiceCallError::request(std::string transport_text) {
  return ServiceCallError{ServiceCallErrorKind::Request, std::move(transport_text), 0,
                          std::nullopt};
}

ServiceCallError ServiceCallError::deserialization(std::string reader_message) {
  return ServiceCallError{ServiceCallErrorKind::Deserialization, std::move(reader_message), 0,
                          std::nullopt};
}

std::string ServiceCallError::display_text() const {
  switch (kind) {
  case ServiceCallErrorKind::ServerError:
    // Details are written back as compact JSON, or "None" when absent: server_error("no such id",
    // 404) displays "error running server function: no such id (details: None)".
    return "error running server function: " + text +
           " (details: " + (details ? base::json::write_value(*details) : std::string("None")) +
           ")";
  case ServiceCallErrorKind::Request:
    // The trailing space is part of the text.
    return "error reaching server to call server function: " + text + " ";
  case ServiceCallErrorKind::StreamError:
    return "error reading response body stream: " + text;
  case ServiceCallErrorKind::Registration:
    return "error while trying to register the server function: " + text;
  case ServiceCallErrorKind::UnsupportedRequestMethod:
    return "error trying to build `HTTP` method request: " + text;
  case ServiceCallErrorKind::MiddlewareError:
    return "error running middleware: " + text;
  case ServiceCallErrorKind::Deserialization:
    return "error deserializing server function results: " + text;
  case ServiceCallErrorKind::Serialization:
    return "error serializing server function arguments: " + text;
  case ServiceCallErrorKind::Args:
    return "error deserializing server function arguments: " + text;
  case ServiceCallErrorKind::MissingArg:
    return "missing argument " + text;
  case ServiceCallErrorKind::Response:
    return "error creating response " + text;
  }
  // Reached only for a value outside the enumeration, which shows its bare text.
  return text;
}

std::string transport_text(TransportFailure failure, std::string_view detail, unsigned status) {
  std::string d(detail);
  switch (failure) {
  case TransportFailure::Building:
    return "error building request: " + d;
  case TransportFailure::Serializing:
    return "error serializing request body: " + d;
  case TransportFailure::Redirect:
    return "error following redirect: " + d;
  case TransportFailure::Status:
    // Status 503 with detail "x" gives "error receiving status code: 503 (x)"; every other form
    // ignores status.
    return "error receiving status code: " + std::to_string(status) + " (" + d + ")";
  case TransportFailure::Timeout:
    return "error timing out: " + d;
  case TransportFailure::Sending:
    return "error sending request: " + d;
  case TransportFailure::Connection:
    return "error upgrading connection: " + d;
  case TransportFailure::Body:
    return "request or response body error: " + d;
  case TransportFailure::Decoding:
    return "error decoding response body: " + d;
  }
  // A value outside the enumeration falls back to the Sending form.
  return "error sending request: " + d;
}

} // namespace api
