/*
 * Checks the runner's tunnel message code: up messages serialized to exact JSON text, down frames
 * parsed into RunnerDownMsg variants, malformed or ill-shaped frames refused with one-line errors
 * naming a line and column, and a nesting limit that applies only to values the reader keeps.
 * Frames are gathered in accepted_frames, refused_frames and nesting_frames so the measuring path,
 * measure_down_msg followed by build_down_msg with the same text, can run over all of them and be
 * held to parse_down_msg's outcomes, error texts and messages. The last tests check what measuring
 * counts and the default policy.
 */
#include "trelm_chat_runner/tunnel/messages.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using trelm_chat_runner::tunnel::build_down_msg;
using trelm_chat_runner::tunnel::built_bytes;
using trelm_chat_runner::tunnel::default_policy;
using trelm_chat_runner::tunnel::down_msg_tag;
using trelm_chat_runner::tunnel::measure_down_msg;
using trelm_chat_runner::tunnel::MeasuredDownMsg;
using trelm_chat_runner::tunnel::parse_down_msg;
using trelm_chat_runner::tunnel::RunnerDownMsg;
using trelm_chat_runner::tunnel::RunnerPolicy;
using trelm_chat_runner::tunnel::RunnerUpMsg;
using trelm_chat_runner::tunnel::serialize_up_msg;

// The lower-case dashed form, which serializing writes; frames below give the same id upper-case,
// undashed or as a URN and must parse to an equal value.
constexpr const char* kId = "0123abcd-4567-89ef-0a1b-2c3d4e5f6789";
constexpr const char* kOtherId = "ffeeddcc-bbaa-4999-8888-777766665555";

// Calls value() on the parse result, so every text passed here must parse; some calls pass
// upper-case text without dashes that names the same id as kId.
base::Uuid uuid(std::string_view text) {
  return base::Uuid::parse(text).value();
}

std::string serialized(const RunnerUpMsg& msg) {
  return serialize_up_msg(msg);
}

// Nested arrays: "[[[...]]]" with `depth` levels.
std::string nested(std::size_t depth) {
  // nested(3) is "[[[]]]": each level adds one bracket at each end, so the text is 2 × depth bytes
  // and nested(0) is empty.
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(SerializeUpMsg, WritesEachVariantByteForByte) {
  struct Case {
    RunnerUpMsg msg;
    std::string expected;
  };
  // Absent tokens are written as null rather than left out, Hello keeps the member order protocol,
  // install_token, runner_token, version, platform, and the tool result's id, given upper-case
  // without dashes, comes out as kId.
  const Case cases[] = {
      {RunnerUpMsg::Heartbeat{"0.1.0"}, R"({"type":"heartbeat","version":"0.1.0"})"},
      {RunnerUpMsg::Hello{1, std::nullopt, "rt-1", "0.1.0", "linux"},
       R"({"type":"hello","protocol":1,"install_token":null,"runner_token":"rt-1",)"
       R"("version":"0.1.0","platform":"linux"})"},
      {RunnerUpMsg::Hello{1, "it-1", std::nullopt, "0.1.0", "linux"},
       R"({"type":"hello","protocol":1,"install_token":"it-1","runner_token":null,)"
       R"("version":"0.1.0","platform":"linux"})"},
      {RunnerUpMsg::Hello{65535, std::nullopt, std::nullopt, "0.1.0", "linux"},
       R"({"type":"hello","protocol":65535,"install_token":null,"runner_token":null,)"
       R"("version":"0.1.0","platform":"linux"})"},
      {RunnerUpMsg::ToolResult{
           uuid("0123ABCD456789EF0A1B2C3D4E5F6789"), false, {{"error", "unknown tool: x"}}},
       std::string(R"({"type":"tool_result","id":")") + kId +
           R"(","ok":false,"output":{"error":"unknown tool: x"}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serialized(c.msg), c.expected);
  }
  // 38 is the exact length of the heartbeat text above, brace to brace, so any added space or
  // trailing newline fails here.
  EXPECT_EQ(serialized(RunnerUpMsg::Heartbeat{"0.1.0"}).size(), 38u);
}

TEST(SerializeUpMsg, SortsOutputKeysAtEveryDepthAndEscapesOnlyWhatJsonRequires) {
  // Keys go in out of order at both depths and inside an array's object, with "Alpha" beside
  // "alpha": the expected text orders by byte, so 'A' (0x41) precedes 'a' (0x61).
  nlohmann::json inner = nlohmann::json::object();
  inner["z"] = 1;
  inner["b"] = nlohmann::json::array({nlohmann::json{{"y", true}, {"x", nullptr}}});
  nlohmann::json output = nlohmann::json::object();
  output["zeta"] = inner;
  output["alpha"] = std::string("line\nunit\x1f\"quote\" back\\slash /é\t\b\f\r");
  output["Alpha"] = -7;

  const std::string text = serialized(RunnerUpMsg::ToolResult{uuid(kId), true, std::move(output)});
  EXPECT_EQ(text, std::string(R"({"type":"tool_result","id":")") + kId +
                      R"(","ok":true,"output":{"Alpha":-7,)"
                      R"("alpha":"line\nunit\u001f\"quote\" back\\slash /é\t\b\f\r",)"
                      R"("zeta":{"b":[{"x":null,"y":true}],"z":1}}})");
}

