/*
 * A simulated page for tests. HeadlessHost keeps a map of DomNode objects keyed by id and builds
 * it from JSON batches passed to send_to_page, while NodeRef looks its node up through the host on
 * every call, so a handle to a removed node reads as empty rather than dangling. Tests query the
 * tree, and dispatch simulates events: it checks for blocked clicks and held fields, collects
 * listeners from the target up to the root, and posts "event" messages back. Every outgoing
 * message passes through deliver, which queues it while holding_ is set until deliver_messages
 * releases it. Nodes 1 (the mount div) and 2 (the head) are created once and survive reload.
 */
#include "framework/host/headless/headless_host.hpp"

#include "framework/dom/node.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>

namespace framework::headless {

namespace {

// Marks a script that opens an eval channel; the channel's decimal id follows the prefix directly.
constexpr std::string_view kChannelPrefix = "/*trelm-channel:";

// Drops everything from '<' through the next '>' and decodes no entities, so "<b>a</b>&lt;" gives
// "a&lt;".
std::string strip_tags(std::string_view html) {
  std::string out;
  bool in_tag = false;
  for (char c : html) {
    if (c == '<') {
      in_tag = true;
    } else if (c == '>') {
      in_tag = false;
    } else if (!in_tag) {
      out += c;
    }
  }
  return out;
}

// Text nodes give their raw text. A node with inner_html gives that markup without tags and its
// children are ignored. Any other node gives its children's text in order.
void text_of(const DomNode& node, std::string& out) {
  if (node.is_text) {
    out += node.text;
    return;
  }
  if (node.inner_html) {
    out += strip_tags(*node.inner_html);
    return;
  }
  for (const DomNode* child : node.children)
    text_of(*child, out);
}

// Escapes only &, <, > and the double quote, which covers text content and double-quoted attribute
// values; a single quote passes through.
std::string escape_html(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

// Writes attributes in their stored order, inserts inner_html unescaped, and closes every element,
// including void ones such as input.
void html_of(const DomNode& node, std::string& out) {
  if (node.is_text) {
    out += escape_html(node.text);
    return;
  }
  out += '<' + node.tag;
  for (const auto& [name, value] : node.attributes)
    out += ' ' + name + "=\"" + escape_html(value) + '"';
  out += '>';
  if (node.inner_html) {
    out += *node.inner_html;
  } else {
    for (const DomNode* child : node.children)
      html_of(*child, out);
  }
  out += "</" + node.tag + '>';
}

// Pre-order over descendants only: the node itself is never visited, so every search built on this
// excludes its own root.
void walk(const DomNode& node, const std::function<void(const DomNode&)>& visit) {
  for (const DomNode* child : node.children) {
    visit(*child);
    walk(*child, visit);
  }
}

// Splits each class attribute on single spaces. "a b" is checked as "a" (0..1), then "b" (2..3),
// and then start is 4, which is past the size of 3. The `<=` keeps the last token, or an empty one
// after a trailing space.
bool has_class_in(const DomNode& node, std::string_view name) {
  for (const auto& [attr, value] : node.attributes) {
    if (attr != "class")
      continue;
    std::size_t start = 0;
    while (start <= value.size()) {
      std::size_t end = value.find(' ', start);
      if (end == std::string::npos)
        end = value.size();
      if (std::string_view(value).substr(start, end - start) == name)
        return true;
      start = end + 1;
    }
  }
  return false;
}

// Input and Change carry only the value, KeyDown carries only the key fields, and every other
// event gets an empty object.
nlohmann::json event_json(const EventData& data, EventName name) {
  nlohmann::json out = nlohmann::json::object();
  if (name == EventName::Input || name == EventName::Change)
    out["value"] = data.value;
  if (name == EventName::KeyDown) {
    out["key"] = data.key;
    out["shiftKey"] = data.shift_key;
    out["isComposing"] = data.is_composing;
  }
  return out;
}

} // namespace

// ----- NodeRef -----------------------------------------------------------------------------------

const DomNode* NodeRef::get() const {
  // Resolved on every call, so once an edit removes the node every accessor falls back to its
  // empty result.
  return host_->node(id_);
}

std::string NodeRef::tag() const {
  return get() ? get()->tag : "";
}
bool NodeRef::is_svg() const {
  return get() && get()->svg;
}

std::string NodeRef::text() const {
  std::string out;
  if (const DomNode* n = get())
    text_of(*n, out);
  return out;
}

std::optional<std::string> NodeRef::attr(std::string_view name) const {
  const DomNode* n = get();
  if (n == nullptr)
    return std::nullopt;
  for (const auto& [attr, value] : n->attributes) {
    if (attr == name)
      return value;
  }
  return std::nullopt;
}

bool NodeRef::has_class(std::string_view name) const {
  const DomNode* n = get();
  return n != nullptr && has_class_in(*n, name);
}

// A live value from typing or a "v" edit takes precedence over the value attribute.
std::string NodeRef::value() const {
  const DomNode* n = get();
  if (n == nullptr)
    return "";
  if (n->value)
    return *n->value;
  return attr("value").value_or("");
}

std::optional<std::string> NodeRef::inner_html() const {
  const DomNode* n = get();
  return n ? n->inner_html : std::nullopt;
}

std::vector<NodeRef> NodeRef::children() const {
  std::vector<NodeRef> out;
  if (const DomNode* n = get()) {
    for (const DomNode* child : n->children)
      out.emplace_back(host_, child->id);
  }
  return out;
}

std::optional<NodeRef> NodeRef::parent() const {
  const DomNode* n = get();
  if (n == nullptr || n->parent == nullptr)
    return std::nullopt;
  return NodeRef(host_, n->parent->id);
}

bool NodeRef::listens(EventName name) const {
  const DomNode* n = get();
  return n != nullptr && std::any_of(n->listeners.begin(), n->listeners.end(),
                                     [&](const auto& l) { return l.first == name; });
}

bool NodeRef::held() const {
  const DomNode* n = get();
  // held_by is a hold number set by dispatch; it returns to 0 once an edits batch reports "s" at
  // least that number.
  return n != nullptr && n->held_by != 0;
}

std::string NodeRef::html() const {
  std::string out;
  if (const DomNode* n = get())
    html_of(*n, out);
  return out;
}

// Gives the first match in pre-order below this node, never the node itself.
std::optional<NodeRef> NodeRef::find_by_class(std::string_view name) const {
  auto all = find_all_by_class(name);
  if (all.empty())
    return std::nullopt;
  return all.front();
}

std::vector<NodeRef> NodeRef::find_all_by_class(std::string_view name) const {
  std::vector<NodeRef> out;
  if (const DomNode* n = get()) {
    walk(*n, [&](const DomNode& d) {
      if (!d.is_text && has_class_in(d, name))
        out.emplace_back(host_, d.id);
    });
  }
  return out;
}

std::vector<NodeRef> NodeRef::find_all_by_tag(std::string_view tag) const {
  std::vector<NodeRef> out;
  if (const DomNode* n = get()) {
    walk(*n, [&](const DomNode& d) {
      if (!d.is_text && d.tag == tag)
        out.emplace_back(host_, d.id);
    });
  }
  return out;
}

// ----- HeadlessHost ------------------------------------------------------------------------------

HeadlessHost::HeadlessHost() {
  // Ids 1 and 2 are taken here; because create throws on a repeat, no edit can recreate them.
  DomNode& main = create(1);
  main.tag = "div";
  main.attributes.emplace_back("id", "main");
  DomNode& head = create(2);
  head.tag = "head";
}

HeadlessHost::~HeadlessHost() = default;

DomNode* HeadlessHost::node(std::uint32_t id) {
  auto found = nodes_.find(id);
  return found == nodes_.end() ? nullptr : found->second.get();
}

DomNode& HeadlessHost::create(std::uint32_t id) {
  // operator[] inserts an empty slot for a new id, so a filled slot means the id is already in
  // use.
  auto& slot = nodes_[id];
  if (slot)
    throw std::logic_error("edit creates node " + std::to_string(id) + " twice");
  slot = std::make_unique<DomNode>();
  slot->id = id;
  return *slot;
}

// Only unlinks the node from its parent; the node stays in nodes_ and can be inserted again.
void HeadlessHost::detach(DomNode& node) {
  if (node.parent == nullptr)
    return;
  std::erase(node.parent->children, &node);
  node.parent = nullptr;
}

void HeadlessHost::erase_subtree(DomNode& node) {
  // Children are erased before the node itself because erasing the node destroys the children
  // vector being iterated. The parent's link is left alone, so callers detach or clear first.
  for (DomNode* child : node.children)
    erase_subtree(*child);
  nodes_.erase(node.id);
}

// nlohmann::json::parse throws on malformed text, and any unknown "t" is ignored.
void HeadlessHost::send_to_page(std::string message) {
  nlohmann::json parsed = nlohmann::json::parse(message);
  const std::string type = parsed.at("t");
  if (type == "edits") {
    ++batches_;
    last_batch_bytes_ = message.size();
    // Edits are applied in order, so a later edit may name nodes an earlier one created.
    for (const auto& edit : parsed.at("e"))
      apply(edit);
    // "s" releases every hold up to that number. A node held at 5 is freed by s = 5 but not by s =
    // 4; nodes at 0 are unaffected.
    if (const auto answered = parsed.find("s"); answered != parsed.end()) {
      for (auto& [id, node] : nodes_) {
        if (node->held_by <= answered->get<std::uint64_t>())
          node->held_by = 0;
      }
    }
    const std::uint64_t number = parsed.at("n");
    last_batch_ = std::move(parsed);
    // The ack goes through post, so it is queued like any other message while holding_ is set.
    post({{"t", "ack"}, {"n", number}});
  } else if (type == "pace") {
    acknowledgement_pace_ = std::chrono::milliseconds(parsed.at("ms").get<std::int64_t>());
  } else if (type == "ch" || type == "chClose") {
    // Every channel with this id is updated; a message for an unknown id is dropped.
    std::uint64_t id = parsed.at("c");
    for (auto& channel : channels_) {
      if (channel.id != id)
        continue;
      if (type == "ch") {
        channel.received.push_back(parsed.at("m"));
      } else {
        channel.open = false;
      }
    }
  }
}

// Other scripts are kept with the batch count at that moment, so a test can tell which edits batch
// each one followed.
void HeadlessHost::evaluate_script(std::string script) {
  if (script.starts_with(kChannelPrefix)) {
    EvalChannelRecord record;
    // stoull stops at the first non-digit, so the id ends where the prefix's number ends.
    record.id = std::stoull(script.substr(kChannelPrefix.size()));
    // The body runs from after the first newline up to the last "\n})(".
    std::size_t begin = script.find('\n') + 1;
    std::size_t end = script.rfind("\n})(");
    record.script = script.substr(begin, end - begin);
    channels_.push_back(std::move(record));
    return;
  }
  scripts_.push_back(std::move(script));
  script_batches_.push_back(batches_);
}

// Each edit is an array [op, id, ...]. The `at` helper throws for an id that is not in the map,
// and every new node stays unattached until an "i" edit places it.
void HeadlessHost::apply(const nlohmann::json& edit) {
  const std::string op = edit.at(0);
  const std::uint32_t id = edit.at(1);
  auto at = [&](std::uint32_t which) -> DomNode& {
    DomNode* n = node(which);
    if (n == nullptr)
      throw std::logic_error("edit " + edit.dump() + " names a missing node");
    return *n;
  };
  if (op == "c" || op == "cs") {
    DomNode& n = create(id);
    n.tag = edit.at(2);
    n.svg = op == "cs";
  } else if (op == "ct") {
    DomNode& n = create(id);
    n.is_text = true;
    n.text = edit.at(2);
  } else if (op == "t") {
    at(id).text = edit.at(2);
  } else if (op == "ta") {
    // "ta" appends to the existing text rather than replacing it.
    at(id).text += edit.at(2).get<std::string>();
  } else if (op == "a") {
    DomNode& n = at(id);
    std::string name = edit.at(2);
    // An existing attribute keeps its position and gets the new value; a new one is appended.
    auto found = std::find_if(n.attributes.begin(), n.attributes.end(),
                              [&](const auto& a) { return a.first == name; });
    if (found != n.attributes.end()) {
      found->second = edit.at(3);
    } else {
      n.attributes.emplace_back(name, edit.at(3));
    }
    // Armed only once: with the page clock at 0 and the value "600", clicks are blocked until the
    // clock reaches 600, and later writes of the attribute do not move that time.
    if (name == kArmAttribute && !n.armed_at) {
      n.armed_at =
          page_clock_ + std::chrono::milliseconds(std::stoll(edit.at(3).get<std::string>()));
    }
  } else if (op == "ra") {
    std::string name = edit.at(2);
    std::erase_if(at(id).attributes, [&](const auto& a) { return a.first == name; });
  } else if (op == "v") {
    // The member's newer typing wins over a render that had not seen it.
    DomNode& n = at(id);
    // Applied only if the edit's sequence is at least the node's. If the user's typing set
    // input_seq to 3, a "v" carrying 2 is ignored.
    if (n.input_seq <= edit.at(3).get<std::uint64_t>())
      n.value = edit.at(2).get<std::string>();
  } else if (op == "h") {
    DomNode& n = at(id);
    // The old children are erased before the vector is cleared because erase_subtree leaves the
    // parent's vector untouched. An empty string resets inner_html, so text and html fall back to
    // the now empty children.
    for (DomNode* child : n.children)
      erase_subtree(*child);
    n.children.clear();
    std::string html = edit.at(2);
    n.inner_html = html.empty() ? std::nullopt : std::optional(html);
  } else if (op == "i") {
    // ["i", parent, id, before]
    DomNode& parent = at(id);
    DomNode& child = at(edit.at(2));
    std::uint32_t before = edit.at(3);
    // Detaching first lets a node move within the same parent. A `before` of 0 appends, and any
    // other `before` must already be a child of this parent or the edit throws.
    detach(child);
    auto position = parent.children.end();
    if (before != 0) {
      position = std::find(parent.children.begin(), parent.children.end(), &at(before));
      if (position == parent.children.end()) {
        throw std::logic_error("edit " + edit.dump() + " inserts before a node of another parent");
      }
    }
    parent.children.insert(position, &child);
    child.parent = &parent;
  } else if (op == "r") {
    DomNode& n = at(id);
    // Any NodeRef to this node or its descendants reads as empty afterwards.
    detach(n);
    erase_subtree(n);
  } else if (op == "l") {
    DomNode& n = at(id);
    auto name = event_from_dom_name(edit.at(2).get<std::string>());
    if (!name)
      throw std::logic_error("edit " + edit.dump() + " names an unknown event");
    PreventDefault rule;
    // Flag 1 always prevents. Flag 2 prevents on the keys at index 4 under the shift rule at index
    // 5 ("n" not held, "h" held, anything else any), and its optional flags at index 6 add 'p'
    // (report only when prevented) and 'h' (hold the field). Other flags keep the default rule.
    if (edit.size() > 3 && edit.at(3) == 1)
      rule = PreventDefault::always();
    if (edit.size() > 3 && edit.at(3) == 2) {
      std::string shift = edit.at(5);
      rule = PreventDefault::on_keys(edit.at(4).get<std::vector<std::string>>(),
                                     shift == "n"   ? PreventDefault::Shift::NotHeld
                                     : shift == "h" ? PreventDefault::Shift::Held
                                                    : PreventDefault::Shift::Any);
      const std::string flags = edit.size() > 6 ? edit.at(6).get<std::string>() : "";
      if (flags.find('p') != std::string::npos)
        rule = rule.reporting_prevented_only();
      if (flags.find('h') != std::string::npos)
        rule = rule.holding_the_field();
    }
    // A node keeps at most one listener per event; a new registration replaces the old one.
    std::erase_if(n.listeners, [&](const auto& l) { return l.first == *name; });
    n.listeners.emplace_back(*name, std::move(rule));
  } else if (op == "u") {
    auto name = event_from_dom_name(edit.at(2).get<std::string>());
    // An unknown event name yields an empty optional, which matches no listener, so the edit
    // changes nothing.
    std::erase_if(at(id).listeners, [&](const auto& l) { return l.first == name; });
  } else {
    throw std::logic_error("unknown edit " + edit.dump());
  }
}

std::optional<NodeRef> HeadlessHost::find_by_id(std::string_view id) {
  // Searches the head first, then main, and returns the first match in pre-order. The roots are
  // not visited, so node 1's own "main" id is never found, nor is any detached node.
  for (NodeRef root : {head(), main()}) {
    std::optional<NodeRef> found;
    walk(*root.get(), [&](const DomNode& d) {
      if (found || d.is_text)
        return;
      for (const auto& [name, value] : d.attributes) {
        if (name == "id" && value == id)
          found = NodeRef(this, d.id);
      }
    });
    if (found)
      return found;
  }
  return std::nullopt;
}

std::optional<NodeRef> HeadlessHost::find_by_class(std::string_view name) {
  auto all = find_all_by_class(name);
  if (all.empty())
    return std::nullopt;
  return all.front();
}

std::vector<NodeRef> HeadlessHost::find_all_by_class(std::string_view name) {
  // Head matches come before main matches.
  auto out = head().find_all_by_class(name);
  auto more = main().find_all_by_class(name);
  out.insert(out.end(), more.begin(), more.end());
  return out;
}

std::vector<NodeRef> HeadlessHost::find_all_by_tag(std::string_view tag) {
  auto out = head().find_all_by_tag(tag);
  auto more = main().find_all_by_tag(tag);
  out.insert(out.end(), more.begin(), more.end());
  return out;
}

namespace {
// The first element in document order whose text passes `match`, then its innermost descendant
// that still passes (a wrapper has the same text as the element inside it).
std::optional<NodeRef> innermost(HeadlessHost& host, const DomNode& root,
                                 const std::function<bool(const std::string&)>& match) {
  const DomNode* found = nullptr;
  walk(root, [&](const DomNode& d) {
    if (found == nullptr && !d.is_text && match(NodeRef(&host, d.id).text()))
      found = &d;
  });
  if (found == nullptr)
    return std::nullopt;
  // At each level the first element child whose text still matches is taken. With
  // <div><p><b>Hi</b></p></div> and "Hi", the walk finds the div, then descends to p and then to
  // b.
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (const DomNode* child : found->children) {
      if (!child->is_text && match(NodeRef(&host, child->id).text())) {
        found = child;
        deeper = true;
        break;
      }
    }
  }
  return NodeRef(&host, found->id);
}
} // namespace

std::optional<NodeRef> HeadlessHost::find_by_text(std::string_view text) {
  // Only the main tree is searched, never the head.
  return innermost(*this, *main().get(), [&](const std::string& t) { return t == text; });
}

std::optional<NodeRef> HeadlessHost::find_containing_text(std::string_view text) {
  return innermost(*this, *main().get(),
                   [&](const std::string& t) { return t.find(text) != std::string::npos; });
}

// The target and every ancestor are checked. A disabled attribute counts whatever its value, so a
// span inside a disabled button is blocked too.
bool HeadlessHost::click_blocked(const DomNode& target) const {
  static constexpr std::array<std::string_view, 4> kControls = {"button", "input", "select",
                                                                "textarea"};
  for (const DomNode* n = &target; n != nullptr; n = n->parent) {
    if (n->armed_at && *n->armed_at > page_clock_)
      return true;
    const bool control = std::find(kControls.begin(), kControls.end(), n->tag) != kControls.end();
    const bool disabled = std::any_of(n->attributes.begin(), n->attributes.end(),
                                      [](const auto& a) { return a.first == "disabled"; });
    if (control && disabled)
      return true;
  }
  return false;
}

bool HeadlessHost::dispatch(NodeRef target, EventName name, const EventData& data) {
  DomNode* node = this->node(target.id());
  if (node == nullptr)
    throw std::logic_error("dispatch to a node that is not in the page");
  if ((name == EventName::Click || name == EventName::MouseDown) && click_blocked(*node))
    return false;
  const bool typed = name == EventName::Input || name == EventName::Change;
  // Typing into a held field is dropped completely: the value is unchanged, no message is posted,
  // and false is returned.
  if (typed && node->held_by != 0)
    return false;
  // The value is set before the listeners are looked at, so the field shows the typing even when
  // nothing listens.
  if (typed)
    node->value = data.value;
  bool prevented = false;
  bool holds = false;
  std::vector<std::uint32_t> listeners;
  // Every matching listener from the target up to the root counts toward prevention, but only
  // those whose rule reports this data get a message.
  for (DomNode* n = node; n != nullptr; n = n->parent) {
    for (const auto& [event, rule] : n->listeners) {
      if (event != name)
        continue;
      const bool prevents = rule.prevents(data);
      prevented = prevented || prevents;
      holds = holds || (prevents && rule.holds_field);
      if (rule.reports(data))
        listeners.push_back(n->id);
    }
  }
  // The sequence only advances when a message will carry it, so "v" edits from renders that did
  // not see this typing are then refused.
  if (typed && !listeners.empty())
    node->input_seq = ++input_seq_;
  const bool field = node->tag == "input" || node->tag == "textarea";
  // A hold applies only to non-typing events on input or textarea whose preventing rule holds the
  // field. It takes the next sequence number, so the ack batch with "s" at or above it releases
  // the field.
  const std::uint64_t hold = holds && field && !typed ? ++input_seq_ : 0;
  if (hold != 0)
    node->held_by = hold;
  for (std::uint32_t id : listeners) {
    nlohmann::json message = {{"t", "event"},
                              {"id", id},
                              {"name", event_dom_name(name)},
                              {"data", event_json(data, name)}};
    // Typing messages carry the field's sequence and the target id; because a hold needs a
    // non-typing event, the hold's "s" never overwrites a typing one.
    if (typed) {
      message["s"] = node->input_seq;
      message["tg"] = node->id;
    }
    if (hold != 0)
      message["s"] = hold;
    post(message);
  }
  return prevented;
}

void HeadlessHost::reply(std::uint64_t id, const nlohmann::json& message) {
  post({{"t", "ch"}, {"c", id}, {"m", message}});
}

void HeadlessHost::fail(std::uint64_t id, std::string_view error) {
  post({{"t", "chErr"}, {"c", id}, {"error", error}});
}

void HeadlessHost::post(const nlohmann::json& message) {
  deliver(message.dump());
}

void HeadlessHost::post_raw(std::string text) {
  deliver(std::move(text));
}

// While holding_ is set, messages queue in FIFO order; otherwise they go to the receiver, or are
// dropped if no receiver is set.
void HeadlessHost::deliver(std::string text) {
  if (holding_) {
    held_.push_back(std::move(text));
    return;
  }
  if (receiver_)
    receiver_(text);
}

void HeadlessHost::deliver_messages() {
  // Only what is held now: what the program's answers make the page post meanwhile waits.
  for (std::size_t count = held_.size(); count > 0 && deliver_next_message(); --count) {
  }
}

bool HeadlessHost::deliver_next_message() {
  if (held_.empty())
    return false;
  std::string text = std::move(held_.front());
  held_.pop_front();
  if (receiver_)
    receiver_(text);
  return true;
}

void HeadlessHost::reload() {
  // Everything but the mount element and the head, attached or not (a suspense boundary's hidden
  // content is never attached).
  node(1)->children.clear();
  node(2)->children.clear();
  // The maps and lists are emptied but batches_, scripts_ and the two roots' own attributes
  // remain. Channels are closed but kept in channels_.
  std::erase_if(nodes_, [](const auto& entry) { return entry.first > 2; });
  for (auto& channel : channels_)
    channel.open = false;
  held_.clear();
  input_seq_ = 0;
  acknowledgement_pace_ = std::chrono::milliseconds(0);
  if (reload_handler_)
    reload_handler_();
}

} // namespace framework::headless
