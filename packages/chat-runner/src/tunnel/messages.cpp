#include "trelm_chat_runner/tunnel/messages.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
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
// Reading

// Arrays and objects that are read may nest this deep; skipped values are exempt.
constexpr std::size_t kMaxDepth = 127;

enum class Tag { Registered, HelloOk, Denied, Policy, ToolCall };

constexpr std::array<std::pair<std::string_view, Tag>, 5> kTags = {{
    {"registered", Tag::Registered},
    {"hello_ok", Tag::HelloOk},
    {"denied", Tag::Denied},
    {"policy", Tag::Policy},
    {"tool_call", Tag::ToolCall},
}};

std::optional<Tag> tag_from_text(std::string_view text) {
  for (const auto& [name, tag] : kTags) {
    if (name == text) {
      return tag;
    }
  }
  return std::nullopt;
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

// Thrown inside this file only, to leave the recursive reader at the first problem.
struct ReadFailure {
  std::string message;
};

// A pull reader over one frame's text that reports the first problem with its line and column.
class Reader {
public:
  explicit Reader(std::string_view text) : text_(text) {}

  [[noreturn]] void fail(std::string_view problem) const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    throw ReadFailure{std::string(problem) + " at line " + std::to_string(line) + " column " +
                      std::to_string(pos_ - line_start + 1)};
  }

  void skip_whitespace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  bool at_end() const { return pos_ >= text_.size(); }

  // The next significant character, not consumed.
  char peek() {
    skip_whitespace();
    if (at_end()) {
      fail("EOF while parsing a value");
    }
    return text_[pos_];
  }

  void expect(char c, std::string_view problem) {
    if (peek() != c) {
      fail(problem);
    }
    ++pos_;
  }

  // After "{": true when a member follows, false after an empty object's "}".
  bool begin_object() {
    expect('{', "expected `{`");
    if (peek() == '}') {
      ++pos_;
      return false;
    }
    return true;
  }
  std::string member_key() {
    if (peek() != '"') {
      fail("key must be a string");
    }
    std::string key = read_string();
    expect(':', "expected `:`");
    return key;
  }
  // After a member's value: true when another member follows, false after the closing "}".
  bool next_member() {
    const char c = peek();
    ++pos_;
    if (c == ',') {
      if (peek() == '}') {
        fail("trailing comma");
      }
      return true;
    }
    if (c != '}') {
      --pos_;
      fail("expected `,` or `}`");
    }
    return false;
  }

  bool begin_array() {
    expect('[', "expected `[`");
    if (peek() == ']') {
      ++pos_;
      return false;
    }
    return true;
  }
  bool next_element() {
    const char c = peek();
    ++pos_;
    if (c == ',') {
      if (peek() == ']') {
        fail("trailing comma");
      }
      return true;
    }
    if (c != ']') {
      --pos_;
      fail("expected `,` or `]`");
    }
    return false;
  }

  std::string read_string() {
    std::string out;
    scan_string(&out);
    return out;
  }

  // One whole value, held; arrays and objects deeper than the limit fail. Repeated keys keep the
  // last value, as for any free-form JSON value.
  nlohmann::json read_value(std::size_t level) {
    switch (peek()) {
    case '{': {
      check_depth(level);
      nlohmann::json object = nlohmann::json::object();
      if (begin_object()) {
        do {
          std::string key = member_key();
          object[key] = read_value(level + 1);
        } while (next_member());
      }
      return object;
    }
    case '[': {
      check_depth(level);
      nlohmann::json array = nlohmann::json::array();
      if (begin_array()) {
        do {
          array.push_back(read_value(level + 1));
        } while (next_element());
      }
      return array;
    }
    case '"':
      return read_string();
    default:
      return read_scalar();
    }
  }

  // Passes over one well-formed value however deep it nests (no recursion, no limit).
  void skip_value() {
    std::vector<char> open; // '{' or '[' of each container not yet closed
    for (;;) {
      // One value starts here.
      const char c = peek();
      if (c == '{' || c == '[') {
        const char close = c == '{' ? '}' : ']';
        ++pos_;
        if (peek() == close) {
          ++pos_;
        } else {
          open.push_back(c);
          if (c == '{') {
            member_key();
          }
          continue;
        }
      } else if (c == '"') {
        scan_string(nullptr);
      } else {
        read_scalar();
      }
      // The value is complete: close what ends here, or move to the next element.
      for (;;) {
        if (open.empty()) {
          return;
        }
        const bool in_object = open.back() == '{';
        const char next = peek();
        ++pos_;
        if (next == ',') {
          if (in_object) {
            member_key();
          } else if (peek() == ']') {
            fail("trailing comma");
          }
          break;
        }
        if (next == (in_object ? '}' : ']')) {
          open.pop_back();
          continue;
        }
        --pos_;
        fail(in_object ? "expected `,` or `}`" : "expected `,` or `]`");
      }
    }
  }

private:
  void check_depth(std::size_t level) const {
    if (level > kMaxDepth) {
      fail("recursion limit exceeded");
    }
  }

  unsigned read_hex4() {
    if (text_.size() - pos_ < 4) {
      pos_ = text_.size();
      fail("EOF while parsing a string");
    }
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_];
      unsigned digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else {
        fail("invalid escape");
      }
      value = value * 16 + digit;
      ++pos_;
    }
    return value;
  }

  void scan_escape(std::string* out) {
    if (at_end()) {
      fail("EOF while parsing a string");
    }
    const char c = text_[pos_++];
    char plain = 0;
    switch (c) {
    case '"':
      plain = '"';
      break;
    case '\\':
      plain = '\\';
      break;
    case '/':
      plain = '/';
      break;
    case 'b':
      plain = '\b';
      break;
    case 'f':
      plain = '\f';
      break;
    case 'n':
      plain = '\n';
      break;
    case 'r':
      plain = '\r';
      break;
    case 't':
      plain = '\t';
      break;
    case 'u': {
      char32_t code = read_hex4();
      if (code >= 0xDC00 && code <= 0xDFFF) {
        fail("lone trailing surrogate in hex escape");
      }
      if (code >= 0xD800 && code <= 0xDBFF) {
        if (text_.substr(pos_, 2) != "\\u") {
          fail("lone leading surrogate in hex escape");
        }
        pos_ += 2;
        const char32_t low = read_hex4();
        if (low < 0xDC00 || low > 0xDFFF) {
          fail("lone leading surrogate in hex escape");
        }
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      }
      if (out != nullptr) {
        base::text::append_utf8(*out, code);
      }
      return;
    }
    default:
      --pos_;
      fail("invalid escape");
    }
    if (out != nullptr) {
      out->push_back(plain);
    }
  }

  // A string at the reader's position, decoded into `out` when given.
  void scan_string(std::string* out) {
    expect('"', "expected a string");
    for (;;) {
      if (at_end()) {
        fail("EOF while parsing a string");
      }
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return;
      }
      if (c == '\\') {
        ++pos_;
        scan_escape(out);
      } else if (c < 0x20) {
        fail("control character (\\u0000-\\u001F) found while parsing a string");
      } else if (c < 0x80) {
        if (out != nullptr) {
          out->push_back(static_cast<char>(c));
        }
        ++pos_;
      } else {
        const std::size_t start = pos_;
        if (!base::text::decode_next(text_, pos_)) {
          pos_ = start;
          fail("invalid UTF-8 in string");
        }
        if (out != nullptr) {
          out->append(text_.substr(start, pos_ - start));
        }
      }
    }
  }

  void skip_digits() {
    while (!at_end() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      ++pos_;
    }
  }

  nlohmann::json read_number() {
    const std::size_t start = pos_;
    bool integral = true;
    if (text_[pos_] == '-') {
      ++pos_;
    }
    if (at_end() || text_[pos_] < '0' || text_[pos_] > '9') {
      fail("invalid number");
    }
    if (text_[pos_] == '0') {
      ++pos_;
    } else {
      skip_digits();
    }
    if (!at_end() && text_[pos_] == '.') {
      integral = false;
      ++pos_;
      if (at_end() || text_[pos_] < '0' || text_[pos_] > '9') {
        fail("invalid number");
      }
      skip_digits();
    }
    if (!at_end() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (!at_end() && (text_[pos_] == '+' || text_[pos_] == '-')) {
        ++pos_;
      }
      if (at_end() || text_[pos_] < '0' || text_[pos_] > '9') {
        fail("invalid number");
      }
      skip_digits();
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    if (integral) {
      if (*first == '-') {
        std::int64_t value = 0;
        if (std::from_chars(first, last, value).ec == std::errc{}) {
          return value;
        }
      } else {
        std::uint64_t value = 0;
        if (std::from_chars(first, last, value).ec == std::errc{}) {
          return value;
        }
      }
    }
    double value = 0;
    const auto parsed = std::from_chars(first, last, value);
    if (parsed.ec != std::errc{} || !std::isfinite(value)) {
      fail("number out of range");
    }
    return value;
  }

  nlohmann::json read_scalar() {
    const char c = peek();
    for (const auto& [word, value] : {std::pair<std::string_view, nlohmann::json>{"null", nullptr},
                                      {"true", true},
                                      {"false", false}}) {
      if (c == word.front()) {
        if (text_.substr(pos_, word.size()) != word) {
          fail("expected ident");
        }
        pos_ += word.size();
        return value;
      }
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      return read_number();
    }
    fail("expected value");
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// The content under "data" as read so far: the members of an object (in order, repeats kept),
// the elements of an array, or any other value.
struct Content {
  enum class Kind { Object, Array, Other };
  Kind kind = Kind::Other;
  std::vector<std::pair<std::string, nlohmann::json>> members;
  std::vector<nlohmann::json> elements;
};

// Reads "data" at `level`. With `keep` set, only members with those keys are held and the other
// members are passed over (exempt from the depth limit); without it, everything is held.
Content read_content(Reader& reader, const std::vector<std::string_view>* keep, std::size_t level) {
  Content content;
  const char c = reader.peek();
  if (c == '{') {
    content.kind = Content::Kind::Object;
    if (level > kMaxDepth) {
      reader.fail("recursion limit exceeded");
    }
    if (reader.begin_object()) {
      do {
        std::string key = reader.member_key();
        if (keep == nullptr || std::find(keep->begin(), keep->end(), key) != keep->end()) {
          nlohmann::json value = reader.read_value(level + 1);
          content.members.emplace_back(std::move(key), std::move(value));
        } else {
          reader.skip_value();
        }
      } while (reader.next_member());
    }
  } else if (c == '[') {
    content.kind = Content::Kind::Array;
    if (level > kMaxDepth) {
      reader.fail("recursion limit exceeded");
    }
    if (reader.begin_array()) {
      do {
        content.elements.push_back(reader.read_value(level + 1));
      } while (reader.next_element());
    }
  } else {
    reader.read_value(level);
  }
  return content;
}

// Turns held content into a message; problems are reported at the reader's position.
class ContentDecoder {
public:
  ContentDecoder(const Reader& reader, const Content& content)
      : reader_(reader), content_(content) {}

  RunnerDownMsg decode(Tag tag) {
    if (tag == Tag::Policy) {
      return decode_policy();
    }
    if (content_.kind != Content::Kind::Object) {
      reader_.fail(content_.kind == Content::Kind::Array
                       ? "invalid type: sequence, expected a struct"
                       : "invalid type: expected a struct");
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
    reader_.fail("unknown variant");
  }

private:
  // The member's value, or none; a key given twice fails.
  const nlohmann::json* optional(std::string_view key) const {
    const nlohmann::json* found = nullptr;
    for (const auto& [name, value] : content_.members) {
      if (name == key) {
        if (found != nullptr) {
          reader_.fail("duplicate field `" + std::string(key) + "`");
        }
        found = &value;
      }
    }
    return found;
  }
  const nlohmann::json& required(std::string_view key) const {
    const nlohmann::json* value = optional(key);
    if (value == nullptr) {
      reader_.fail("missing field `" + std::string(key) + "`");
    }
    return *value;
  }

  std::string text(const nlohmann::json& value) const {
    if (!value.is_string()) {
      reader_.fail("invalid type: " + std::string(value.type_name()) + ", expected a string");
    }
    return value.get<std::string>();
  }
  base::Uuid uuid(const nlohmann::json& value) const {
    const std::string raw = text(value);
    const auto parsed = base::Uuid::parse(raw);
    if (!parsed) {
      reader_.fail("invalid UUID: " + nlohmann::json(raw).dump());
    }
    return *parsed;
  }
  std::vector<std::string> string_list(const nlohmann::json& value) const {
    if (!value.is_array()) {
      reader_.fail("invalid type: " + std::string(value.type_name()) + ", expected a sequence");
    }
    std::vector<std::string> list;
    for (const auto& item : value) {
      list.push_back(text(item));
    }
    return list;
  }

  RunnerPolicy decode_policy() const {
    RunnerPolicy policy = default_policy();
    if (content_.kind == Content::Kind::Object) {
      policy.shell_mode = text(required("shell_mode"));
      if (const nlohmann::json* list = optional("shell_allowlist")) {
        policy.shell_allowlist = string_list(*list);
      }
      if (const nlohmann::json* mode = optional("fs_write_mode")) {
        policy.fs_write_mode = text(*mode);
      }
      return policy;
    }
    if (content_.kind == Content::Kind::Array) {
      const auto& values = content_.elements;
      if (values.empty()) {
        reader_.fail("invalid length 0, expected struct RunnerPolicy with 3 elements");
      }
      if (values.size() > 3) {
        reader_.fail("invalid length " + std::to_string(values.size()) +
                     ", expected struct RunnerPolicy with 3 elements");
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
    reader_.fail("invalid type: expected struct RunnerPolicy");
  }

  const Reader& reader_;
  const Content& content_;
};

[[noreturn]] void fail_unknown_tag(const Reader& reader, std::string_view text) {
  reader.fail("unknown variant " + nlohmann::json(std::string(text)).dump() +
              ", expected one of `registered`, `hello_ok`, `denied`, `policy`, `tool_call`");
}

Tag read_tag_string(Reader& reader) {
  const std::string text = reader.read_string();
  const auto tag = tag_from_text(text);
  if (!tag) {
    fail_unknown_tag(reader, text);
  }
  return *tag;
}

// The value of "type": a tag string, or an object whose single member is a tag holding null.
Tag read_type_value(Reader& reader) {
  const char c = reader.peek();
  if (c == '"') {
    return read_tag_string(reader);
  }
  if (c != '{') {
    reader.fail("invalid type: expected a message tag");
  }
  if (!reader.begin_object()) {
    reader.fail("invalid type: empty object, expected a message tag");
  }
  const std::string key = reader.member_key();
  const auto tag = tag_from_text(key);
  if (!tag) {
    fail_unknown_tag(reader, key);
  }
  if (reader.peek() != 'n' || !reader.read_value(3).is_null()) {
    reader.fail("invalid type: expected null for a tag without content");
  }
  if (reader.next_member()) {
    reader.fail("invalid type: expected a single tag");
  }
  return *tag;
}

RunnerDownMsg read_content_for(Reader& reader, Tag tag) {
  const auto keys = known_keys(tag);
  const Content content = read_content(reader, &keys, 2);
  return ContentDecoder(reader, content).decode(tag);
}

RunnerDownMsg read_object_form(Reader& reader) {
  std::optional<Tag> tag;
  std::optional<Content> held; // "data" that came before "type"
  std::optional<RunnerDownMsg> message;
  if (reader.begin_object()) {
    do {
      const std::string key = reader.member_key();
      if (key == "type") {
        if (tag) {
          reader.fail("duplicate field `type`");
        }
        tag = read_type_value(reader);
        if (held) {
          message = ContentDecoder(reader, *held).decode(*tag);
        }
      } else if (key == "data") {
        if (held || message) {
          reader.fail("duplicate field `data`");
        }
        if (tag) {
          message = read_content_for(reader, *tag);
        } else {
          held = read_content(reader, nullptr, 2);
        }
      } else {
        reader.skip_value();
      }
    } while (reader.next_member());
  }
  if (!tag) {
    reader.fail("missing field `type`");
  }
  if (!message) {
    reader.fail("missing field `data`");
  }
  return std::move(*message);
}

RunnerDownMsg read_array_form(Reader& reader) {
  if (!reader.begin_array()) {
    reader.fail("invalid length 0, expected a tag and its content");
  }
  if (reader.peek() != '"') {
    reader.fail("invalid type: expected a message tag");
  }
  const Tag tag = read_tag_string(reader);
  if (!reader.next_element()) {
    reader.fail("invalid length 1, expected a tag and its content");
  }
  RunnerDownMsg message = read_content_for(reader, tag);
  if (reader.next_element()) {
    reader.fail("trailing element, expected a tag and its content");
  }
  return message;
}

} // namespace

RunnerPolicy default_policy() {
  return RunnerPolicy{"ask", {}, "ask_once"};
}

std::string_view up_msg_tag(const RunnerUpMsg& msg) {
  static constexpr std::array<std::string_view, 3> kUpTags = {"hello", "heartbeat", "tool_result"};
  return kUpTags.at(msg.value.index());
}

std::string_view down_msg_tag(const RunnerDownMsg& msg) {
  return kTags.at(msg.value.index()).first;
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
  Reader reader(text);
  try {
    RunnerDownMsg message;
    const char c = reader.peek();
    if (c == '{') {
      message = read_object_form(reader);
    } else if (c == '[') {
      message = read_array_form(reader);
    } else {
      // Read the value first so that malformed text is reported as such.
      reader.read_value(1);
      reader.fail("invalid type: expected a control message object");
    }
    reader.skip_whitespace();
    if (!reader.at_end()) {
      reader.fail("trailing characters");
    }
    return message;
  } catch (const ReadFailure& failure) {
    return base::Err{failure.message};
  }
}

} // namespace trelm_chat_runner::tunnel
