#pragma once
// Messages from the page, read and checked before anything acts on them: the page is the less
// trusted side, and a message of the wrong shape must not reach the runtime. They are read by
// declared records, as every other wire format is (base/json_tagged.hpp): a message is an object
// of the kind under "t" and the kind's fields; keys of no field are skipped, a field given twice,
// a number out of its range or with a fraction, and a value of the wrong type are faults.
//
//   {"t":"event","id":element,"name":"click","data":{...},"s":input_seq,"tg":target}
//   {"t":"ack","n":batch}                 the page applied edit batch `n`
//   {"t":"ch","c":channel,"m":value}      a message of an eval channel's script
//   {"t":"chErr","c":channel,"error":text} the script of an eval channel threw
//
// "s" (the input event's sequence number) and "tg" (the DOM id of the element the member typed
// into) come with input and change events; "s" alone with a key that holds its field (its
// number, which the batch answering it carries back). "data" may be null or absent, and so may each
// of its members ("value", "key", "shiftKey", "isComposing"); "m" absent is null.

#include "base/json_reader.hpp"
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
  EventData data; // empty when the page sends none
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
  std::string error = "script error";
};

using PageMessage = std::variant<PageEvent, BatchApplied, ChannelMessage, ChannelError>;

// The message, or what is wrong with it (the reader's fault with its line and column).
base::Result<PageMessage, std::string> read_page_message(std::string_view text);

} // namespace framework::detail

namespace framework {

// How the page's event names and event data are read as fields of a message, found by
// argument-dependent lookup: a name the program does not listen for is a fault; data may be null.
bool json_read(base::json::Reader& reader, EventName& out);
bool json_read(base::json::Reader& reader, EventData& out);

} // namespace framework
