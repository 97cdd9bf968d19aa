// Reading chat events. The service's format differs from the records the server functions answer,
// so the reading rules are spelled out here on top of the strict pull reader: the tag may stand
// anywhere in an object (so the object is read twice: once for the tag, once for the fields), a
// known key may not repeat, and the array form has its own rule for missing trailing fields. Only
// the field values are read as records read theirs (exact types; null only for an optional).

#include "base/json_reader.hpp"
#include "base/json_record.hpp"
#include "ui/chat/realtime/chat_event.hpp"

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace ui::chat::realtime {
namespace {

using base::json::Elements;
using base::json::Members;
using base::json::Reader;
using Event = ChatEvent;

constexpr std::string_view kExpecting = "a chat event";

template <class V, class T> struct Field {
  std::string_view key;
  T V::*member;
  // Array form only: the field may be left off at the end of the array (then none).
  bool may_trail_off = false;
};

template <class V, class T>
constexpr Field<V, T> field(std::string_view key, T V::*member, bool may_trail_off = false) {
  return {key, member, may_trail_off};
}

// Each variant's tag and fields, in declaration order.
template <class V> struct Wire;

template <> struct Wire<Event::Token> {
  static constexpr std::string_view tag = "token";
  static constexpr auto fields =
      std::tuple{field("text", &Event::Token::text), field("sub", &Event::Token::sub)};
};
template <> struct Wire<Event::ToolCallStarted> {
  static constexpr std::string_view tag = "tool_call_started";
  static constexpr auto fields =
      std::tuple{field("tool", &Event::ToolCallStarted::tool),
                 field("args_preview", &Event::ToolCallStarted::args_preview),
                 field("sub", &Event::ToolCallStarted::sub)};
};
template <> struct Wire<Event::ApprovalRequired> {
  static constexpr std::string_view tag = "approval_required";
  static constexpr auto fields =
      std::tuple{field("approval_id", &Event::ApprovalRequired::approval_id),
                 field("tool", &Event::ApprovalRequired::tool),
                 field("summary", &Event::ApprovalRequired::summary)};
};
template <> struct Wire<Event::ToolResult> {
  static constexpr std::string_view tag = "tool_result";
  static constexpr auto fields =
      std::tuple{field("tool", &Event::ToolResult::tool), field("ok", &Event::ToolResult::ok),
                 field("output_preview", &Event::ToolResult::output_preview),
                 field("sub", &Event::ToolResult::sub)};
};
template <> struct Wire<Event::RunnerStatus> {
  static constexpr std::string_view tag = "runner_status";
  static constexpr auto fields = std::tuple{field("online", &Event::RunnerStatus::online)};
};
template <> struct Wire<Event::SubAgent> {
  static constexpr std::string_view tag = "sub_agent";
  static constexpr auto fields =
      std::tuple{field("sub", &Event::SubAgent::sub), field("status", &Event::SubAgent::status),
                 field("task", &Event::SubAgent::task)};
};
template <> struct Wire<Event::Done> {
  static constexpr std::string_view tag = "done";
  static constexpr auto fields = std::tuple{field("input_tokens", &Event::Done::input_tokens),
                                            field("output_tokens", &Event::Done::output_tokens),
                                            field("request_id", &Event::Done::request_id),
                                            field("decision", &Event::Done::decision, true),
                                            field("use_case", &Event::Done::use_case, true)};
};
template <> struct Wire<Event::TitleUpdated> {
  static constexpr std::string_view tag = "title_updated";
  static constexpr auto fields = std::tuple{field("title", &Event::TitleUpdated::title)};
};
template <> struct Wire<Event::Error> {
  static constexpr std::string_view tag = "error";
  static constexpr auto fields =
      std::tuple{field("code", &Event::Error::code), field("message", &Event::Error::message)};
};

template <class Tuple, class F> constexpr void for_each_field(const Tuple& fields, F&& visit) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (visit(I, std::get<I>(fields)), ...);
  }
  (std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

template <class T> constexpr bool is_optional = false;
template <class T> constexpr bool is_optional<std::optional<T>> = true;

// --- The tag and its variant.

// Reads the variant whose tag is `tag` into `event`, its fields by `read_fields(value)`; fails
// for any other tag.
template <std::size_t I = 0, class F>
bool read_variant(Reader& reader, std::string_view tag, ChatEvent& event, F&& read_fields) {
  if constexpr (I == std::variant_size_v<Event::Kind>) {
    return reader.fail("unknown chat event type `" + std::string(tag) + "`");
  } else {
    using V = std::variant_alternative_t<I, Event::Kind>;
    if (Wire<V>::tag != tag) {
      return read_variant<I + 1>(reader, tag, event, std::forward<F>(read_fields));
    }
    V value{};
    if (!read_fields(value)) {
      return false;
    }
    event.kind = std::move(value);
    return true;
  }
}

// First pass over an object: its "type" member, which must occur exactly once.
bool find_tag(Members& members, std::optional<std::string>& tag) {
  Reader& reader = members.reader();
  return members.each([&](const std::string& key) {
    if (key != "type") {
      return reader.skip_value();
    }
    if (tag) {
      return reader.fail(base::json::duplicate_field_message("type"));
    }
    std::string text;
    if (!reader.read_string(text)) {
      return false;
    }
    tag = std::move(text);
    return true;
  });
}

// Second pass over an object: the variant's fields by key; other keys (and "type") are skipped.
template <class V> bool read_members(Reader& reader, V& out) {
  constexpr auto& fields = Wire<V>::fields;
  std::array<bool, std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>> seen{};
  bool ok = reader.read_object(kExpecting, [&](Members& members) {
    return members.each([&](const std::string& key) {
      bool matched = false;
      bool read = true;
      for_each_field(fields, [&](std::size_t index, const auto& f) {
        if (matched || f.key != key) {
          return;
        }
        matched = true;
        read = seen[index] ? reader.fail(base::json::duplicate_field_message(f.key))
                           : base::json::read_into(reader, out.*(f.member));
        seen[index] = true;
      });
      return matched ? read : reader.skip_value();
    });
  });
  if (!ok) {
    return false;
  }
  bool complete = true;
  for_each_field(fields, [&](std::size_t index, const auto& f) {
    using T = std::remove_cvref_t<decltype(out.*(f.member))>;
    if (complete && !seen[index] && !is_optional<T>) {
      complete = reader.fail(base::json::missing_field_message(f.key));
    }
  });
  return complete;
}

// The array form after its tag: the fields by position.
template <class V> bool read_elements(Elements& elements, V& out) {
  Reader& reader = elements.reader();
  bool ended = false;
  bool ok = true;
  for_each_field(Wire<V>::fields, [&](std::size_t, const auto& f) {
    if (!ok) {
      return;
    }
    if (!ended) {
      bool present = false;
      if (!elements.next(present)) {
        ok = false;
        return;
      }
      ended = !present;
    }
    if (ended) {
      if (!f.may_trail_off) {
        ok = reader.fail("the array ends before `" + std::string(f.key) + "`");
      }
      return;
    }
    ok = base::json::read_into(reader, out.*(f.member));
  });
  if (!ok) {
    return false;
  }
  if (!ended) {
    bool present = false;
    if (!elements.next(present)) {
      return false;
    }
    if (present) {
      return reader.fail("the array has more elements than `" + std::string(Wire<V>::tag) +
                         "` has fields");
    }
  }
  return true;
}

bool read_array_form(Elements& elements, ChatEvent& event) {
  Reader& reader = elements.reader();
  bool present = false;
  if (!elements.next(present)) {
    return false;
  }
  if (!present) {
    return reader.fail("an empty array names no chat event");
  }
  std::string tag;
  if (!reader.read_string(tag)) {
    return false;
  }
  return read_variant(reader, tag, event,
                      [&](auto& value) { return read_elements(elements, value); });
}

base::Err<std::string> failure(Reader& reader) {
  reader.settle_position();
  return base::Err{reader.error().text()};
}

} // namespace

base::Result<ChatEvent> decode_chat_event(std::string_view frame) {
  ChatEvent event;
  bool array_form = false;
  std::optional<std::string> tag;
  Reader first(frame);
  bool read = first.read_record(
      kExpecting, [&](Members& members) { return find_tag(members, tag); },
      [&](Elements& elements) {
        array_form = true;
        return read_array_form(elements, event);
      });
  if (!read || !first.finish()) {
    return failure(first);
  }
  if (array_form) {
    return event;
  }
  if (!tag) {
    first.fail(base::json::missing_field_message("type"));
    return failure(first);
  }

  Reader second(frame);
  if (!read_variant(second, *tag, event,
                    [&](auto& value) { return read_members(second, value); })) {
    return failure(second);
  }
  return event;
}

} // namespace ui::chat::realtime
