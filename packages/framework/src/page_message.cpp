#include "page_message.hpp"

#include <limits>

namespace framework::detail {
namespace {

using Json = nlohmann::json;

// A member that must hold a whole number from 0 to `max`.
base::Result<std::uint64_t, std::string> whole_number(const Json& message, const char* key,
                                                      std::uint64_t max) {
  auto found = message.find(key);
  if (found == message.end())
    return base::Err(std::string("no \"") + key + "\"");
  if (!found->is_number_unsigned() || found->get<std::uint64_t>() > max)
    return base::Err(std::string("\"") + key + "\" is not a whole number in range");
  return found->get<std::uint64_t>();
}

// An optional member that, when present, holds a whole number from 0 to `max`.
base::Result<std::optional<std::uint64_t>, std::string>
optional_whole_number(const Json& message, const char* key, std::uint64_t max) {
  if (!message.contains(key))
    return std::optional<std::uint64_t>();
  auto number = whole_number(message, key, max);
  if (!number)
    return base::Err(number.error());
  return std::optional<std::uint64_t>(*number);
}

template <class T>
base::Result<void, std::string> optional_member(const Json& object, const char* key, T& out) {
  auto found = object.find(key);
  if (found == object.end())
    return {};
  if constexpr (std::is_same_v<T, bool>) {
    if (!found->is_boolean())
      return base::Err(std::string("\"") + key + "\" is not a boolean");
    out = found->get<bool>();
  } else {
    if (!found->is_string())
      return base::Err(std::string("\"") + key + "\" is not a string");
    out = found->get<std::string>();
  }
  return {};
}

base::Result<EventData, std::string> event_data(const Json& message) {
  EventData data;
  auto found = message.find("data");
  if (found == message.end() || found->is_null())
    return data;
  if (!found->is_object())
    return base::Err(std::string("\"data\" is not an object"));
  for (const auto& result :
       {optional_member(*found, "value", data.value), optional_member(*found, "key", data.key),
        optional_member(*found, "shiftKey", data.shift_key),
        optional_member(*found, "isComposing", data.is_composing)}) {
    if (!result)
      return base::Err(result.error());
  }
  return data;
}

base::Result<PageMessage, std::string> read_event(const Json& message) {
  constexpr auto kMaxId = std::numeric_limits<std::uint32_t>::max();
  constexpr auto kMaxSeq = std::numeric_limits<std::uint64_t>::max();
  PageEvent event;
  auto id = whole_number(message, "id", kMaxId);
  if (!id)
    return base::Err(id.error());
  event.id = static_cast<std::uint32_t>(*id);
  auto name = message.find("name");
  if (name == message.end() || !name->is_string())
    return base::Err(std::string("\"name\" is not a string"));
  auto known = event_from_dom_name(name->get_ref<const std::string&>());
  if (!known)
    return base::Err(std::string("unknown event name"));
  event.name = *known;
  auto data = event_data(message);
  if (!data)
    return base::Err(data.error());
  event.data = std::move(*data);
  auto seq = optional_whole_number(message, "s", kMaxSeq);
  if (!seq)
    return base::Err(seq.error());
  event.input_seq = *seq;
  auto target = optional_whole_number(message, "tg", kMaxId);
  if (!target)
    return base::Err(target.error());
  if (*target)
    event.target = static_cast<std::uint32_t>(**target);
  return PageMessage(std::move(event));
}

} // namespace

base::Result<PageMessage, std::string> read_page_message(std::string_view text) {
  constexpr auto kMaxNumber = std::numeric_limits<std::uint64_t>::max();
  const Json message = Json::parse(text, nullptr, false);
  if (message.is_discarded())
    return base::Err(std::string("not JSON"));
  if (!message.is_object())
    return base::Err(std::string("not an object"));
  auto type_member = message.find("t");
  if (type_member == message.end() || !type_member->is_string())
    return base::Err(std::string("\"t\" is not a string"));
  const std::string& type = type_member->get_ref<const std::string&>();

  if (type == "event")
    return read_event(message);
  if (type == "ack") {
    auto number = whole_number(message, "n", kMaxNumber);
    if (!number)
      return base::Err(number.error());
    return PageMessage(BatchApplied{*number});
  }
  if (type == "ch" || type == "chErr") {
    auto channel = whole_number(message, "c", kMaxNumber);
    if (!channel)
      return base::Err(channel.error());
    if (type == "ch") {
      auto value = message.find("m");
      return PageMessage(ChannelMessage{*channel, value == message.end() ? Json() : Json(*value)});
    }
    std::string error = "script error";
    if (auto read = optional_member(message, "error", error); !read)
      return base::Err(read.error());
    return PageMessage(ChannelError{*channel, std::move(error)});
  }
  return base::Err(std::string("unknown message type"));
}

} // namespace framework::detail