TEST(SerializeUpMsg, WritesTextThatIsNotUtf8WithAReplacementCharacterForEachIllFormedPart) {
  // As the tools report names and output that are not UTF-8 (base::utf8::lossy): one U+FFFD for a
  // stray byte, one for a sequence cut short, in every string: texts, keys and values.
  const std::string fffd = "\xEF\xBF\xBD";
  nlohmann::json output = nlohmann::json::object();
  // The literal is split after \x82 because a hex escape takes every hex digit that follows, so
  // "\x82b" would be one escape; \xE2\x82 is a three-byte sequence cut short and the final \xC3 a
  // two-byte one, giving two U+FFFD.
  output["name\xFF"] = "a\xE2\x82"
                       "b\xC3";
  // Two stray bytes give two U+FFFD, one each; "list" sorts before "name\xFF" in the expected
  // text.
  output["list"] = nlohmann::json::array({"\xFE\xFF"});
  EXPECT_EQ(serialized(RunnerUpMsg::ToolResult{uuid(kId), true, output}),
            std::string(R"({"type":"tool_result","id":")") + kId + R"(","ok":true,"output":{)" +
                R"("list":[")" + fffd + fffd + R"("],"name)" + fffd + R"(":"a)" + fffd + "b" +
                fffd + R"("}})");
  // 0x80 is a continuation byte with no lead and 0xE2 at the end starts a sequence that never
  // finishes: one U+FFFD each.
  EXPECT_EQ(serialized(RunnerUpMsg::Hello{1, std::nullopt, "rt\x80", "0.1.0\xE2", "linux"}),
            R"({"type":"hello","protocol":1,"install_token":null,"runner_token":"rt)" + fffd +
                R"(","version":"0.1.0)" + fffd + R"(","platform":"linux"})");
}

