#pragma once
// The reconnect delay of the run loop: 1 s doubling per failure in a row up to 60 s, plus up to a
// quarter of that as jitter taken from the wall clock's sub-second part. Pure functions of their
// arguments (the one-argument form reads the system clock); any thread.

#include <chrono>
#include <cstdint>

namespace trelm_chat_runner::tunnel {

// attempt 0 and 1: 1000-1250 ms; 2: 2000-2500 ms; ... 7 and more: 60000-75000 ms.
std::chrono::milliseconds backoff_delay(std::uint32_t attempt);
// The same with the clock reading given; a time before the Unix epoch gives no jitter.
std::chrono::milliseconds backoff_delay(std::uint32_t attempt,
                                        std::chrono::system_clock::time_point now);

} // namespace trelm_chat_runner::tunnel
