#pragma once
// Virtual nodes and the element builder. A component is a value type with a `render() const`
// member returning a `Node`; its data members are its properties:
//
//   struct Greeting {
//     std::string name;
//     bool operator==(const Greeting&) const = default; // memoised: re-rendered only on change
//     Node render() const { return html::p().cls("greeting").text("Hello, " + name); }
//   };
//   ... html::div().child(Greeting{.name = "Ada"}) ...
//
// Text given to a node is always a text node or an attribute value, never markup; only
// `Element::inner_html` writes markup.
//
// Nodes are built on the UI thread (during a render) and are immutable once built.

#include "framework/dom/event.hpp"

#include <chrono>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

namespace framework {

class Node;
using Key = std::string;

// The attribute by which the page learns that an element ignores clicks for a while after it is
// created (see Element::ignore_clicks_for); while it waits, the page marks it "data-arming".
inline constexpr const char* kArmAttribute = "data-trelm-arm";

template <class C>
concept Component = std::is_class_v<C> && std::copy_constructible<C> && requires(const C& c) {
  { c.render() } -> std::convertible_to<Node>;
};

enum class Namespace { Html, Svg };

namespace detail {

class Scope;
struct LiveNode;
class RenderContext;

struct Listener {
  EventName name;
  PreventDefault prevent;
  EventHandler handler;
};

struct ElementData {
  std::string tag;
  Namespace ns = Namespace::Html;
  std::vector<std::pair<std::string, std::string>> attributes; // in order, names unique
  std::optional<std::string> value;                            // controlled `value` property
  std::optional<std::string> inner_html;
  std::vector<Listener> listeners;
  std::vector<Node> children;
};

// Where a node of the document head goes, and how duplicates are merged.
enum class HeadKind { Meta, Stylesheet, Script };
struct HeadData {
  HeadKind kind;
  std::string dedupe_key; // the href of a stylesheet; empty: never merged
  std::shared_ptr<const ElementData> element;
};

// Components the runtime mounts itself (suspense boundaries, keyed lists).
enum class Builtin { None, Suspense, List };

class ComponentBase {
public:
  virtual ~ComponentBase() = default;
  virtual const void* type() const = 0;
  virtual std::string_view name() const = 0;
  // `other` has the same type(). False when the properties cannot be compared.
  virtual bool same_properties(const ComponentBase& other) const = 0;
  virtual Node render() const = 0;
  virtual Builtin builtin() const { return Builtin::None; }
  // The properties of a builtin: a `Suspense` or a `ListBase`.
  virtual const void* builtin_properties() const { return nullptr; }
};

class ListBase;

template <class C> struct TypeTag { static constexpr char id = 0; };

template <class C> constexpr Builtin builtin_kind() {
  if constexpr (requires { C::builtin; }) {
    return C::builtin;
  } else {
    return Builtin::None;
  }
}

std::string demangle(const char* name);

template <class C> class ComponentModel final : public ComponentBase {
public:
  explicit ComponentModel(C c) : component(std::move(c)) {}
  const void* type() const override { return &TypeTag<C>::id; }
  std::string_view name() const override {
    static const std::string n = demangle(typeid(C).name());
    return n;
  }
  bool same_properties(const ComponentBase& other) const override {
    if constexpr (std::equality_comparable<C>) {
      return component == static_cast<const ComponentModel&>(other).component;
    } else {
      return false;
    }
  }
  Node render() const override;
  Builtin builtin() const override { return builtin_kind<C>(); }
  const void* builtin_properties() const override {
    if constexpr (builtin_kind<C>() == Builtin::List) {
      return static_cast<const ListBase*>(&component);
    } else {
      return &component;
    }
  }
  C component;
};

struct Text {
  std::string text;
};
using Fragment = std::vector<Node>;

} // namespace detail

class Element;

// Nodes are built in every render of every component: their members are defined out of line, so
// that a component's file compiles its own code and not the node's variant again and again.
class Node {
public:
  // Nothing: renders no DOM node.
  Node();
  Node(const Node&);
  Node(Node&&) noexcept;
  Node& operator=(const Node&);
  Node& operator=(Node&&) noexcept;
  ~Node();
  // A text node.
  Node(std::string text);
  Node(std::string_view text);
  Node(const char* text);
  // A fragment: the nodes side by side, without a wrapping element.
  Node(std::vector<Node> nodes);
  Node(const Element& element);
  // (Node and Element are ruled out first: asking whether Node is a component while checking that
  // Node can be copied would ask the question again, which clang's tools cannot settle.)
  template <class C>
  requires(!std::is_same_v<C, Node> && !std::is_same_v<C, Element> && Component<C>)
      Node(C component)
      : content_(std::shared_ptr<const detail::ComponentBase>(
            std::make_shared<detail::ComponentModel<C>>(std::move(component)))) {}

