/*
 * Sets the current runtime's acknowledgement pace; the runtime clamps negatives to zero and
 * ignores repeats.
 */
#include "framework/task/acknowledgement_pace.hpp"

#include "framework/detail/core.hpp"

namespace framework {

void set_acknowledgement_pace(std::chrono::milliseconds pace) {
  detail::current_runtime("set_acknowledgement_pace").set_acknowledgement_pace(pace);
}

} // namespace framework
