#pragma once
// The one interface between the framework and a page that shows it. A host carries opaque text
// both ways; the framework owns the message formats.
//
// Every member is called on the UI thread only, and the receiver is called on the UI thread only.

#include <functional>
#include <string>
#include <string_view>

namespace framework {

class Host {
public:
  using Receiver = std::function<void(std::string_view message)>;

  virtual ~Host() = default;

  // Hands one framework message (JSON text) to the page's `window.trelmReceive(text)`.
  // Messages and scripts reach the page in the order they were given to the host.
  virtual void send_to_page(std::string message) = 0;

  // Runs one script in the page as it is, after everything sent before it. Its result is dropped.
  virtual void evaluate_script(std::string script) = 0;

  // Sets the receiver of each message the page posts (JSON text), replacing any earlier one.
  // An empty receiver drops messages.
  virtual void set_receiver(Receiver receiver) = 0;

  // Sets what runs when the page had to be loaded afresh (its web process ended): the new page is
  // empty, nothing given to the host before reaches it, and what is given from inside the handler
  // on reaches it in order. A host whose page cannot be lost may ignore this.
  // By value, as the hosts that keep it take it.
  // NOLINTNEXTLINE(performance-unnecessary-value-param)
  virtual void set_reload_handler(std::function<void()> /*handler*/) {}
};

} // namespace framework
