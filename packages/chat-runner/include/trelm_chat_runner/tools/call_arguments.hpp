#pragma once
// A tool call's arguments from the moment the session takes the call until the call's task builds
// them. They stay the text of the frame that carried them, measured there, so that what they will
// hold is drawn from the runner's memory ceiling before anything is built, and the building runs
// in the call's own task rather than on the session's threads.

#include "base/json_value_cost.hpp"
#include "base/result.hpp"
#include "base/uuid.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace trelm_chat_runner::tools {

class CallArguments {
public:
  // The arguments standing at `extent` of `frame`, the text of the frame they came in.
  CallArguments(std::string frame, base::json::ValueExtent extent);
  // Arguments built already (a call that did not come in a frame): counted as they would be were
  // they read from their text.
  explicit CallArguments(nlohmann::json value);

  // What the built value allocates at most.
  std::size_t value_bytes() const { return extent_.cost.bytes(); }
  // The frame's text, while it is kept.
  std::size_t frame_bytes() const { return frame_.capacity(); }
  // What they hold until they are built: the frame's text, and what building them will allocate.
  std::size_t held_bytes() const { return frame_bytes() + value_bytes(); }

  // The value, built once; the frame's text is freed. The error, which measured arguments cannot
  // give, is the reader's.
  base::Result<nlohmann::json> build();

private:
  std::string frame_;
  base::json::ValueExtent extent_;
  std::optional<nlohmann::json> built_;
};

// A tool call as the runner's queue takes it.
struct IncomingToolCall {
  base::Uuid id;
  std::string tool;
  CallArguments args;
  std::optional<base::Uuid> approval_id;
};

} // namespace trelm_chat_runner::tools