// Frames in every accepted form, with the message each carries.
struct Accepted {
  std::string text;
  RunnerDownMsg expected;
};
std::vector<Accepted> accepted_frames() {
  const std::string id = kId;
  // Expected both when approval_id is absent and when it is null; approved differs only in
  // carrying kOtherId, which its frame writes inside braces.
  const RunnerDownMsg::ToolCall call{uuid(kId), "fs.read", {{"path", "a.txt"}}, std::nullopt};
  RunnerDownMsg::ToolCall approved = call;
  approved.approval_id = uuid(kOtherId);
  return {
      {R"({"type":"registered","data":{"runner_id":")" + id + R"(","runner_token":"t\u00e9"}})",
       RunnerDownMsg::Registered{uuid(kId), "té"}},
      {R"({"type":"hello_ok","data":{"runner_id":")" + id + R"("}})",
       RunnerDownMsg::HelloOk{uuid(kId)}},
      {R"({"type":"denied","data":{"reason":"revoked"}})", RunnerDownMsg::Denied{"revoked"}},
      // "data" before "type", other members anywhere, whitespace around.
      {" \r\n\t{\"x\":[1,{\"y\":2}],\"data\":{\"reason\":\"r\"},\"z\":null,\"type\":\"denied\","
       "\"w\":\"\"}\n",
       RunnerDownMsg::Denied{"r"}},
      // Content members in any order, unknown content members skipped.
      {R"({"type":"tool_call","data":{"extra":{"deep":[1,2]},"args":{"path":"a.txt"},)"
       R"("tool":"fs.read","id":")" +
           id + R"("}})",
       call},
      {R"({"type":"tool_call","data":{"id":")" + id +
           R"(","tool":"fs.read","args":{"path":"a.txt"},"approval_id":null}})",
       call},
      {R"({"type":"tool_call","data":{"id":")" + id +
           R"(","tool":"fs.read","args":{"path":"a.txt"},"approval_id":"{)" + kOtherId + R"(}"}})",
       approved},
      {R"({"type":"tool_call","data":{"id":"urn:uuid:0123ABCD-4567-89EF-0A1B-2C3D4E5F6789",)"
       R"("tool":"x","args":null}})",
       RunnerDownMsg::ToolCall{uuid(kId), "x", nullptr, std::nullopt}},
      {R"({"type":"policy","data":{"shell_mode":"allowlist","shell_allowlist":["git status"],)"
       R"("fs_write_mode":"auto"}})",
       RunnerPolicy{"allowlist", {"git status"}, "auto"}},
      {R"({"type":"policy","data":{"shell_mode":"ASK"}})", RunnerPolicy{"ASK", {}, "ask_once"}},
      {R"({"type":"policy","data":{"fs_write_mode":" ask ","shell_mode":"ask","other":1}})",
       RunnerPolicy{"ask", {}, " ask "}},
      {R"({"type":"policy","data":["allowlist"]})", RunnerPolicy{"allowlist", {}, "ask_once"}},
      {R"({"type":"policy","data":["allowlist",["ls"],"ask"]})",
       RunnerPolicy{"allowlist", {"ls"}, "ask"}},
      // Array form and the one-member object form of the tag.
      {R"(["denied",{"reason":"no"}])", RunnerDownMsg::Denied{"no"}},
      {R"({"type":{"registered":null},"data":{"runner_id":"0123abcd456789ef0a1b2c3d4e5f6789",)"
       R"("runner_token":"t"}})",
       RunnerDownMsg::Registered{uuid(kId), "t"}},
  };
}

TEST(ParseDownMsg, ReadsEveryVariantInEveryAcceptedForm) {
  for (const auto& c : accepted_frames()) {
    const auto parsed = parse_down_msg(c.text);
    // The error is printed beside the frame only when parsing fails, so a wrongly refused case
    // shows its reason.
    ASSERT_TRUE(parsed.ok()) << c.text << "\n" << parsed.error();
    EXPECT_EQ(parsed.value(), c.expected) << c.text;
  }
}