  // The key that identifies this node among its siblings: a changed key remounts it.
  Node& key(Key key) & {
    key_ = std::move(key);
    return *this;
  }
  Node&& key(Key key) && {
    key_ = std::move(key);
    return std::move(*this);
  }
  const std::optional<Key>& key() const { return key_; }

  bool empty() const { return std::holds_alternative<std::monostate>(content_); }

  // For the runtime.
  using Content =
      std::variant<std::monostate, detail::Text, std::shared_ptr<const detail::ElementData>,
                   std::shared_ptr<const detail::ComponentBase>,
                   std::shared_ptr<const detail::Fragment>,
                   std::shared_ptr<const detail::HeadData>>;
  const Content& content() const { return content_; }
  explicit Node(Content content) : content_(std::move(content)) {}

private:
  Content content_;
  std::optional<Key> key_;
};

// A node with a key.
inline Node keyed(Key key, Node node) {
  return std::move(node).key(std::move(key));
}

// Nodes side by side.
template <class... Ns> Node fragment(Ns&&... nodes) {
  std::vector<Node> list;
  list.reserve(sizeof...(Ns));
  (list.emplace_back(std::forward<Ns>(nodes)), ...);
  return Node(std::move(list));
}

// The element builder. Every setter returns the builder, so calls chain; converting to a `Node`
// shares the built data, and a later change of the builder does not reach that node.
class Element {
public:
  explicit Element(std::string tag, Namespace ns = Namespace::Html);

  // Attributes keep their case (SVG's `viewBox`). Setting one twice keeps the last value.
  Element& attr(std::string_view name, std::string value);
  Element& attr(std::string_view name, const char* value);
  Element& attr(std::string_view name, std::string_view value);
  // A boolean attribute: present (with the empty value) or absent.
  Element& attr(std::string_view name, bool present);
  // Present with the value, or absent.
  Element& attr(std::string_view name, const std::optional<std::string>& value);

  Element& id(std::string value);
  Element& cls(std::string value);
  Element& style(std::string value);
  // For `duration` after the page creates this element, clicks on it or inside it do nothing
  // (they reach no handler): a control that appears under the member's pointer cannot be
  // activated by a click meant for what stood there before, as browsers do for permission
  // prompts. The page decides by its own clock, so a busy program cannot shorten the wait. While
  // waiting the element carries the attribute "data-arming" (for the style sheet).
  Element& ignore_clicks_for(std::chrono::milliseconds duration);
  // A controlled `value` property: sent when it differs from what the element holds as far as
  // the program knows (its last value, or what the member typed), and written by the page only
  // when it differs from the element's current value (the caret stays where it is), the member
  // has typed nothing there that the program has not seen yet, and no input method is composing.
  Element& value(std::string value);
  // Markup. Only for sanitised Markdown and fixed SVG. An element has markup or children, never
  // both: adding one to the other throws std::logic_error (inside a render, the framework logs it
  // naming the component, which keeps what it showed).
  Element& inner_html(std::string html);
  Element& key(Key key) {
    key_ = std::move(key);
    return *this;
  }

  Element& child(Node node);
  template <class... Ns>
  requires(sizeof...(Ns) > 1) Element& child(Ns&&... nodes) {
    (child(Node(std::forward<Ns>(nodes))), ...);
    return *this;
  }
  Element& children(std::vector<Node> nodes);
  Element& text(std::string text);

  // Listens to an event. `handler` takes `const EventData&` or nothing.
  template <class F>
  Element& on(EventName name, F&& handler,
              const PreventDefault& prevent = PreventDefault::never()) {
    return listen(name, prevent, to_handler(std::forward<F>(handler)));
  }
  template <class F> Element& on_click(F&& handler) {
    return on(EventName::Click, std::forward<F>(handler));
  }
  template <class F> Element& on_mousedown(F&& handler) {
    return on(EventName::MouseDown, std::forward<F>(handler));
  }
  template <class F> Element& on_focusin(F&& handler) {
    return on(EventName::FocusIn, std::forward<F>(handler));
  }
  template <class F> Element& on_focusout(F&& handler) {
    return on(EventName::FocusOut, std::forward<F>(handler));
  }
  // Submit prevents the default action (the page navigating) unless told otherwise.
  template <class F>
  Element& on_submit(F&& handler, PreventDefault prevent = PreventDefault::always()) {
    return on(EventName::Submit, std::forward<F>(handler), std::move(prevent));
  }
  // `handler` takes the element's new value (`std::string`), `const EventData&`, or nothing.
  template <class F> Element& on_input(F&& handler) {
    return listen(EventName::Input, PreventDefault::never(),
                  to_value_handler(std::forward<F>(handler)));
  }
  template <class F> Element& on_change(F&& handler) {
    return listen(EventName::Change, PreventDefault::never(),
                  to_value_handler(std::forward<F>(handler)));
  }
  template <class F>
  Element& on_keydown(F&& handler, PreventDefault prevent = PreventDefault::never()) {
    return on(EventName::KeyDown, std::forward<F>(handler), std::move(prevent));
  }

