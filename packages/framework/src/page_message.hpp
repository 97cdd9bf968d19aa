#pragma once
// Messages from the page, read and checked before anything acts on them: the page is the less
// trusted side, and a message of the wrong shape must not reach the runtime.
//
//   {"t":"event","id":element,"name":"click","data":{...},"s":input_seq,"tg":target}
//   {"t":"ack","n":batch}                 the page applied edit batch `n`
//   {"t":"ch","c":channel,"m":value}      a message of an eval channel's script
//   {"t":"chErr","c":channel,"error":text} the script of an eval channel threw
//
// "s" (the input event's sequence number) and "tg" (the DOM id of the element the member typed
// into) come with input and change events only.

#include "base/result.hpp"
#include "framework/dom/event.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace framework::detail {

struct PageEvent {
  std::uint32_t id = 0;
  EventName name = EventName::Click;
  EventData data;
  std::optional<std::uint64_t> input_seq;
  std::optional<std::uint32_t> target;
};

struct BatchApplied {
  std::uint64_t number = 0;
};

struct ChannelMessage {
  std::uint64_t channel = 0;
  nlohmann::json message;
};

struct ChannelError {
  std::uint64_t channel = 0;
  std::string error;
};

using PageMessage = std::variant<PageEvent, BatchApplied, ChannelMessage, ChannelError>;

// The message, or what is wrong with it.
base::Result<PageMessage, std::string> read_page_message(std::string_view text);

} // namespace framework::detail
