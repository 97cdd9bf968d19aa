#include "trelm_chat_runner/tunnel/messages.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

using trelm_chat_runner::tunnel::default_policy;
using trelm_chat_runner::tunnel::down_msg_tag;
using trelm_chat_runner::tunnel::parse_down_msg;
using trelm_chat_runner::tunnel::RunnerDownMsg;
using trelm_chat_runner::tunnel::RunnerPolicy;
using trelm_chat_runner::tunnel::RunnerUpMsg;
using trelm_chat_runner::tunnel::serialize_up_msg;

constexpr const char* kId = "0123abcd-4567-89ef-0a1b-2c3d4e5f6789";
constexpr const char* kOtherId = "ffeeddcc-bbaa-4999-8888-777766665555";

base::Uuid uuid(std::string_view text) {
  return base::Uuid::parse(text).value();
}

std::string serialized(const RunnerUpMsg& msg) {
  return serialize_up_msg(msg);
}

// Nested arrays: "[[[...]]]" with `depth` levels.
std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(SerializeUpMsg, WritesEachVariantByteForByte) {
  struct Case {
    RunnerUpMsg msg;
    std::string expected;
  };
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
  EXPECT_EQ(serialized(RunnerUpMsg::Heartbeat{"0.1.0"}).size(), 38u);
}

TEST(SerializeUpMsg, SortsOutputKeysAtEveryDepthAndEscapesOnlyWhatJsonRequires) {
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
  output["name\xFF"] = "a\xE2\x82"
                       "b\xC3";
  output["list"] = nlohmann::json::array({"\xFE\xFF"});
  EXPECT_EQ(serialized(RunnerUpMsg::ToolResult{uuid(kId), true, output}),
            std::string(R"({"type":"tool_result","id":")") + kId + R"(","ok":true,"output":{)" +
                R"("list":[")" + fffd + fffd + R"("],"name)" + fffd + R"(":"a)" + fffd + "b" +
                fffd + R"("}})");
  EXPECT_EQ(serialized(RunnerUpMsg::Hello{1, std::nullopt, "rt\x80", "0.1.0\xE2", "linux"}),
            R"({"type":"hello","protocol":1,"install_token":null,"runner_token":"rt)" + fffd +
                R"(","version":"0.1.0)" + fffd + R"(","platform":"linux"})");
}

TEST(ParseDownMsg, ReadsEveryVariantInEveryAcceptedForm) {
  const std::string id = kId;
  struct Case {
    std::string text;
    RunnerDownMsg expected;
  };
  const RunnerDownMsg::ToolCall call{uuid(kId), "fs.read", {{"path", "a.txt"}}, std::nullopt};
  RunnerDownMsg::ToolCall approved = call;
  approved.approval_id = uuid(kOtherId);
  const Case cases[] = {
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
  for (const auto& c : cases) {
    const auto parsed = parse_down_msg(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << "\n" << parsed.error();
    EXPECT_EQ(parsed.value(), c.expected) << c.text;
  }
}

TEST(ParseDownMsg, RefusesWithOneLineNamingThePosition) {
  const std::string id = kId;
  const std::string call_data = R"("id":")" + id + R"(","tool":"fs.read")";
  const std::string refused[] = {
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
  for (const auto& text : refused) {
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

TEST(ParseDownMsg, LimitsNestingOfReadValuesOnly) {
  const std::string deep = nested(200);
  const std::string reason = R"("reason":"r")";
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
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
  for (const auto& c : cases) {
    EXPECT_EQ(parse_down_msg(c.text).ok(), c.ok) << c.text.substr(0, 60);
  }
  // A skipped value nested far beyond any recursion the reader could afford.
  const std::string huge = nested(200000);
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
  EXPECT_EQ(call.args["big"], 18446744073709551615ull);
  EXPECT_EQ(call.args["f"], 150.0);
  EXPECT_EQ(call.args["list"], nlohmann::json::parse("[true,false,null,{}]"));
  EXPECT_EQ(call.args["d"]["k"], 2);
  EXPECT_EQ(down_msg_tag(parsed.value()), "tool_call");
}

TEST(DefaultPolicy, AsksForShellAndOncePerRootForWrites) {
  EXPECT_EQ(default_policy(), (RunnerPolicy{"ask", {}, "ask_once"}));
}

} // namespace
