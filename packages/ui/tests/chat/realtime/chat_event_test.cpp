// Reading chat events and writing client messages, byte for byte.

#include "ui/chat/realtime/chat_event.hpp"
#include "ui/chat/realtime/client_message.hpp"

#include <gtest/gtest.h>
#include <span>

namespace {

using namespace ui::chat::realtime;
using E = ChatEvent;

struct DecodeCase {
  const char* frame;
  std::optional<ChatEvent> expected; // none: the frame does not decode
};

// Runs each case in table order. A frame that should decode must decode and equal the expected
// event. For a refused frame, only the failure is checked, never which error the reader gives.
void expect_decoding(std::span<const DecodeCase> cases) {
  for (const auto& c : cases) {
    auto decoded = decode_chat_event(c.frame);
    if (c.expected) {
      // ASSERT_TRUE returns from expect_decoding on failure, so cases after the first wrongly
      // refused frame are not run. The streamed decoded.error() is evaluated only when the
      // assertion fails, which is exactly when decoded holds an error.
      ASSERT_TRUE(decoded) << c.frame << ": " << decoded.error();
      EXPECT_EQ(*decoded, *c.expected) << c.frame;
    } else {
      // A refused frame has no expected event to compare, so only the absence of a value is
      // asserted.
      EXPECT_FALSE(decoded) << c.frame;
    }
  }
}

// Builds a token event with sub defaulting to none. This lets token("a") stand for both a missing
// "sub" and "sub":null in the tables below, since the reader must map both to the same event.
ChatEvent token(std::string text, std::optional<std::uint32_t> sub = std::nullopt) {
  return {E::Token{std::move(text), sub}};
}

// Every event kind appears once with its fields at edge values. Examples are a sub of 4294967295
// (the largest uint32), token counts of INT64_MIN and INT64_MAX, an empty task string, and a
// "use_case":null that must read as none. The done frame also spans a line break inside the raw
// string, so white space between members is exercised.
TEST(DecodeChatEvent, ReadsEveryKindInObjectForm) {
  const DecodeCase cases[] = {
      {R"({"type":"token","text":"Hi"})", token("Hi")},
      {R"({"type":"tool_call_started","tool":"fs.read","args_preview":"a.txt","sub":3})",
       ChatEvent{E::ToolCallStarted{"fs.read", "a.txt", 3U}}},
      {R"({"type":"approval_required","approval_id":"ap1","tool":"shell.exec","summary":"ls"})",
       ChatEvent{E::ApprovalRequired{"ap1", "shell.exec", "ls"}}},
      {R"({"type":"tool_result","tool":"fs.read","ok":false,"output_preview":"denied"})",
       ChatEvent{E::ToolResult{"fs.read", false, "denied", std::nullopt}}},
      {R"({"type":"runner_status","online":true})", ChatEvent{E::RunnerStatus{true}}},
      {R"({"type":"sub_agent","sub":4294967295,"status":"done","task":""})",
       ChatEvent{E::SubAgent{4294967295U, "done", ""}}},
      {R"({"type":"done","input_tokens":-9223372036854775808,"output_tokens":9223372036854775807,
          "request_id":"r1","decision":"reroute","use_case":null})",
       ChatEvent{E::Done{INT64_MIN, INT64_MAX, "r1", "reroute", std::nullopt}}},
      {R"({"type":"title_updated","title":"Plans"})", ChatEvent{E::TitleUpdated{"Plans"}}},
      {R"({"type":"error","code":"rate_limited","message":"Slow down"})",
       ChatEvent{E::Error{"rate_limited", "Slow down"}}},
  };
  expect_decoding(cases);
}

