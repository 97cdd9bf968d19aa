#pragma once
// The headless host: applies the framework's edit batches to an in-memory DOM, so components can
// be tested without a display. Tests query the DOM, dispatch events with their data (the
// preventDefault rules are applied as the page would), see the scripts that were evaluated and
// answer eval channels. See `TestApp` for the usual way in.
//
// UI thread only (the test thread).

#include "framework/dom/event.hpp"
#include "framework/host/host.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace framework::headless {

struct DomNode {
  std::uint32_t id = 0;
  bool is_text = false;
  bool svg = false;
  std::string tag;  // elements
  std::string text; // text nodes
  std::vector<std::pair<std::string, std::string>> attributes;
  std::optional<std::string> value; // the `value` property, once set
  std::uint64_t input_seq = 0;      // the page's number of the last input event here
  std::uint64_t held_by = 0;        // a holding key not yet answered (the field takes no typing)
  std::optional<std::string> inner_html;
  std::vector<std::pair<EventName, PreventDefault>> listeners;
  // Until when, by the page's clock, clicks here do nothing (ignore_clicks_for).
  std::optional<std::chrono::milliseconds> armed_at;
  DomNode* parent = nullptr;
  std::vector<DomNode*> children;
};

class HeadlessHost;

// A node of the mirror, looked up again on every use: it turns invalid when the page removes it.
class NodeRef {
public:
  NodeRef(HeadlessHost* host, std::uint32_t id) : host_(host), id_(id) {}

  bool exists() const { return get() != nullptr; }
  std::uint32_t id() const { return id_; }
  std::string tag() const;
  bool is_svg() const;
  // The text content (inner HTML counts as its markup without tags).
  std::string text() const;
  std::optional<std::string> attr(std::string_view name) const;
  bool has_attr(std::string_view name) const { return attr(name).has_value(); }
  bool has_class(std::string_view name) const;
  // The `value` property, or the "value" attribute when the property was never set.
  std::string value() const;
  std::optional<std::string> inner_html() const;
  std::vector<NodeRef> children() const; // element and text children
  std::optional<NodeRef> parent() const;
  bool listens(EventName name) const;
  // Whether a key holds this field until the program has answered it (it takes no typing then).
  bool held() const;
  // Markup of this subtree (for failure messages and snapshots).
  std::string html() const;

  // Descendants (not this node) in document order.
  std::optional<NodeRef> find_by_class(std::string_view name) const;
  std::vector<NodeRef> find_all_by_class(std::string_view name) const;
  std::vector<NodeRef> find_all_by_tag(std::string_view tag) const;

  const DomNode* get() const;
  bool operator==(const NodeRef&) const = default;

private:
  HeadlessHost* host_;
  std::uint32_t id_;
};

struct EvalChannelRecord {
  std::uint64_t id = 0;
  std::string script;                   // the script as the component gave it
  std::vector<nlohmann::json> received; // messages the task sent to the script
  bool open = true;
};

class HeadlessHost final : public Host {
public:
  HeadlessHost();
  ~HeadlessHost() override;

  // Host.
  void send_to_page(std::string message) override;
  void evaluate_script(std::string script) override;
  void set_receiver(Receiver receiver) override { receiver_ = std::move(receiver); }
  void set_reload_handler(std::function<void()> handler) override {
    reload_handler_ = std::move(handler);
  }

  // The mount element (id "main") and the document head.
  NodeRef main() { return NodeRef(this, 1); }
  NodeRef head() { return NodeRef(this, 2); }

  // Queries over the head and the mount element, in document order.
  std::optional<NodeRef> find_by_id(std::string_view id);
  std::optional<NodeRef> find_by_class(std::string_view name);
  std::vector<NodeRef> find_all_by_class(std::string_view name);
  std::vector<NodeRef> find_all_by_tag(std::string_view tag);
  // The innermost element whose text content equals `text`.
  std::optional<NodeRef> find_by_text(std::string_view text);
  // The innermost element whose text content contains `text`.
  std::optional<NodeRef> find_containing_text(std::string_view text);

  // Dispatches an event at `target` as the page would: `value` of input and change is written to
  // the element first (and numbered); the event bubbles to every listening ancestor, each one's
  // rule deciding whether the default action is prevented. Returns whether it was. As in a
  // browser, a click or mousedown reaches nothing inside a disabled form control, nor inside an
  // element that still ignores clicks (by the page clock below); typing into a field that a key
  // holds changes nothing and reaches no one.
  bool dispatch(NodeRef target, EventName name, const EventData& data = {});

  // The page's own clock, which decides when an element stops ignoring clicks. It stands still
  // until a test moves it, so that the moment of a click is the test's to choose.
  std::chrono::milliseconds page_clock() const { return page_clock_; }
  void advance_page_clock(std::chrono::milliseconds by) { page_clock_ += by; }

  // While held, what the page posts (events, acknowledgements of batches, channel messages)
  // waits, as when the program is busy or the page slow; `deliver_messages` posts it in order.
  void hold_messages(bool hold) { holding_ = hold; }
  void deliver_messages();
  // Posts only the oldest message held; false when none waits. WebKit hands the page's messages
  // to the program from its main loop, which may run the program's work (a flush, a task)
  // between two of them: a test runs the loop between two calls to see that order.
  bool deliver_next_message();
  std::size_t held_messages() const { return held_.size(); }
  // Posts `text` as the page would, whatever it holds.
  void post_raw(std::string text);
  // Loads the page afresh, as after its web process ended: the DOM is empty and open channels
  // are gone, then the program is told.
  void reload();

  // The pace at which the page acknowledges batches, as the program last set it (this page
  // acknowledges every batch at once whatever it is).
  std::chrono::milliseconds acknowledgement_pace() const { return acknowledgement_pace_; }

  // Scripts run with `eval` (not eval channels), in order.
  const std::vector<std::string>& scripts() const { return scripts_; }
  // For each script, how many edit batches the page had applied when it ran.
  const std::vector<std::size_t>& script_batches() const { return script_batches_; }
  // Eval channels, in the order they were started.
  const std::vector<EvalChannelRecord>& channels() const { return channels_; }
  // Answers from the script of channel `id`.
  void reply(std::uint64_t id, const nlohmann::json& message);
  void fail(std::uint64_t id, std::string_view error);

  // Edit batches applied so far, and the size of the last one in bytes.
  std::size_t batches() const { return batches_; }
  std::size_t last_batch_bytes() const { return last_batch_bytes_; }
  const nlohmann::json& last_batch() const { return last_batch_; }

  DomNode* node(std::uint32_t id);

private:
  void apply(const nlohmann::json& edit);
  DomNode& create(std::uint32_t id);
  void detach(DomNode& node);
  void erase_subtree(DomNode& node);
  void post(const nlohmann::json& message);
  bool click_blocked(const DomNode& target) const;

  void deliver(std::string text);

  Receiver receiver_;
  std::function<void()> reload_handler_;
  bool holding_ = false;
  std::deque<std::string> held_;
  std::uint64_t input_seq_ = 0;
  std::chrono::milliseconds page_clock_{0};
  std::chrono::milliseconds acknowledgement_pace_{0};
  std::unordered_map<std::uint32_t, std::unique_ptr<DomNode>> nodes_;
  std::vector<std::string> scripts_;
  std::vector<std::size_t> script_batches_;
  std::vector<EvalChannelRecord> channels_;
  std::size_t batches_ = 0;
  std::size_t last_batch_bytes_ = 0;
  nlohmann::json last_batch_;
};

} // namespace framework::headless
