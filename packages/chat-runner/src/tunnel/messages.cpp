#include "trelm_chat_runner/tunnel/messages.hpp"

#include "base/json_reader.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace trelm_chat_runner::tunnel {
namespace {

// ---------------------------------------------------------------------------------------------
// Writing

void append_json_string(std::string& out, std::string_view text) {
  // nlohmann writes exactly the escapes the protocol wants (\" \\ \b \f \n \r \t, other control
  // characters as lower-case \u00xx, everything else unchanged) and refuses invalid UTF-8.
  out += nlohmann::json(std::string(text)).dump();
}

void append_optional_string(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    append_json_string(out, *text);
  } else {
    out += "null";
  }
}

void append_key(std::string& out, std::string_view key) {
  out += ',';
  append_json_string(out, key);
  out += ':';
}

void append_fields(std::string& out, const up::Hello& hello) {
  append_key(out, "protocol");
  out += std::to_string(hello.protocol);
  append_key(out, "install_token");
  append_optional_string(out, hello.install_token);
  append_key(out, "runner_token");
  append_optional_string(out, hello.runner_token);
  append_key(out, "version");
  append_json_string(out, hello.version);
  append_key(out, "platform");
  append_json_string(out, hello.platform);
}

void append_fields(std::string& out, const up::Heartbeat& heartbeat) {
  append_key(out, "version");
  append_json_string(out, heartbeat.version);
}

void append_fields(std::string& out, const up::ToolResult& result) {
  append_key(out, "id");
  append_json_string(out, result.id.to_string());
  append_key(out, "ok");
  out += result.ok ? "true" : "false";
  append_key(out, "output");
  out += result.output.dump();
}

// ---------------------------------------------------------------------------------------------
// Reading, on the project's strict pull reader (base::json::Reader): only JSON white space,
// strings checked as UTF-8, arrays and objects that are read nested at most 127 deep (the frame
// itself the first level) while skipped values are exempt.

using base::json::Elements;
using base::json::Members;
using base::json::Reader;

enum class Tag { Registered, HelloOk, Denied, Policy, ToolCall };

constexpr std::array<std::string_view, 5> kTagNames = {"registered", "hello_ok", "denied", "policy",
                                                       "tool_call"};
constexpr std::array<std::string_view, 5> kContentNames = {"struct Registered", "struct HelloOk",
                                                           "struct Denied", "struct RunnerPolicy",
                                                           "struct ToolCall"};

std::optional<Tag> tag_from_text(std::string_view text) {
  for (std::size_t i = 0; i < kTagNames.size(); ++i) {
    if (kTagNames[i] == text) {
      return static_cast<Tag>(i);
    }
  }
  return std::nullopt;
}

std::string_view content_name(Tag tag) {
  return kContentNames.at(static_cast<std::size_t>(tag));
}

// The keys a variant's content knows; members with other keys are skipped.
std::vector<std::string_view> known_keys(Tag tag) {
  switch (tag) {
  case Tag::Registered:
    return {"runner_id", "runner_token"};
  case Tag::HelloOk:
    return {"runner_id"};
  case Tag::Denied:
    return {"reason"};
  case Tag::Policy:
    return {"shell_mode", "shell_allowlist", "fs_write_mode"};
  case Tag::ToolCall:
    return {"id", "tool", "args", "approval_id"};
  }
  return {};
}

bool fail_unknown_tag(Reader& reader, std::string_view text) {
  return reader.fail(base::json::unknown_variant_message(text, kTagNames));
}

// The next significant character of the text, not consumed ('\0' at the end).
char peek(const Reader& reader, std::string_view text) {
  std::size_t index = reader.offset();
  while (index < text.size() && (text[index] == ' ' || text[index] == '\t' || text[index] == '\n' ||
                                 text[index] == '\r')) {
    ++index;
  }
  return index < text.size() ? text[index] : '\0';
}

// The content under "data" as read so far: the members of an object (in order, repeats kept so
// that a repeated key can be refused), or the elements of an array.
struct Content {
  bool is_array = false;
  std::vector<std::pair<std::string, nlohmann::json>> members;
  std::vector<nlohmann::json> elements;
};

// Reads "data". With `keep` set, only members with those keys are held and the others are
// passed over (exempt from the depth limit); without it ("data" before "type"), everything is
// held and so counts against the limit.
bool read_content(Reader& reader, std::string_view expecting,
                  const std::vector<std::string_view>* keep, Content& content) {
  auto visit_object = [&](Members& members) {
    return members.each([&](const std::string& key) {
      if (keep != nullptr && std::find(keep->begin(), keep->end(), key) == keep->end()) {
        return reader.skip_value();
      }
      nlohmann::json value;
      if (!reader.read_value(value)) {
        return false;
      }
      content.members.emplace_back(key, std::move(value));
      return true;
    });
  };
  auto visit_array = [&](Elements& elements) {
    content.is_array = true;
    bool present = false;
    for (;;) {
      if (!elements.next(present)) {
        return false;
      }
      if (!present) {
        return true;
      }
      nlohmann::json value;
      if (!reader.read_value(value)) {
        return false;
      }
      content.elements.push_back(std::move(value));
    }
  };
  return reader.read_record(expecting, visit_object, visit_array);
}