// Frames refused, each for its own reason.
std::vector<std::string> refused_frames() {
  const std::string id = kId;
  // Id and tool with no args, reused to build one frame lacking args and one naming the tool
  // twice.
  const std::string call_data = R"("id":")" + id + R"(","tool":"fs.read")";
  // Every frame here must fail: trailing text, tops that are neither an object nor a two-item
  // array, missing or repeated "type" or "data", a tag in the wrong case or naming an up message,
  // tag objects with a non-null value or two members, content of the wrong kind or with a repeated
  // member, ids that are no UUID or carry an upper-case URN prefix, and null policy members.
  // Repeated keys are refused only among frame and content members; inside args they are kept.
  return {
      "",
      "   ",
      "{",
      R"({"type":"denied","data":{"reason":"r"}} x)",
      R"({"type":"denied","data":{"reason":"r"}}{})",
      "null",
      R"("denied")",
      "42",
      "[]",
      R"(["denied"])",
      R"(["denied",{"reason":"r"},1])",
      R"([{"denied":null},{"reason":"r"}])",
      R"([1,{"reason":"r"}])",
      R"({})",
      R"({"data":{"reason":"r"}})",
      R"({"type":"denied"})",
      R"({"type":"policy"})",
      R"({"type":"hello_ok"})",
      R"({"type":"HELLO_OK","data":{"runner_id":")" + id + R"("}})",
      R"({"type":"hello","data":{}})",
      R"({"type":"denied","type":"denied","data":{"reason":"r"}})",
      R"({"data":{"reason":"r"},"data":{"reason":"r"},"type":"denied"})",
      R"({"type":"denied","data":{"reason":"r"},"type":"denied"})",
      R"({"type":"denied","data":{"reason":"r"},"data":{"reason":"r"}})",
      R"({"type":{"denied":1},"data":{"reason":"r"}})",
      R"({"type":{"denied":null,"policy":null},"data":{"reason":"r"}})",
      R"({"type":{},"data":{"reason":"r"}})",
      R"({"type":1,"data":{"reason":"r"}})",
      R"({"type":"denied","data":null})",
      R"({"type":"denied","data":["r"]})",
      R"({"type":"denied","data":"r"})",
      R"({"type":"denied","data":{"reason":null}})",
      R"({"type":"denied","data":{"reason":5}})",
      R"({"type":"denied","data":{"reason":"a","reason":"b"}})",
      R"({"type":"denied","data":{}})",
      R"({"type":"tool_call","data":{)" + call_data + "}}",                        // no args
      R"({"type":"tool_call","data":{)" + call_data + R"(,"tool":"x","args":1}})", // tool twice
      R"({"type":"tool_call","data":{"id":5,"tool":"t","args":1}})",
      R"({"type":"tool_call","data":{"id":"not-a-uuid","tool":"t","args":1}})",
      R"({"type":"tool_call","data":{"id":"URN:UUID:)" + id + R"(","tool":"t","args":1}})",
      R"({"type":"tool_call","data":{)" + call_data + R"(,"args":1,"approval_id":7}})",
      R"({"type":"policy","data":{}})",
      R"({"type":"policy","data":{"shell_mode":null}})",
      R"({"type":"policy","data":{"shell_mode":"ask","shell_allowlist":null}})",
      R"({"type":"policy","data":{"shell_mode":"ask","shell_allowlist":[1]}})",
      R"({"type":"policy","data":{"shell_mode":"ask","fs_write_mode":null}})",
      R"({"type":"policy","data":{"shell_mode":"ask","shell_mode":"ask"}})",
      R"({"type":"policy","data":[]})",
      R"({"type":"policy","data":["a",[],"b","c"]})",
      R"({"type":"policy","data":"ask"})",
      // Malformed JSON inside members that would otherwise be skipped.
      R"({"x":[1,],"type":"denied","data":{"reason":"r"}})",
      R"({"x":01,"type":"denied","data":{"reason":"r"}})",
      R"({"x":"\q","type":"denied","data":{"reason":"r"}})",
      R"({"type":"denied","data":{"reason":"\ud800"}})", // a lone surrogate in read text
      R"({"x":tru,"type":"denied","data":{"reason":"r"}})",
      "{\"x\":\"a\x01\",\"type\":\"denied\",\"data\":{\"reason\":\"r\"}}",
      "{\"x\":\"\xff\",\"type\":\"denied\",\"data\":{\"reason\":\"r\"}}",
      R"({"type":"denied","data":{"reason":"r","x":{"a":1,}}})",
      R"({"type":"denied","data":{"reason":"r"},})",
      R"({'type':"denied","data":{"reason":"r"}})",
  };
}

// Errors are checked for form only here; the exact wording is pinned by the next test.
TEST(ParseDownMsg, RefusesWithOneLineNamingThePosition) {
  for (const auto& text : refused_frames()) {
    const auto parsed = parse_down_msg(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_NE(parsed.error().find(" at line "), std::string::npos) << parsed.error();
    EXPECT_EQ(parsed.error().find('\n'), std::string::npos) << parsed.error();
  }
}

TEST(ParseDownMsg, ReportsLineAndColumn) {
  const auto parsed = parse_down_msg("{\"type\":\"denied\",\n\"data\":{}}");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error(), "missing field `reason` at line 2 column 10");
}

// Frames whose values nest deep, and whether they are accepted.
struct Nesting {
  std::string text;
  bool ok;
};
std::vector<Nesting> nesting_frames() {
  const std::string deep = nested(200);
  const std::string reason = R"("reason":"r")";
  // The args cases fix the limit: nested(125) starting at level 3 puts its innermost array at
  // level 127 and is accepted, while nested(126) reaches 128 and is refused.
  return {
      // Skipped members at the top level or inside a "data" read after "type": no limit.
      {R"({"x":)" + deep + R"(,"type":"denied","data":{)" + reason + "}}", true},
      {R"({"type":"denied","data":{"x":)" + deep + "," + reason + "}}", true},
      {R"(["denied",{"x":)" + deep + "," + reason + "}]", true},
      // A "data" before "type" is held whole, so the limit covers its skipped members too.
      {R"({"data":{"x":)" + deep + "," + reason + R"(},"type":"denied"})", false},
      // Arguments are read: the frame is level 1, "data" level 2, "args" level 3.
      {R"({"type":"tool_call","data":{"id":")" + std::string(kId) + R"(","tool":"t","args":)" +
           nested(125) + "}}",
       true},
      {R"({"type":"tool_call","data":{"id":")" + std::string(kId) + R"(","tool":"t","args":)" +
           nested(126) + "}}",
       false},
  };
}

