/*
 * Builds element descriptions through chained setters. Each setter changes the ElementData behind
 * this builder and returns the builder, so calls chain. The data is copy-on-write: every change
 * goes through edit(), so Nodes made earlier keep the state they were made with. Attributes form
 * an ordered list keyed by name, and the named helpers all route through attr. Markup and children
 * exclude each other, whichever comes second throws, and listeners are kept one per event name.
 */
#include "framework/dom/node.hpp"

#include <algorithm>
#include <stdexcept>

namespace framework {

// A new builder owns its data alone, so its first edits write in place without copying.
Element::Element(std::string tag, Namespace ns) : data_(std::make_shared<detail::ElementData>()) {
  data_->tag = std::move(tag);
  data_->ns = ns;
}

// Only the mutating setters call this; checks that merely read (inner_html, children) use data_
// directly, so a call that throws never copies.
detail::ElementData& Element::edit() {
  // Nodes made from this builder share its data: copy before changing it.
  if (data_.use_count() > 1)
    data_ = std::make_shared<detail::ElementData>(*data_);
  // After a copy this builder's count is 1 again, so the rest of a chain edits the new copy in
  // place.
  return *data_;
}

Element& Element::attr(std::string_view name, std::string value) {
  auto& attributes = edit().attributes;
  // Attributes keep the order of their first setting: attr("a","1").attr("b","2").attr("a","3")
  // leaves [a=3, b=2].
  auto found = std::find_if(attributes.begin(), attributes.end(),
                            [&](const auto& a) { return a.first == name; });
  if (found != attributes.end()) {
    found->second = std::move(value);
  } else {
    attributes.emplace_back(std::string(name), std::move(value));
  }
  return *this;
}

// Without this overload a string literal would convert to bool, a standard conversion that beats
// the user-defined one to std::string, and would select the presence overload.
Element& Element::attr(std::string_view name, const char* value) {
  return attr(name, std::string(value));
}

Element& Element::attr(std::string_view name, std::string_view value) {
  return attr(name, std::string(value));
}

Element& Element::id(std::string value) {
  return attr("id", std::move(value));
}

Element& Element::cls(std::string value) {
  return attr("class", std::move(value));
}

Element& Element::style(std::string value) {
  return attr("style", std::move(value));
}

// The duration is stored as decimal milliseconds, so 250ms becomes "250".
Element& Element::ignore_clicks_for(std::chrono::milliseconds duration) {
  return attr(kArmAttribute, std::to_string(duration.count()));
}

// The text becomes a child node, so it follows the same rule against combining with inner_html.
Element& Element::text(std::string text) {
  return child(Node(std::move(text)));
}

// Presence is an empty-valued attribute; absence erases every entry with that name, and the data
// is copied even when none matches.
Element& Element::attr(std::string_view name, bool present) {
  if (present)
    return attr(name, std::string());
  std::erase_if(edit().attributes, [&](const auto& a) { return a.first == name; });
  return *this;
}

// An empty optional removes the attribute, so one call can both set and clear it.
Element& Element::attr(std::string_view name, const std::optional<std::string>& value) {
  if (value)
    return attr(name, *value);
  return attr(name, false);
}

// The value is kept apart from the attributes; the renderer sends it as a controlled value.
Element& Element::value(std::string value) {
  edit().value = std::move(value);
  return *this;
}

// Markup replaces whatever children an element has in the page, so an element gets one or the
// other; mixing them is a mistake in the component, refused where it is made.
void Element::refuse_markup_with_children() const {
  throw std::logic_error("<" + data_->tag +
                         ">: inner_html and children cannot be combined (the markup would "
                         "replace the children); put the markup in an element of its own");
}

Element& Element::inner_html(std::string html) {
  if (!data_->children.empty())
    refuse_markup_with_children();
  edit().inner_html = std::move(html);
  return *this;
}

Element& Element::child(Node node) {
  if (data_->inner_html)
    refuse_markup_with_children();
  edit().children.push_back(std::move(node));
  return *this;
}

// An empty list returns before the markup check, so children({}) is accepted even when markup is
// set.
Element& Element::children(std::vector<Node> nodes) {
  if (nodes.empty())
    return *this;
  if (data_->inner_html)
    refuse_markup_with_children();
  auto& children = edit().children;
  children.insert(children.end(), std::make_move_iterator(nodes.begin()),
                  std::make_move_iterator(nodes.end()));
  return *this;
}

// A second listener for the same event replaces the first and moves to the end of the list.
Element& Element::listen(EventName name, PreventDefault prevent, EventHandler handler) {
  auto& listeners = edit().listeners;
  std::erase_if(listeners, [&](const auto& l) { return l.name == name; });
  listeners.push_back({name, std::move(prevent), std::move(handler)});
  return *this;
}

} // namespace framework
