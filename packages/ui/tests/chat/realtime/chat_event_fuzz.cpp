// Fuzzes the chat event reader with arbitrary frames. Whatever the bytes, reading ends in an event
// or an error, never a crash, a hang or a sanitizer report; and reading is all-or-nothing, so an
// event read once reads the same from the frame with white space added around it.

#include "ui/chat/realtime/chat_event.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view frame(reinterpret_cast<const char*>(data), size);
  auto event = ui::chat::realtime::decode_chat_event(frame);
  if (event) {
    auto again = ui::chat::realtime::decode_chat_event(" \n" + std::string(frame) + "\t\r ");
    if (!again || *again != *event) {
      std::abort();
    }
  }
  return 0;
}