TEST(ParseDownMsg, LimitsNestingOfReadValuesOnly) {
  for (const auto& c : nesting_frames()) {
    EXPECT_EQ(parse_down_msg(c.text).ok(), c.ok) << c.text.substr(0, 60);
  }
  // A skipped value nested far beyond any recursion the reader could afford.
  const std::string huge = nested(200000);
  // 200000 levels are 400000 bytes; the text is accepted as a skipped top-level member and refused
  // as a held "data", like the 200-level frames above.
  EXPECT_TRUE(
      parse_down_msg(R"({"x":)" + huge + R"(,"type":"denied","data":{"reason":"r"}})").ok());
  EXPECT_FALSE(parse_down_msg(R"({"data":)" + huge + R"(,"type":"denied"})").ok());
}

TEST(ParseDownMsg, KeepsArgumentValuesWhole) {
  const auto parsed = parse_down_msg(
      R"({"type":"tool_call","data":{"id":")" + std::string(kId) +
      R"(","tool":"shell.exec","args":{"command":"echo \"hi\"","n":-12,"big":18446744073709551615,)"
      R"("f":1.5e2,"list":[true,false,null,{}],"d":{"k":1,"k":2}}}})");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const auto& call = std::get<RunnerDownMsg::ToolCall>(parsed.value().value);
  EXPECT_EQ(call.args["command"], "echo \"hi\"");
  EXPECT_EQ(call.args["n"], -12);
  // 18446744073709551615 is 2^64 − 1, kept exactly as unsigned; 1.5e2 equals 150.0; and the
  // repeated "k" inside args keeps its last value, 2, where a repeated content member is refused.
  EXPECT_EQ(call.args["big"], 18446744073709551615ull);
  EXPECT_EQ(call.args["f"], 150.0);
  EXPECT_EQ(call.args["list"], nlohmann::json::parse("[true,false,null,{}]"));
  EXPECT_EQ(call.args["d"]["k"], 2);
  EXPECT_EQ(down_msg_tag(parsed.value()), "tool_call");
}

