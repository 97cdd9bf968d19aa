// How an HTTP answer becomes a result or a failed call, and the display text of each failure.

#include "api/answer_decoding.hpp"
#include "api/records.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

// One row of a decoding table: the HTTP status, the raw answer body and the display text expected
// from it.
struct Case {
  unsigned status;
  std::string body;
  std::string display; // the failed call's display text; "" for success
};

// Collapses the decoded result into one string, empty when decoding succeeded and the failure's
// display text otherwise, so each table row is checked with a single comparison. It cannot tell
// two successful values apart.
template <class T> std::string outcome(unsigned status, const std::string& body) {
  auto answer = api::decode_answer<T>(status, body);
  return answer ? std::string() : answer.error().display_text();
}

TEST(AnswerDecodingTest, SuccessfulStatusesReadExactlyOneValueOfTheAnswerType) {
  const Case text_cases[] = {
      {200, R"( "wss://gw.example" )", ""},
      {299, "\"\"", ""},
      {200, "",
       "error deserializing server function results: invalid type: null, expected a "
       "string at line 1 column 4"},
      {204, "",
       "error deserializing server function results: invalid type: null, expected a "
       "string at line 1 column 4"},
      {200, R"("a" "b")",
       "error deserializing server function results: trailing characters at line 1 column 5"},
      {200, "\"abc",
       "error deserializing server function results: EOF while parsing a string at "
       "line 1 column 4"},
      {200, "\"\xC3\x28\"",
       "error deserializing server function results: invalid utf-8 sequence of 1 bytes from "
       "index 1"},
  };
  // The status and body are streamed into the failure message so a failing row can be found in the
  // table.
  for (const auto& c : text_cases) {
    EXPECT_EQ(outcome<std::string>(c.status, c.body), c.display) << c.status << " " << c.body;
  }

  // Nothing accepts null, an empty body and null with surrounding whitespace. Any real value, such
  // as a map or a string, fails as not a unit.
  const Case nothing_cases[] = {
      {200, "null", ""},
      {200, "", ""},
      {204, "", ""},
      {200, " null\n", ""},
      {200, "{}",
       "error deserializing server function results: invalid type: map, expected unit "
       "at line 1 column 0"},
      {200, "\"ok\"",
       "error deserializing server function results: invalid type: string \"ok\", "
       "expected unit at line 1 column 4"},
  };
  for (const auto& c : nothing_cases) {
    EXPECT_EQ(outcome<api::Nothing>(c.status, c.body), c.display) << c.status << " " << c.body;
  }

  // The table helper only shows failure text, so the decoded value itself is checked here: the
  // JSON quotes are gone from the string.
  auto value = api::decode_answer<std::string>(200, R"("wss://gw.example")");
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, "wss://gw.example");
}

// Any status outside 200 through 299, including 199 and 300, is read as the service's error body.
// The message is shown exactly as sent, inner spaces included, and a missing or null "data" gives
// "(details: None)". A readable variant in "data" replaces the message with that variant's own
// text. Any other "data" shape fails as a deserialization error and hides the message. A body
// without the error shape, including one whose code is 70000, is shown as "HTTP <status>: <body>",
// and an empty body appears as null there.
TEST(AnswerDecodingTest, OtherStatusesReadTheServicesErrorBody) {
  const Case cases[] = {
      // A plain error body shows its message; null data is no data.
      {401, R"({"message":"  session expired ","code":401})",
       "error running server function:   session expired  (details: None)"},
      {401, R"({"message":"session expired","code":401,"data":null})",
       "error running server function: session expired (details: None)"},
      // Statuses outside 2xx take this path, also 199 and 300.
      {199, R"({"message":"early","code":199})",
       "error running server function: early (details: None)"},
      {300, R"({"message":"choices","code":300})",
       "error running server function: choices (details: None)"},
      // An error encoded in "data" replaces the body's message.
      {400, R"({"message":"ignored","code":400,"data":{"Args":"missing field `id`"}})",
       "error deserializing server function arguments: missing field `id`"},
      {500, R"({"message":"ignored","code":500,"data":{"MissingArg":"token"}})",
       "missing argument token"},
      {500, R"({"message":"x","code":500,"data":{"Response":"r"}})", "error creating response r"},
      {500, R"({"message":"x","code":500,"data":{"StreamError":"s"}})",
       "error reading response body stream: s"},
      {500, R"({"message":"x","code":500,"data":{"Registration":"s"}})",
       "error while trying to register the server function: s"},
      {500, R"({"message":"x","code":500,"data":{"UnsupportedRequestMethod":"s"}})",
       "error trying to build `HTTP` method request: s"},
      {500, R"({"message":"x","code":500,"data":{"MiddlewareError":"s"}})",
       "error running middleware: s"},
      {500, R"({"message":"x","code":500,"data":{"Deserialization":"s"}})",
       "error deserializing server function results: s"},
      {500, R"({"message":"x","code":500,"data":{"Serialization":"s"}})",
       "error serializing server function arguments: s"},
      {500, R"({"message":"x","code":500,"data":{"Request":"error sending request: reset"}})",
       "error reaching server to call server function: error sending request: reset "},
      {500,
       R"({"message":"x","code":500,"data":{"ServerError":{"message":"inner","code":7,"details":{"b":[1],"a":null}}}})",
       R"(error running server function: inner (details: {"a":null,"b":[1]}))"},
      {500,
       R"({"message":"x","code":500,"data":{"ServerError":{"message":"inner","code":7,"details":null}}})",
       "error running server function: inner (details: None)"},
      // Any other shape of "data" is unreadable, and the body's message is not shown.
      {500, R"({"message":"hidden","code":500,"data":{"Other":"s"}})",
       "error deserializing server function results: unknown variant `Other`, expected one of "
       "`ServerError`, `Request`, `StreamError`, `Registration`, `UnsupportedRequestMethod`, "
       "`MiddlewareError`, `Deserialization`, `Serialization`, `Args`, `MissingArg`, `Response`"},
      {500, R"({"message":"hidden","code":500,"data":5})",
       "error deserializing server function results: expected value"},
      {500, R"({"message":"hidden","code":500,"data":"Args"})",
       "error deserializing server function results: invalid type: unit variant, expected "
       "newtype variant"},
      {500, R"({"message":"hidden","code":500,"data":{"Args":"a","Request":"b"}})",
       "error deserializing server function results: expected value"},
      // Not an error body: the status and the whole body.
      {502, "Bad gateway", "error running server function: HTTP 502: Bad gateway (details: None)"},
      {400, R"({"message":"no code"})",
       R"(error running server function: HTTP 400: {"message":"no code"} (details: None))"},
      {404, "", "error running server function: HTTP 404: null (details: None)"},
      {500, R"({"message":"m","code":70000})",
       R"(error running server function: HTTP 500: {"message":"m","code":70000} (details: None))"},
      // Not UTF-8: the fault.
      {500, "caf\xE9!",
       "error deserializing server function results: invalid utf-8 sequence of 1 "
       "bytes from index 3"},
      {500, "ab\xE2\x82",
       "error deserializing server function results: incomplete utf-8 byte "
       "sequence from index 2"},
  };
  // The answer type here is AccountView, but every row in this table carries a non-2xx status, so
  // each one goes through the error-body path.
  for (const auto& c : cases) {
    EXPECT_EQ(outcome<api::AccountView>(c.status, c.body), c.display) << c.status << " " << c.body;
  }
  // A plain-text error body becomes a ServerError whose code is the HTTP status, 502 here.
  auto plain = api::decode_error_answer(502, "Bad gateway");
  EXPECT_EQ(plain.kind, api::ServiceCallErrorKind::ServerError);
  EXPECT_EQ(plain.code, 502);
  // When the body has the error shape, its code also comes out as 401, the same as the status in
  // this row.
  EXPECT_EQ(api::decode_error_answer(401, R"({"message":"m","code":401})").code, 401);
}

// Transport failures wrapped as a "Request" error get the "error reaching server" prefix and keep
// a trailing space. The Status form takes the status number and puts the detail in parentheses
// after it.
TEST(AnswerDecodingTest, TransportFailuresHaveTheirOwnTexts) {
  using api::TransportFailure;
  EXPECT_EQ(
      api::ServiceCallError::request(api::transport_text(TransportFailure::Sending, "refused"))
          .display_text(),
      "error reaching server to call server function: error sending request: refused ");
  EXPECT_EQ(api::transport_text(TransportFailure::Status, "Not Found", 404),
            "error receiving status code: 404 (Not Found)");
  // Each remaining failure kind puts its own fixed phrase, then a colon, before the detail text.
  const std::pair<TransportFailure, std::string> forms[] = {
      {TransportFailure::Building, "error building request: x"},
      {TransportFailure::Serializing, "error serializing request body: x"},
      {TransportFailure::Redirect, "error following redirect: x"},
      {TransportFailure::Timeout, "error timing out: x"},
      {TransportFailure::Connection, "error upgrading connection: x"},
      {TransportFailure::Body, "request or response body error: x"},
      {TransportFailure::Decoding, "error decoding response body: x"},
  };
  for (const auto& [failure, text] : forms) {
    EXPECT_EQ(api::transport_text(failure, "x"), text);
  }
}

} // namespace
