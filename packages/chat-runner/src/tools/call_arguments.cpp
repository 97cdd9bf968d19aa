/*
 * Holds a tool call's arguments either as a byte range inside a received frame, parsed only when
 * build() is called, or as an already built JSON value. build() hands the value over once: it
 * moves out the built value, or parses the range and frees the frame.
 */
#include "trelm_chat_runner/tools/call_arguments.hpp"

#include "base/json_reader.hpp"
#include "base/json_record.hpp"
#include "base/json_writer.hpp"

#include <string_view>
#include <utility>

namespace trelm_chat_runner::tools {

CallArguments::CallArguments(std::string frame, base::json::ValueExtent extent)
    : frame_(std::move(frame)), extent_(extent) {}

CallArguments::CallArguments(nlohmann::json value) {
  const std::string text = base::json::write_value(value);
  base::json::Reader reader(text);
  // Only the extent is kept from the written text; the text itself is dropped when the constructor
  // returns.
  reader.measure_value(extent_);
  built_ = std::move(value);
}

base::Result<nlohmann::json> CallArguments::build() {
  if (built_) {
    nlohmann::json value = std::move(*built_);
    built_.reset();
    return value;
  }
  auto value = base::json::read<nlohmann::json>(
      std::string_view(frame_).substr(extent_.offset, extent_.length));
  // The frame's memory is given back whether or not the parse succeeded.
  std::string().swap(frame_);
  if (!value) {
    return base::Err{value.error().text()};
  }
  return std::move(*value);
}

} // namespace trelm_chat_runner::tools