// Rules are grouped by the comment before each block. Every refused frame here differs from an
// accepted one by a single change (tag case, a repeated key, a null, a number's spelling, trailing
// bytes), so each case isolates one rule.
TEST(DecodeChatEvent, KeepsToTheReadingRules) {
  const DecodeCase cases[] = {
      // The tag: anywhere, exactly once, a string naming a kind, case included.
      {R"({"text":"a","type":"token"})", token("a")},
      {R"({"text":"a","sub":1,"type":"token"})", token("a", 1)},
      {R"({"text":"a"})", std::nullopt},
      {R"({"type":"Token","text":"a"})", std::nullopt},
      {R"({"type":"token","text":"a","type":"token"})", std::nullopt},
      {R"({"type":1,"text":"a"})", std::nullopt},
      {R"({"type":"ping"})", std::nullopt},
      {R"({"type":"t\u006fken","text":"a"})", token("a")}, // escapes are read before comparing
      // Unknown keys are skipped whatever they hold, twice included; known keys may not repeat.
      {R"({"type":"token","id":7,"text":"a","id":{"x":[1,2]}})", token("a")},
      {R"({"type":"runner_status","online":false,"text":"x","text":"y"})",
       ChatEvent{E::RunnerStatus{false}}},
      {R"({"type":"token","text":"a","text":"b"})", std::nullopt},
      // Optional fields: missing or null is none; required fields are required, null refused.
      {R"({"type":"token","text":"a","sub":null})", token("a")},
      {R"({"type":"token","text":"a","sub":0})", token("a", 0)},
      {R"({"type":"token","text":null})", std::nullopt},
      {R"({"type":"token"})", std::nullopt},
      {R"({"type":"done","input_tokens":0,"output_tokens":0,"request_id":"r"})",
       ChatEvent{E::Done{0, 0, "r", std::nullopt, std::nullopt}}},
      {R"({"type":"done","output_tokens":0,"request_id":"r"})", std::nullopt},
      {R"({"type":"error","message":"m"})", std::nullopt},
      // Exact integers in range.
      {R"({"type":"token","text":"a","sub":-1})", std::nullopt},
      {R"({"type":"token","text":"a","sub":4294967296})", std::nullopt},
      {R"({"type":"token","text":"a","sub":2.0})", std::nullopt},
      {R"({"type":"token","text":"a","sub":1e0})", std::nullopt},
      {R"({"type":"token","text":"a","sub":"1"})", std::nullopt},
      {R"({"type":"done","input_tokens":1.5,"output_tokens":0,"request_id":"r"})", std::nullopt},
      {R"({"type":"done","input_tokens":9223372036854775808,"output_tokens":0,"request_id":"r"})",
       std::nullopt},
      {R"({"type":"runner_status","online":1})", std::nullopt},
      // One value per frame; only JSON white space after it.
      {"{\"type\":\"token\",\"text\":\"a\"} \t\r\n", token("a")},
      {R"({"type":"token","text":"a"}{"type":"token","text":"b"})", std::nullopt},
      {R"({"type":"token","text":"a"} x)", std::nullopt},
      {"{\"type\":\"token\",\"text\":\"a\"}\f", std::nullopt},
      {R"("token")", std::nullopt},
      {"", std::nullopt},
      {R"({"type":"token","text":"a")", std::nullopt},
  };
  expect_decoding(cases);
}

// The array form is [tag, field1, field2, ...] in the event's declared field order. Optional
// fields are written as null rather than left out, so the array's length must match the field
// count exactly. For example, tool_result needs five elements, and four is refused.
TEST(DecodeChatEvent, ReadsTheArrayFormByPosition) {
  const DecodeCase cases[] = {
      {R"(["runner_status",true])", ChatEvent{E::RunnerStatus{true}}},
      {R"(["token","x",null])", token("x")},
      {R"(["token","x",7])", token("x", 7)},
      // Every field must be given, optional ones too; nothing beyond the last.
      {R"(["token","x"])", std::nullopt},
      {R"(["token","x",null,null])", std::nullopt},
      {R"(["tool_result","fs.read",true,"ok"])", std::nullopt},
      {R"(["tool_result","fs.read",true,"ok",null])",
       ChatEvent{E::ToolResult{"fs.read", true, "ok", std::nullopt}}},
      // Only "done" may leave its decision and use case off at the end.
      {R"(["done",1,2,"r"])", ChatEvent{E::Done{1, 2, "r", std::nullopt, std::nullopt}}},
      {R"(["done",1,2,"r","refuse"])", ChatEvent{E::Done{1, 2, "r", "refuse", std::nullopt}}},
      {R"(["done",1,2,"r",null,"dlp:mask:EMAIL"])",
       ChatEvent{E::Done{1, 2, "r", std::nullopt, "dlp:mask:EMAIL"}}},
      {R"(["done",1,2])", std::nullopt},
      {R"(["done",1,2,"r",null,null,null])", std::nullopt},
      // The tag is the first element, exactly as in the object form.
      {R"([])", std::nullopt},
      {R"([1,"x",null])", std::nullopt},
      {R"(["Token","x",null])", std::nullopt},
      {R"(["token",1,null])", std::nullopt},
      {R"(["runner_status",true] [])", std::nullopt},
  };
  expect_decoding(cases);
}

TEST(EncodeClientMessage, WritesCompactJsonInItsFixedOrder) {
  struct Case {
    ClientMessage message;
    const char* expected;
  };
  const Case cases[] = {
      {{ClientMessage::UserMessage{"Hello", "mistral/mistral-small-latest", "agent"}},
       R"({"type":"user_message","content":"Hello","model":"mistral/mistral-small-latest","mode":"agent"})"},
      {{ClientMessage::UserMessage{"Hi", std::nullopt, std::nullopt}},
       R"({"type":"user_message","content":"Hi","model":null})"},
      {{ClientMessage::UserMessage{"say \"x\" \\ y\nz\u00e9/\x01\x7f", std::nullopt, "quick"}},
       "{\"type\":\"user_message\",\"content\":\"say \\\"x\\\" \\\\ y\\nz\u00e9/\\u0001\x7f\","
       "\"model\":null,\"mode\":\"quick\"}"},
      {{ClientMessage::Approve{"ap-1", true}},
       R"({"type":"approve","approval_id":"ap-1","approve":true})"},
      {{ClientMessage::Approve{"ap-2", false}},
       R"({"type":"approve","approval_id":"ap-2","approve":false})"},
  };
  // EXPECT_EQ rather than ASSERT, so every mismatching message is reported in one run.
  for (const auto& c : cases) {
    EXPECT_EQ(encode_client_message(c.message), c.expected);
  }
}

} // namespace