// Turns held content into a message; a problem fails the reader.
class ContentDecoder {
public:
  ContentDecoder(Reader& reader, const Content& content) : reader_(reader), content_(content) {}

  std::optional<RunnerDownMsg> decode(Tag tag) {
    try {
      return decode_or_throw(tag);
    } catch (const Refused&) {
      return std::nullopt;
    }
  }

private:
  // Leaves the nested look-ups at the first problem; the reader holds its text.
  struct Refused {};

  [[noreturn]] void refuse(std::string message) const {
    reader_.fail(std::move(message));
    throw Refused{};
  }

  RunnerDownMsg decode_or_throw(Tag tag) const {
    if (tag == Tag::Policy) {
      return decode_policy();
    }
    if (content_.is_array) {
      refuse("invalid type: sequence, expected " + std::string(content_name(tag)));
    }
    switch (tag) {
    case Tag::Registered:
      return RunnerDownMsg::Registered{uuid(required("runner_id")), text(required("runner_token"))};
    case Tag::HelloOk:
      return RunnerDownMsg::HelloOk{uuid(required("runner_id"))};
    case Tag::Denied:
      return RunnerDownMsg::Denied{text(required("reason"))};
    case Tag::ToolCall: {
      RunnerDownMsg::ToolCall call;
      call.id = uuid(required("id"));
      call.tool = text(required("tool"));
      call.args = required("args");
      const nlohmann::json* approval = optional("approval_id");
      if (approval != nullptr && !approval->is_null()) {
        call.approval_id = uuid(*approval);
      }
      return call;
    }
    case Tag::Policy:
      break;
    }
    refuse("unknown variant");
  }

  // The member's value, or none; a key given twice is refused.
  const nlohmann::json* optional(std::string_view key) const {
    const nlohmann::json* found = nullptr;
    for (const auto& [name, value] : content_.members) {
      if (name == key) {
        if (found != nullptr) {
          refuse(base::json::duplicate_field_message(key));
        }
        found = &value;
      }
    }
    return found;
  }
  const nlohmann::json& required(std::string_view key) const {
    const nlohmann::json* value = optional(key);
    if (value == nullptr) {
      refuse(base::json::missing_field_message(key));
    }
    return *value;
  }

  std::string text(const nlohmann::json& value) const {
    if (!value.is_string()) {
      refuse("invalid type: " + std::string(value.type_name()) + ", expected a string");
    }
    return value.get<std::string>();
  }
  base::Uuid uuid(const nlohmann::json& value) const {
    const std::string raw = text(value);
    const auto parsed = base::Uuid::parse(raw);
    if (!parsed) {
      refuse("invalid UUID: " + nlohmann::json(raw).dump());
    }
    return *parsed;
  }
  std::vector<std::string> string_list(const nlohmann::json& value) const {
    if (!value.is_array()) {
      refuse("invalid type: " + std::string(value.type_name()) + ", expected a sequence");
    }
    std::vector<std::string> list;
    for (const auto& item : value) {
      list.push_back(text(item));
    }
    return list;
  }

  RunnerPolicy decode_policy() const {
    RunnerPolicy policy = default_policy();
    if (!content_.is_array) {
      policy.shell_mode = text(required("shell_mode"));
      if (const nlohmann::json* list = optional("shell_allowlist")) {
        policy.shell_allowlist = string_list(*list);
      }
      if (const nlohmann::json* mode = optional("fs_write_mode")) {
        policy.fs_write_mode = text(*mode);
      }
      return policy;
    }
    const auto& values = content_.elements;
    if (values.empty() || values.size() > 3) {
      refuse(
          base::json::invalid_length_message(values.size(), "struct RunnerPolicy with 3 elements"));
    }
    policy.shell_mode = text(values[0]);
    if (values.size() > 1) {
      policy.shell_allowlist = string_list(values[1]);
    }
    if (values.size() > 2) {
      policy.fs_write_mode = text(values[2]);
    }
    return policy;
  }

  Reader& reader_;
  const Content& content_;
};

class FrameReader {
public:
  explicit FrameReader(std::string_view text) : text_(text), reader_(text) {}