  // For Node.
  std::shared_ptr<const detail::ElementData> share() const { return data_; }
  const std::optional<Key>& node_key() const { return key_; }

private:
  Element& listen(EventName name, PreventDefault prevent, EventHandler handler);
  [[noreturn]] void refuse_markup_with_children() const;
  detail::ElementData& edit();

  template <class F> static EventHandler to_handler(F&& f) {
    if constexpr (std::is_invocable_v<F&, const EventData&>) {
      return EventHandler(std::forward<F>(f));
    } else {
      static_assert(std::is_invocable_v<F&>, "an event handler takes const EventData& or nothing");
      return [f = std::forward<F>(f)](const EventData&) mutable { f(); };
    }
  }
  template <class F> static EventHandler to_value_handler(F&& f) {
    if constexpr (std::is_invocable_v<F&, std::string>) {
      return [f = std::forward<F>(f)](const EventData& e) mutable { f(e.value); };
    } else {
      return to_handler(std::forward<F>(f));
    }
  }

  std::shared_ptr<detail::ElementData> data_;
  std::optional<Key> key_;
};

template <class C> Node detail::ComponentModel<C>::render() const {
  return Node(component.render());
}

// HTML elements. Any other tag: `Element("tag")`.
namespace html {
// clang-format off
inline Element name() { return Element("name"); }
inline Element a() { return Element("a"); }
inline Element aside() { return Element("aside"); }
inline Element b() { return Element("b"); }
inline Element button() { return Element("button"); }
inline Element code() { return Element("code"); }
inline Element details() { return Element("details"); }
inline Element div() { return Element("div"); }
inline Element em() { return Element("em"); }
inline Element footer() { return Element("footer"); }
inline Element form() { return Element("form"); }
inline Element h1() { return Element("h1"); }
inline Element h2() { return Element("h2"); }
inline Element h3() { return Element("h3"); }
inline Element h4() { return Element("h4"); }
inline Element header() { return Element("header"); }
inline Element i() { return Element("i"); }
inline Element img() { return Element("img"); }
inline Element input() { return Element("input"); }
inline Element label() { return Element("label"); }
inline Element li() { return Element("li"); }
inline Element main() { return Element("main"); }
inline Element nav() { return Element("nav"); }
inline Element ol() { return Element("ol"); }
inline Element option() { return Element("option"); }
inline Element p() { return Element("p"); }
inline Element pre() { return Element("pre"); }
inline Element section() { return Element("section"); }
inline Element select() { return Element("select"); }
inline Element small() { return Element("small"); }
inline Element span() { return Element("span"); }
inline Element strong() { return Element("strong"); }
inline Element summary() { return Element("summary"); }
inline Element table() { return Element("table"); }
inline Element tbody() { return Element("tbody"); }
inline Element td() { return Element("td"); }
inline Element textarea() { return Element("textarea"); }
inline Element th() { return Element("th"); }
inline Element thead() { return Element("thead"); }
inline Element tr() { return Element("tr"); }
inline Element ul() { return Element("ul"); }
// clang-format on
} // namespace html

// SVG elements, created in the SVG namespace. Any other tag: `Element("tag", Namespace::Svg)`.
namespace svg {
// clang-format off
inline Element svg() { return Element("svg", Namespace::Svg); }
inline Element path() { return Element("path", Namespace::Svg); }
inline Element rect() { return Element("rect", Namespace::Svg); }
inline Element circle() { return Element("circle", Namespace::Svg); }
inline Element line() { return Element("line", Namespace::Svg); }
inline Element polyline() { return Element("polyline", Namespace::Svg); }
inline Element g() { return Element("g", Namespace::Svg); }
// clang-format on
} // namespace svg

} // namespace framework