// Measuring reads what parsing reads: the same frames accepted, the same refused with the same
// text, and the message built from a measured frame is the one parsing gives.
TEST(MeasureDownMsg, AcceptsAndRefusesExactlyAsParsingDoesAndBuildsTheSameMessage) {
  const std::string id = kId;
  // Held content nesting 128 deep in a skipped member, its "type" value left off so it can be
  // completed as a tool call or a policy.
  const std::string deep_data = R"({"data":{"x":)" + nested(128) + R"(,"reason":"r"},"type":)";
  std::vector<std::string> frames = refused_frames();
  for (const auto& c : accepted_frames()) {
    frames.push_back(c.text);
  }
  for (const auto& c : nesting_frames()) {
    frames.push_back(c.text);
  }
  const std::string more[] = {
      // Arguments whose keys repeat, with every kind of value, before and after the rest.
      R"({"type":"tool_call","data":{"args":{"k":1,"k":[2,{"x":"\u00e9\ud83d\ude00"}],"n":-0.5e1},)"
      R"("id":")" +
          id + R"(","tool":"fs.read"}})",
      // A held content ("data" before "type") of each kind, nesting 128 deep in a skipped member.
      deep_data + R"("tool_call"})",
      deep_data + R"("policy"})",
      R"({"data":{"id":")" + id + R"(","tool":"t","args":{"a":[1]}},"type":"tool_call"})",
      R"({"data":{"shell_mode":"ask","shell_allowlist":["a","b"]},"type":"policy"})",
      // Nesting 128 inside "data" after "type", in the arguments and beside them.
      R"({"type":"tool_call","data":{"id":")" + id + R"(","tool":"t","args":)" + nested(128) + "}}",
      R"({"type":"tool_call","data":{"id":")" + id + R"(","tool":"t","x":)" + nested(128) +
          R"(,"args":1}})",
      // Faults only a read finds, in the arguments and in the allow-list.
      R"({"type":"tool_call","data":{"id":")" + id + R"(","tool":"t","args":[1e999]}})",
      R"({"type":"tool_call","data":{"id":")" + id + R"(","tool":"t","args":"\udc00"}})",
      R"({"type":"policy","data":{"shell_mode":"ask","shell_allowlist":["\ud800"]}})",
      R"({"type":"policy","data":{"shell_mode":"ask","shell_allowlist":["a",]}})",
      R"({"type":"tool_call","data":["x"]})",
  };
  frames.insert(frames.end(), std::begin(more), std::end(more));
  for (const std::string& text : frames) {
    const auto parsed = parse_down_msg(text);
    auto measured = measure_down_msg(text);
    ASSERT_EQ(measured.ok(), parsed.ok()) << text.substr(0, 120);
    if (!parsed.ok()) {
      // The error text, position included, must match exactly, not only the outcome.
      EXPECT_EQ(measured.error(), parsed.error()) << text.substr(0, 120);
      continue;
    }
    EXPECT_EQ(down_msg_tag(measured.value()), down_msg_tag(parsed.value()));
    // build_down_msg takes the measured value with the same text it was measured from; building
    // can still fail, so its result is checked before the message is compared.
    const auto built = build_down_msg(std::move(measured).value(), text);
    ASSERT_TRUE(built.ok()) << built.error();
    EXPECT_EQ(built.value(), parsed.value()) << text.substr(0, 120);
  }
}

// What a measured frame holds once built grows with what is built, not with what is skipped.
TEST(MeasureDownMsg, CountsWhatBuildingHoldsAndNotWhatIsSkipped) {
  const std::string id = kId;
  // `beside` goes before "args" and carries its own trailing comma, as the skipped member in the
  // third check does.
  auto call_with = [&](const std::string& args, const std::string& beside) {
    return R"({"type":"tool_call","data":{"id":")" + id + R"(","tool":"fs.read",)" + beside +
           R"("args":)" + args + "}}";
  };
  auto list_of = [](const std::string& item, int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
      text += (i > 0 ? "," : "") + item;
    }
    return text + "]";
  };
  // A failed measure is recorded as a test failure and counted as 0 bytes, so the comparisons
  // after it still run.
  auto bytes_of = [](const std::string& text) {
    auto measured = measure_down_msg(text);
    EXPECT_TRUE(measured.ok()) << measured.error();
    return measured.ok() ? built_bytes(measured.value()) : 0;
  };
  const std::string empties = list_of("{}", 100'000);
  const std::size_t small = bytes_of(call_with("{}", ""));
  EXPECT_LT(small, 1000U);
  // A hundred thousand empty objects hold about 80 bytes each once built.
  EXPECT_GE(bytes_of(call_with(empties, "")), 8'000'000U);
  // The same list as a skipped member must leave the count exactly at the small call's.
  EXPECT_EQ(bytes_of(call_with("{}", R"("skipped":)" + empties + ",")), small);
  // A policy's allow-list is counted, not kept.
  auto measured = measure_down_msg(R"({"type":"policy","data":{"shell_mode":"ask",)"
                                   R"("shell_allowlist":)" +
                                   list_of(R"("")", 100'000) + "}}");
  ASSERT_TRUE(measured.ok()) << measured.error();
  // The measured policy's allow-list is a count with a size, not the strings themselves.
  const auto& counted = std::get<MeasuredDownMsg::Policy>(measured->value).shell_allowlist;
  EXPECT_EQ(counted.size, 100'000U);
  // Building holds one std::string per entry, empty ones too, so the count covers at least 100000
  // of them.
  EXPECT_GE(built_bytes(measured.value()), 100'000U * sizeof(std::string));
}

TEST(DefaultPolicy, AsksForShellAndOncePerRootForWrites) {
  // Ask for shell commands with an empty allow-list and ask_once for writes: the same defaults
  // that fill a policy frame's missing members above.
  EXPECT_EQ(default_policy(), (RunnerPolicy{"ask", {}, "ask_once"}));
}

} // namespace
