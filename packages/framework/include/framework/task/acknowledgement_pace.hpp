#pragma once
// How often the page acknowledges edit batches.
//
// The next batch goes once the page has acknowledged the previous one. While an answer streams,
// batches would follow each other as fast as they go back and forth, each one a task of the page
// that repaints what it changed, and a page busy with them leaves the member's keys waiting. With a
// pace, the page acknowledges at most once every `pace` (the next batch then carries everything
// written meanwhile), and at once when the member does something, so that what answers them is
// never held back. A page starts with no pace: every batch is acknowledged at once, so that a page
// that builds itself in a few rounds is not held back.
//
// The pace travels in one order with the edit batches and scripts, after the render pending when
// it was set; a page loaded afresh is given the current one again. UI thread only.

#include <chrono>

namespace framework {

// Sets the pace of the page of the current runtime; zero (or less) acknowledges every batch at
// once.
void set_acknowledgement_pace(std::chrono::milliseconds pace);

} // namespace framework
