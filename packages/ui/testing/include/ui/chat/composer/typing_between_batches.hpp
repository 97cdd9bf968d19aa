#pragma once
// The member typing into the message field while the page is slow to answer the program: the
// page applies each edit batch as it comes, but what it posts back (the batch's acknowledgement,
// the input events of the keys) waits, so a key pressed after a batch is on its way before the
// program has sent the next one. A disabled field takes no keys, as in the web view, nor does
// one that a key (Enter) holds until the program has answered it.
//
//   app.host().hold_messages(true);
//   app.act([&] { store.dispatch(...); });       // or a click, held with the rest
//   const auto typed = type_between_batches(app, "abc");
//
// UI thread only (the test thread).

#include "framework/host/headless/test_app.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace ui::chat::composer {

// With the page's messages held: types the next of `keys` at the end of the field "chat-input"
// when it is there and free, delivers what the page holds and lets the program send its next
// batch (waiting up to `wait` for one when the loop has nothing to do, for answers from other
// threads); until every key is typed or no batch came. Then the page's messages flow again and
// the loop runs until idle. Gives the keys that reached the field, in order.
std::string type_between_batches(framework::headless::TestApp& app, std::string_view keys,
                                 std::chrono::milliseconds wait = std::chrono::milliseconds(0));

} // namespace ui::chat::composer