  base::Result<RunnerDownMsg> read() {
    const char first = peek(reader_, text_);
    bool ok = false;
    if (first == '{') {
      ok = reader_.read_object("a control message", [this](Members& m) { return members(m); });
      if (ok && !tag_) {
        ok = settled_failure(base::json::missing_field_message("type"));
      } else if (ok && !message_) {
        ok = settled_failure(base::json::missing_field_message("data"));
      }
    } else if (first == '[') {
      ok = reader_.read_array("a control message", [this](Elements& e) { return elements(e); });
    } else {
      ok = reader_.fail_invalid_type("a control message");
      reader_.settle_position();
    }
    if (ok) {
      ok = reader_.finish();
    }
    if (!ok) {
      return base::Err{reader_.error().text()};
    }
    return std::move(*message_);
  }

private:
  bool settled_failure(std::string message) {
    reader_.fail(std::move(message));
    reader_.settle_position();
    return false;
  }

  bool members(Members& members) {
    return members.each([this](const std::string& key) {
      if (key == "type") {
        return tag_ ? reader_.fail(base::json::duplicate_field_message("type")) : read_type();
      }
      if (key == "data") {
        return held_ || message_ ? reader_.fail(base::json::duplicate_field_message("data"))
                                 : read_data();
      }
      return reader_.skip_value();
    });
  }

  // A tag given as a string.
  bool read_tag_name() {
    std::string name;
    if (!reader_.read_string(name)) {
      return false;
    }
    tag_ = tag_from_text(name);
    return tag_ ? true : fail_unknown_tag(reader_, name);
  }

  // The value of "type": a tag string, or an object whose single member is a tag holding null.
  bool read_type() {
    const char first = peek(reader_, text_);
    if (first == '"') {
      if (!read_tag_name()) {
        return false;
      }
    } else if (first == '{') {
      const bool ok = reader_.read_object("a message tag", [this](Members& members) {
        std::optional<std::string> name;
        if (!members.next_key(name)) {
          return false;
        }
        if (!name) {
          return reader_.fail("invalid type: map with no entries, expected a message tag");
        }
        tag_ = tag_from_text(*name);
        if (!tag_) {
          return fail_unknown_tag(reader_, *name);
        }
        if (!members.value() || !reader_.read_unit() || !members.next_key(name)) {
          return false;
        }
        return name ? reader_.fail("invalid type: map, expected a single message tag") : true;
      });
      if (!ok) {
        return false;
      }
    } else {
      return reader_.fail_invalid_type("a message tag");
    }
    if (held_) {
      message_ = ContentDecoder(reader_, *held_).decode(*tag_);
      return message_.has_value();
    }
    return true;
  }

  bool read_data() {
    if (tag_) {
      return read_known(*tag_);
    }
    held_.emplace();
    return read_content(reader_, "a message content", nullptr, *held_);
  }

  bool read_known(Tag tag) {
    const auto keys = known_keys(tag);
    Content content;
    if (tag != Tag::Policy && peek(reader_, text_) == '[') {
      return reader_.fail_invalid_type(content_name(tag)); // only an object will do
    }
    if (!read_content(reader_, content_name(tag), &keys, content)) {
      return false;
    }
    message_ = ContentDecoder(reader_, content).decode(tag);
    return message_.has_value();
  }

  // The array form: exactly a tag string and its content.
  bool elements(Elements& elements) {
    bool present = false;
    if (!elements.next(present)) {
      return false;
    }
    if (!present) {
      return reader_.fail(base::json::invalid_length_message(0, "a tag and its content"));
    }
    if (!read_tag_name()) {
      return false;
    }
    if (!elements.next(present)) {
      return false;
    }
    if (!present) {
      return reader_.fail(base::json::invalid_length_message(1, "a tag and its content"));
    }
    if (!read_known(*tag_) || !elements.next(present)) {
      return false;
    }
    return present ? reader_.fail("trailing element, expected a tag and its content") : true;
  }

  std::string_view text_;
  Reader reader_;
  std::optional<Tag> tag_;
  std::optional<Content> held_; // "data" that came before "type"
  std::optional<RunnerDownMsg> message_;
};

} // namespace

RunnerPolicy default_policy() {
  return RunnerPolicy{"ask", {}, "ask_once"};
}

std::string_view up_msg_tag(const RunnerUpMsg& msg) {
  static constexpr std::array<std::string_view, 3> kUpTags = {"hello", "heartbeat", "tool_result"};
  return kUpTags.at(msg.value.index());
}

std::string_view down_msg_tag(const RunnerDownMsg& msg) {
  return kTagNames.at(msg.value.index());
}

base::Result<std::string> serialize_up_msg(const RunnerUpMsg& msg) {
  try {
    std::string out = "{\"type\":";
    append_json_string(out, up_msg_tag(msg));
    std::visit([&out](const auto& fields) { append_fields(out, fields); }, msg.value);
    out += '}';
    return out;
  } catch (const nlohmann::json::exception& error) {
    return base::Err{std::string(error.what())};
  }
}

base::Result<RunnerDownMsg> parse_down_msg(std::string_view text) {
  return FrameReader(text).read();
}

} // namespace trelm_chat_runner::tunnel
