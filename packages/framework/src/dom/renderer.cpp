// Mounting, diffing and unmounting. Every change of the page is written into the runtime's edit
// batch; the flush sends it.

#include "base/utf8.hpp"
#include "dom/live.hpp"
#include "framework/dom/for_each.hpp"
#include "framework/dom/suspense.hpp"

#include <algorithm>
#include <cassert>
#include <unordered_set>

namespace framework::detail {
namespace {

using Kind = LiveNode::Kind;

// The text that `now` adds to the end of `old`, when `now` only grows it and the cut falls on a
// UTF-8 character boundary (a character split between the two would reach the page as two
// replacement characters).
std::optional<std::string_view> appended_suffix(std::string_view old, std::string_view now) {
  // "Hel" then "Hello" yields "lo". Equal strings yield nullopt because the size does not grow, so
  // update compares them and sends nothing.
  if (now.size() <= old.size() || !now.starts_with(old))
    return std::nullopt;
  if (!base::utf8::is_boundary(now, old.size()))
    return std::nullopt;
  return now.substr(old.size());
}

// Built per call with references only, so all lasting state lives in RendererState and a Renderer
// can be made and dropped freely.
class Renderer {
public:
  explicit Renderer(RuntimeCore& runtime) : rt_(runtime), st_(runtime.renderer()) {}

  std::unique_ptr<LiveNode> mount(const Node& node, LiveNode* parent, Scope* owner);
  void update(LiveNode& live, const Node& node, Scope* owner);
  void unmount(std::unique_ptr<LiveNode> live, bool remove_dom);
  void render_component(LiveNode& live);
  void update_boundary(Scope& boundary);
  void place(const LiveNode& n, std::uint32_t dom_parent, std::uint32_t before);
  // Writes the edits that build `n` (already mounted) anew inside `dom_parent`.
  void rewrite(LiveNode& n, std::uint32_t dom_parent, std::unordered_set<std::uint32_t>& sheets);

private:
  // ----- positions in the page -----
  static bool is_suspense(const LiveNode* n) { return n->builtin() == Builtin::Suspense; }
  // Its children's DOM nodes go inside its own DOM node.
  static bool holds_dom_children(const LiveNode& n) {
    // Other kinds have no DOM node of their own, so their children's DOM nodes go into the nearest
    // ancestor that has one.
    return n.kind == Kind::Element || n.kind == Kind::Head;
  }
  // A component's single child is its output; for a Suspense boundary that child is the content.
  static const LiveNode* content_of(const LiveNode* n) {
    return n->children.empty() ? nullptr : n->children.front().get();
  }
  std::uint32_t first_dom(const LiveNode& n) const;
  void top_doms(const LiveNode& n, std::vector<std::uint32_t>& out) const;
  std::vector<std::uint32_t> top_doms(const LiveNode& n) const {
    std::vector<std::uint32_t> out;
    top_doms(n, out);
    return out;
  }
  std::uint32_t dom_parent_of(const LiveNode* parent, const LiveNode* child) const;
  std::uint32_t anchor_after(const LiveNode* parent, const LiveNode* child) const;
  std::uint32_t children_dom_parent(const LiveNode& container) const;
  std::uint32_t tail_anchor(const LiveNode& container) const;

  // ----- diffing -----
  static bool compatible(const LiveNode& live, const Node& node);
  // Creates the element with its attributes, value, listeners and markup (not its children).
  void write_element(LiveNode& live, const ElementData& data);
  void mount_element_content(LiveNode& live, const ElementData& data, Scope* owner);
  void update_element(LiveNode& live, const std::shared_ptr<const ElementData>& next, Scope* owner);
  void reconcile_single(LiveNode& parent, const Node& node, Scope* owner);
  void replace_child(LiveNode& parent, std::size_t index, const Node& node, Scope* owner);
  void reconcile_children(LiveNode& parent, const std::vector<Node>& nodes, Scope* owner);
  bool reconcile_at_end(LiveNode& parent, const std::vector<Node>& nodes, std::size_t same,
                        Scope* owner);
  struct Planned {
    const Node* node = nullptr; // none: keep the row as it is
    std::optional<std::size_t> old;
  };
  void apply_children(LiveNode& parent, std::vector<Planned>& plan, Scope* owner);
  void apply_list(LiveNode& live, ListPlan& plan);
  void mount_head(LiveNode& live, Scope* owner);
  void unmount_head(LiveNode& live);

  std::uint32_t new_id() { return st_.next_id++; }

  RuntimeCore& rt_;
  RuntimeCore::RendererState& st_;
};

// ----- positions ---------------------------------------------------------------------------------

std::uint32_t Renderer::first_dom(const LiveNode& n) const {
  // The id of the first top-level DOM node that n contributes, or 0 if none; callers use it as an
  // insertion anchor. Head nodes give 0 because their DOM lives in the document head. A boundary
  // showing its fallback answers for the fallback, since its content sits in the hidden container.
  switch (n.kind) {
  case Kind::Text:
  case Kind::Element:
    return n.id;
  case Kind::Empty:
  case Kind::Head:
    return 0;
  case Kind::Component:
    if (is_suspense(&n) && n.showing_fallback)
      return n.fallback ? first_dom(*n.fallback) : 0;
    [[fallthrough]];
  case Kind::Fragment:
    for (const auto& child : n.children) {
      if (std::uint32_t id = first_dom(*child))
        return id;
    }
    return 0;
  }
  return 0;
}

// Appends, in page order, every DOM node that sits directly in n's DOM parent; these are the nodes
// that move or go when n is placed or removed.
void Renderer::top_doms(const LiveNode& n, std::vector<std::uint32_t>& out) const {
  switch (n.kind) {
  case Kind::Text:
  case Kind::Element:
    out.push_back(n.id);
    return;
  case Kind::Empty:
  case Kind::Head:
    return;
  case Kind::Component:
    if (is_suspense(&n) && n.showing_fallback) {
      if (n.fallback)
        top_doms(*n.fallback, out);
      return;
    }
    [[fallthrough]];
  case Kind::Fragment:
    for (const auto& child : n.children)
      top_doms(*child, out);
  }
}

// The page node that holds the DOM nodes of `child`, a child of `parent`.
std::uint32_t Renderer::dom_parent_of(const LiveNode* parent, const LiveNode* child) const {
  // Climbs through Fragments and components, which have no DOM node, to the first Element or Head
  // ancestor. Coming up from the content of a boundary that shows its fallback leads to the hidden
  // container. Running out of ancestors means the main container.
  while (parent != nullptr) {
    if (holds_dom_children(*parent))
      return parent->id;
    if (is_suspense(parent) && parent->showing_fallback && child == content_of(parent)) {
      return parent->hidden_container;
    }
    child = parent;
    parent = parent->parent;
  }
  return kMainId;
}

// The page node before which nodes that follow `child` (a child of `parent`) go; 0: the end.
std::uint32_t Renderer::anchor_after(const LiveNode* parent, const LiveNode* child) const {
  // At each level the later siblings are searched for a DOM node. If none has one and this
  // ancestor owns a DOM node, the child goes at its end. Otherwise the search climbs. For
  // Fragment[A, Fragment[B], C] with child B, nothing follows B inside, so C's first DOM node is
  // the anchor. Content hidden by a boundary goes at the end of the hidden container.
  while (parent != nullptr) {
    if (is_suspense(parent)) {
      if (parent->showing_fallback && child == content_of(parent))
        return 0;
    } else {
      const auto& siblings = parent->children;
      auto it = std::find_if(siblings.begin(), siblings.end(),
                             [&](const auto& s) { return s.get() == child; });
      if (it != siblings.end()) {
        for (++it; it != siblings.end(); ++it) {
          if (std::uint32_t id = first_dom(**it))
            return id;
        }
      }
      if (holds_dom_children(*parent))
        return 0;
    }
    child = parent;
    parent = parent->parent;
  }
  return 0;
}

// Where a container's own children go: inside its element, or wherever the container itself sits.
std::uint32_t Renderer::children_dom_parent(const LiveNode& container) const {
  if (holds_dom_children(container))
    return container.id;
  return dom_parent_of(container.parent, &container);
}

// The anchor for appending after a container's last child: the end of its element, or the node
// that follows the container.
std::uint32_t Renderer::tail_anchor(const LiveNode& container) const {
  if (holds_dom_children(container))
    return 0;
  return anchor_after(container.parent, &container);
}

// Each node is inserted before the same anchor, so the nodes keep their relative order. This is
// used both to put fresh nodes in and to move kept ones.
void Renderer::place(const LiveNode& n, std::uint32_t dom_parent, std::uint32_t before) {
  for (std::uint32_t id : top_doms(n))
    st_.edits.insert(dom_parent, id, before);
}

// ----- mounting ----------------------------------------------------------------------------------

std::unique_ptr<LiveNode> Renderer::mount(const Node& node, LiveNode* parent, Scope* owner) {
  // Creates the live node and writes its creation edits, but does not insert its top-level DOM
  // nodes; the caller places them. Element children are placed inside their element here, and
  // components render at once.
  auto live = std::make_unique<LiveNode>();
  live->parent = parent;
  live->owner = owner;
  live->key = node.key();
  std::visit(
      [&](const auto& content) {
        using C = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<C, std::monostate>) {
          live->kind = Kind::Empty;
        } else if constexpr (std::is_same_v<C, Text>) {
          live->kind = Kind::Text;
          live->id = new_id();
          live->text = content.text;
          st_.edits.create_text(live->id, live->text);
        } else if constexpr (std::is_same_v<C, std::shared_ptr<const ElementData>>) {
          live->kind = Kind::Element;
          live->element = content;
          live->id = new_id();
          // Registered so events addressed by DOM id find this node; unmount erases the entry.
          st_.elements[live->id] = live.get();
          mount_element_content(*live, *content, owner);
        } else if constexpr (std::is_same_v<C, std::shared_ptr<const Fragment>>) {
          live->kind = Kind::Fragment;
          for (const Node& child : *content)
            live->children.push_back(mount(child, live.get(), owner));
        } else if constexpr (std::is_same_v<C, std::shared_ptr<const HeadData>>) {
          live->kind = Kind::Head;
          live->head = content;
          live->element = content->element;
          mount_head(*live, owner);
        } else {
          live->kind = Kind::Component;
          live->component = content;
          // The scope exists and is marked as a boundary before rendering, so descendants that
          // suspend during this first render find it when they walk up to their boundary.
          live->scope = std::make_unique<Scope>(rt_, owner, live.get(), rt_.next_seq());
          live->scope->is_boundary = content->builtin() == Builtin::Suspense;
          render_component(*live);
        }
      },
      node.content());
  return live;
}

void Renderer::write_element(LiveNode& live, const ElementData& data) {
  st_.edits.create_element(live.id, data.tag, data.ns == Namespace::Svg);
  for (const auto& [name, value] : data.attributes)
    st_.edits.set_attribute(live.id, name, value);
  if (data.value) {
    // Recording page_value lets later updates skip resending the same value.
    st_.edits.set_value(live.id, *data.value, st_.input_seq);
    live.page_value = data.value;
  }
  for (const auto& listener : data.listeners)
    st_.edits.listen(live.id, listener.name, listener.prevent);
  if (data.inner_html)
    st_.edits.set_inner_html(live.id, *data.inner_html);
}

void Renderer::mount_element_content(LiveNode& live, const ElementData& data, Scope* owner) {
  write_element(live, data);
  // The markup stands for the element's children, so none are mounted.
  if (data.inner_html)
    return;
  for (const Node& child : data.children) {
    live.children.push_back(mount(child, &live, owner));
    place(*live.children.back(), live.id, 0);
  }
}

// Stylesheets with the same dedupe_key share one DOM element, counted by users; its id lives in
// the shared record and live.id stays 0. A scratch node stands in because the element belongs to
// no single live node.
void Renderer::mount_head(LiveNode& live, Scope* owner) {
  const HeadData& head = *live.head;
  if (head.kind == HeadKind::Stylesheet) {
    auto& shared = st_.stylesheets[head.dedupe_key];
    // The post-increment lets only the first user create it: a second component with the same key
    // just raises users to 2.
    if (shared.users++ > 0)
      return; // already in the head
    shared.id = new_id();
    LiveNode scratch;
    scratch.kind = Kind::Element;
    scratch.id = shared.id;
    mount_element_content(scratch, *head.element, owner);
    st_.edits.insert(kHeadId, shared.id, 0);
    return;
  }
  live.id = new_id();
  mount_element_content(live, *head.element, owner);
  st_.edits.insert(kHeadId, live.id, 0);
}

void Renderer::unmount_head(LiveNode& live) {
  if (live.head->kind == HeadKind::Stylesheet) {
    auto found = st_.stylesheets.find(live.head->dedupe_key);
    // Only the last user removes the shared element and its record.
    if (found != st_.stylesheets.end() && --found->second.users == 0) {
      st_.edits.remove(found->second.id);
      st_.stylesheets.erase(found);
    }
    return;
  }
  st_.edits.remove(live.id);
}

// Only the top call removes DOM: removing the top-level nodes takes their subtrees, so descendants
// pass false. Head nodes and the hidden container sit outside that subtree and are removed on
// their own.
void Renderer::unmount(std::unique_ptr<LiveNode> live, bool remove_dom) {
  if (remove_dom) {
    for (std::uint32_t id : top_doms(*live))
      st_.edits.remove(id);
  }
  if (live->kind == Kind::Head)
    unmount_head(*live);
  if (live->kind == Kind::Element)
    st_.elements.erase(live->id);
  // Children first, so that an instance outlives everything mounted below it.
  for (auto& child : live->children)
    unmount(std::move(child), false);
  if (live->fallback)
    unmount(std::move(live->fallback), false);
  if (live->hidden_container)
    st_.edits.remove(live->hidden_container);
  if (live->scope) {
    Scope& scope = *live->scope;
    // A suspended instance that goes is reported so that its boundary drops it from
    // suspended_below.
    if (scope.suspended) {
      scope.suspended = false;
      note_suspension_change(rt_, scope);
    }
    live->scope.reset();
  }
}

// ----- rendering an instance ---------------------------------------------------------------------

void Renderer::render_component(LiveNode& live) {
  // Cleared first, so a change during this render marks the scope dirty again.
  Scope& scope = *live.scope;
  scope.dirty = false;
  switch (live.component->builtin()) {
  case Builtin::None: {
    scope.begin_render();
    // The render runs under the guard, so the reads it makes are tracked by render_observer.
    scope.render_observer.begin_run();
    scope.suspended_now = false;
    Node out;
    try {
      CurrentGuard guard({&rt_, &scope, &scope.render_observer});
      out = live.component->render();
    } catch (...) {
      // The instance keeps what it showed (nothing on its first render) and renders again when
      // something it read before the failure changes.
      report_failure("render", scope.component_name(), std::current_exception());
      // The Empty child keeps the invariant that a component has exactly one child.
      if (live.children.empty())
        reconcile_single(live, Node(), &scope);
      return;
    }
    // Only a change is reported, so a boundary hears about each scope once per switch.
    if (scope.suspended != scope.suspended_now) {
      scope.suspended = scope.suspended_now;
      note_suspension_change(rt_, scope);
    }
    // A suspended render keeps what the instance showed before.
    if (scope.suspended && !live.children.empty())
      return;
    // A first render that suspends mounts Empty. When a later render stops suspending, its output
    // replaces Empty through replace_child, unless that output is empty too.
    reconcile_single(live, scope.suspended ? Node() : out, &scope);
    return;
  }
  case Builtin::List: {
    const auto* list = static_cast<const ListBase*>(live.component->builtin_properties());
    scope.begin_render();
    scope.render_observer.begin_run();
    ListPlan plan;
    try {
      CurrentGuard guard({&rt_, &scope, &scope.render_observer});
      // The plan is computed under the guard so the list's reads are tracked; if it throws, the
      // rows stay as they are.
      plan = list->plan();
    } catch (...) {
      report_failure("render", scope.component_name(), std::current_exception());
      return;
    }
    apply_list(live, plan);
    return;
  }
  case Builtin::Suspense: {
    const auto* props = static_cast<const Suspense*>(live.component->builtin_properties());
    reconcile_single(live, props->children, &scope);
    // An incompatible new fallback is not applied to a fallback already shown.
    if (live.showing_fallback && live.fallback && compatible(*live.fallback, props->fallback))
      update(*live.fallback, props->fallback, &scope);
    // Queued for update_boundaries, which compares suspended_below with what is shown.
    st_.boundaries.insert({scope.depth, scope.id});
    return;
  }
  }
}

void Renderer::update_boundary(Scope& boundary) {
  LiveNode& live = *boundary.live;
  const auto* props = static_cast<const Suspense*>(live.component->builtin_properties());
  bool want_fallback = !boundary.suspended_below.empty();
  // Nothing moves unless the wanted state differs from the shown one.
  if (want_fallback == live.showing_fallback)
    return;
  // Collected before anything moves; the content is the boundary's only child.
  const std::vector<std::uint32_t> doms = top_doms(*live.children.front());
  if (want_fallback) {
    // The hidden container is created once and kept while the boundary lives.
    if (live.hidden_container == 0) {
      live.hidden_container = new_id();
      st_.edits.create_element(live.hidden_container, "div", false);
    }
    for (std::uint32_t id : doms)
      st_.edits.insert(live.hidden_container, id, 0);
    live.showing_fallback = true;
    live.fallback = mount(props->fallback, &live, &boundary);
    // The content has just moved out, so the fallback lands where the content was, before whatever
    // follows the boundary.
    place(*live.fallback, dom_parent_of(live.parent, &live), anchor_after(live.parent, &live));
  } else {
    live.showing_fallback = false;
    std::uint32_t parent = dom_parent_of(live.parent, &live);
    // The content returns just before the fallback, which then goes with its DOM.
    std::uint32_t before = live.fallback ? first_dom(*live.fallback) : 0;
    if (before == 0)
      before = anchor_after(live.parent, &live);
    for (std::uint32_t id : doms)
      st_.edits.insert(parent, id, before);
    if (live.fallback)
      unmount(std::move(live.fallback), true);
  }
}

// ----- diffing -----------------------------------------------------------------------------------

bool Renderer::compatible(const LiveNode& live, const Node& node) {
  // Keys must match (both absent or equal), then the content kind must match. Elements also need
  // the same tag and namespace; heads need the same kind, dedupe_key and tag; components need the
  // same type. An incompatible pair is mounted anew instead of updated.
  if (live.key != node.key())
    return false;
  return std::visit(
      [&](const auto& content) {
        using C = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<C, std::monostate>) {
          return live.kind == Kind::Empty;
        } else if constexpr (std::is_same_v<C, Text>) {
          return live.kind == Kind::Text;
        } else if constexpr (std::is_same_v<C, std::shared_ptr<const ElementData>>) {
          return live.kind == Kind::Element && live.element->tag == content->tag &&
                 live.element->ns == content->ns;
        } else if constexpr (std::is_same_v<C, std::shared_ptr<const Fragment>>) {
          return live.kind == Kind::Fragment;
        } else if constexpr (std::is_same_v<C, std::shared_ptr<const HeadData>>) {
          return live.kind == Kind::Head && live.head->kind == content->kind &&
                 live.head->dedupe_key == content->dedupe_key &&
                 live.element->tag == content->element->tag;
        } else {
          return live.kind == Kind::Component && live.component->type() == content->type();
        }
      },
      node.content());
}

void Renderer::update(LiveNode& live, const Node& node, Scope* owner) {
  // The owner is refreshed so the node follows the instance whose render produced it last.
  live.owner = owner;
  std::visit(
      [&](const auto& content) {
        using C = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<C, Text>) {
          // "Hel" to "Hello" appends "lo"; "Hello" to "Help" sets the whole text; equal text sends
          // nothing.
          if (auto suffix = appended_suffix(live.text, content.text)) {
            st_.edits.append_text(live.id, *suffix);
            live.text = content.text;
          } else if (live.text != content.text) {
            live.text = content.text;
            st_.edits.set_text(live.id, live.text);
          }
        } else if constexpr (std::is_same_v<C, std::shared_ptr<const ElementData>>) {
          update_element(live, content, owner);
        } else if constexpr (std::is_same_v<C, std::shared_ptr<const Fragment>>) {
          reconcile_children(live, *content, owner);
        } else if constexpr (std::is_same_v<C, std::shared_ptr<const HeadData>>) {
          // A shared stylesheet's element is not diffed; other head elements diff like page
          // elements.
          if (live.head->kind != HeadKind::Stylesheet)
            update_element(live, content->element, owner);
          live.head = content;
        } else if constexpr (std::is_same_v<C, std::shared_ptr<const ComponentBase>>) {
          // Properties that are unchanged still render when the scope is dirty. A List renders on
          // every update, and its plan decides what changes.
          bool same = live.component == content || live.component->same_properties(*content);
          live.component = content;
          if (!same)
            ++live.scope->properties_version;
          if (!same || live.scope->dirty || content->builtin() == Builtin::List) {
            render_component(live);
          }
        }
      },
      node.content());
}

void Renderer::update_element(LiveNode& live, const std::shared_ptr<const ElementData>& next,
                              Scope* owner) {
  // Pointer equality means the same description, so none of the diffs below are needed.
  if (live.element == next)
    return; // the very same description: nothing changed
  // Held here: `live.element` is replaced below while `old` is still read.
  const std::shared_ptr<const ElementData> old_element = live.element;
  const ElementData& old = *old_element;
  const ElementData& now = *next;
  const std::uint32_t id = live.id;

  // (No structured bindings here: lambdas cannot capture them for clang's tools.)
  for (const auto& attribute : now.attributes) {
    const std::string& name = attribute.first;
    auto found = std::find_if(old.attributes.begin(), old.attributes.end(),
                              [&](const auto& a) { return a.first == name; });
    // An attribute is sent when it is new or when its value differs; an attribute whose name is
    // gone is removed below.
    if (found == old.attributes.end() || found->second != attribute.second)
      st_.edits.set_attribute(id, name, attribute.second);
  }
  for (const auto& attribute : old.attributes) {
    const std::string& name = attribute.first;
    bool kept = std::any_of(now.attributes.begin(), now.attributes.end(),
                            [&](const auto& a) { return a.first == name; });
    if (!kept)
      st_.edits.remove_attribute(id, name);
  }
  // A controlled value goes out when it differs from what the page's element holds as far as the
  // program knows, so that the member's own typing is not echoed back; the page keeps newer typing.
  if (now.value && live.page_value != now.value) {
    st_.edits.set_value(id, *now.value, st_.input_seq);
    live.page_value = now.value;
  }

  for (const auto& listener : old.listeners) {
    bool kept = std::any_of(now.listeners.begin(), now.listeners.end(),
                            [&](const Listener& l) { return l.name == listener.name; });
    if (!kept)
      st_.edits.unlisten(id, listener.name);
  }
  for (const auto& listener : now.listeners) {
    auto found = std::find_if(old.listeners.begin(), old.listeners.end(),
                              [&](const Listener& l) { return l.name == listener.name; });
    // A listener is sent again when its prevent rule changed, not only when it is new.
    if (found == old.listeners.end() || found->prevent != listener.prevent) {
      st_.edits.listen(id, listener.name, listener.prevent);
    }
  }

  live.element = next;
  if (now.inner_html) {
    // Children are unmounted without DOM edits because the markup replaces the element's contents
    // in the page.
    if (!old.inner_html) {
      for (auto& child : live.children)
        unmount(std::move(child), false);
      live.children.clear();
    }
    // The comparison is between optionals, so markup is sent only when it changed.
    if (old.inner_html != now.inner_html)
      st_.edits.set_inner_html(id, *now.inner_html);
    return;
  }
  // Clearing the markup leaves no live children, so reconcile_children mounts every child through
  // reconcile_at_end.
  if (old.inner_html)
    st_.edits.set_inner_html(id, "");
  reconcile_children(live, now.children, owner);
}

void Renderer::reconcile_single(LiveNode& parent, const Node& node, Scope* owner) {
  // Containers with one child (components, boundaries) hold their output as children[0].
  if (parent.children.empty()) {
    // The first render, inside mount(): whoever mounts `parent` places it.
    parent.children.push_back(mount(node, &parent, owner));
    return;
  }
  LiveNode& current = *parent.children.front();
  if (compatible(current, node)) {
    update(current, node, owner);
  } else {
    replace_child(parent, 0, node, owner);
  }
}

void Renderer::replace_child(LiveNode& parent, std::size_t index, const Node& node, Scope* owner) {
  // The fresh node goes before the old node's first DOM node, or after the old node's place if it
  // has none. The old node is unmounted only after that, while its position can still be found.
  std::unique_ptr<LiveNode> fresh = mount(node, &parent, owner);
  std::unique_ptr<LiveNode>& slot = parent.children[index];
  std::uint32_t before = first_dom(*slot);
  if (before == 0)
    before = anchor_after(&parent, slot.get());
  place(*fresh, dom_parent_of(&parent, slot.get()), before);
  std::unique_ptr<LiveNode> old = std::move(slot);
  slot = std::move(fresh);
  unmount(std::move(old), true);
}

void Renderer::reconcile_children(LiveNode& parent, const std::vector<Node>& nodes, Scope* owner) {
  auto& old = parent.children;
  // The usual cases: the same children in the same places, some added or removed at the end.
  std::size_t common = std::min(old.size(), nodes.size());
  std::size_t same = 0;
  // old [A,B,C] and new [A,B,C,D] give same=3, handled at the end. Old [A,B,C] and new [A,C] with
  // keyed C stop at 1 and fall to pairing.
  while (same < common && compatible(*old[same], nodes[same]))
    ++same;
  if (reconcile_at_end(parent, nodes, same, owner))
    return;

  // Pair old and new children: keyed ones by key (duplicates in order), unkeyed ones in order.
  std::unordered_map<Key, std::vector<std::size_t>> keyed;
  std::vector<std::size_t> unkeyed;
  // Walking backwards puts the lowest index at the back of each pool, so pop_back pairs duplicates
  // in order: unkeyed old at 0 and 2 gives [2,0], and the first unkeyed new child takes 0.
  for (std::size_t j = old.size(); j-- > 0;) {
    if (old[j]->key) {
      keyed[*old[j]->key].push_back(j);
    } else {
      unkeyed.push_back(j);
    }
  }
  std::vector<Planned> plan(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    plan[i].node = &nodes[i];
    std::vector<std::size_t>* pool = &unkeyed;
    if (nodes[i].key()) {
      auto found = keyed.find(*nodes[i].key());
      pool = found == keyed.end() ? nullptr : &found->second;
    }
    // A keyed child whose key is not among the old children is mounted fresh.
    if (pool == nullptr || pool->empty())
      continue;
    std::size_t j = pool->back();
    pool->pop_back();
    // An incompatible old child is still used up; left unpaired, apply_children unmounts it.
    if (compatible(*old[j], nodes[i]))
      plan[i].old = j;
  }
  apply_children(parent, plan, owner);
}

// Children that keep their places, with any added or removed only at the end (a growing
// transcript, a list of Markdown blocks): only the new children are mounted, without pairing
// every child by key.
bool Renderer::reconcile_at_end(LiveNode& parent, const std::vector<Node>& nodes, std::size_t same,
                                Scope* owner) {
  auto& old = parent.children;
  // This applies only when the compatible prefix covers all old or all new children.
  if (same != old.size() && same != nodes.size())
    return false;
  if (same == nodes.size()) {
    while (old.size() > same) {
      std::unique_ptr<LiveNode> last = std::move(old.back());
      old.pop_back();
      unmount(std::move(last), true);
    }
  }
  // Every kept child updates in place; when old and new sizes match, this is all that happens.
  for (std::size_t i = 0; i < same; ++i)
    update(*old[i], nodes[i], owner);
  if (nodes.size() > same) {
    // Computed once: old [A,B] and new [A,B,C,D] put C and then D before the same anchor, so C
    // ends up before D.
    const std::uint32_t dom_parent = children_dom_parent(parent);
    const std::uint32_t anchor = tail_anchor(parent);
    for (std::size_t i = same; i < nodes.size(); ++i) {
      old.push_back(mount(nodes[i], &parent, owner));
      place(*old.back(), dom_parent, anchor);
    }
  }
  return true;
}

// Longest increasing subsequence of `seq`, as a mask over its positions (values are distinct).
std::vector<bool> increasing_run(const std::vector<std::size_t>& seq) {
  // The run is found by patience sorting: tails[k] is the smallest last value of a run of length
  // k+1, tail_pos is its position, and prev links each element back. seq [2,0,1] gives the mask
  // [false,true,true].
  std::vector<std::size_t> tails, tail_pos, prev(seq.size(), SIZE_MAX);
  for (std::size_t i = 0; i < seq.size(); ++i) {
    auto it = std::lower_bound(tails.begin(), tails.end(), seq[i]);
    std::size_t len = static_cast<std::size_t>(it - tails.begin());
    if (it == tails.end()) {
      tails.push_back(seq[i]);
      tail_pos.push_back(i);
    } else {
      *it = seq[i];
      tail_pos[len] = i;
    }
    prev[i] = len > 0 ? tail_pos[len - 1] : SIZE_MAX;
  }
  std::vector<bool> in_run(seq.size(), false);
  // The run is rebuilt backwards from the end of the longest one; an empty seq gives an empty
  // mask.
  for (std::size_t i = tails.empty() ? SIZE_MAX : tail_pos.back(); i != SIZE_MAX; i = prev[i]) {
    in_run[i] = true;
  }
  return in_run;
}

void Renderer::apply_children(LiveNode& parent, std::vector<Planned>& plan, Scope* owner) {
  std::vector<std::unique_ptr<LiveNode>> old = std::move(parent.children);
  parent.children.clear();
  std::vector<std::unique_ptr<LiveNode>> next(plan.size());
  std::vector<bool> fresh(plan.size(), false);

  // 1. New children are mounted (not yet placed).
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].old) {
      // Moving a kept child out leaves null in old, so the next step sees only the unpaired
      // children.
      next[i] = std::move(old[*plan[i].old]);
    } else {
      // Fresh children are placed later, since they are never part of the run that stays.
      next[i] = mount(*plan[i].node, &parent, owner);
      fresh[i] = true;
    }
  }
  // 2. Old children without a place go.
  for (auto& child : old) {
    if (child)
      unmount(std::move(child), true);
  }
  // 3. Kept children that are out of order move; the longest run in order stays put.
  std::vector<std::size_t> order;
  std::vector<std::size_t> order_at;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (!fresh[i]) {
      order.push_back(*plan[i].old);
      order_at.push_back(i);
    }
  }
  std::vector<bool> stays(plan.size(), false);
  // order holds the old positions of kept children in new order. For [2,0,1], the children from 0
  // and 1 stay and the one from 2 moves.
  std::vector<bool> run = increasing_run(order);
  for (std::size_t k = 0; k < order.size(); ++k)
    stays[order_at[k]] = run[k];

  parent.children = std::move(next);
  for (auto& child : parent.children)
    child->parent = &parent;
  const std::uint32_t dom_parent = children_dom_parent(parent);
  std::uint32_t anchor = tail_anchor(parent);
  // From last to first, the anchor is the first DOM node of the next child, which is already in
  // its final place. Children without DOM nodes leave the anchor unchanged.
  for (std::size_t i = plan.size(); i-- > 0;) {
    const LiveNode& child = *parent.children[i];
    if (!stays[i])
      place(child, dom_parent, anchor);
    if (std::uint32_t first = first_dom(child))
      anchor = first;
  }
  // 4. Kept children render, now that every child is in its place.
  for (std::size_t i = 0; i < plan.size(); ++i) {
    // Rows planned with no node (list rows unchanged) stay as they are.
    if (fresh[i] || plan[i].node == nullptr)
      continue;
    LiveNode& child = *parent.children[i];
    update(child, *plan[i].node, owner);
  }
}

// Keyed plans go through apply_children. Positional plans trim the surplus rows from the end, then
// append new rows, then update the changed rows that remain.
void Renderer::apply_list(LiveNode& live, ListPlan& plan) {
  Scope* owner = live.scope.get();
  if (!plan.positional) {
    std::vector<Planned> rows(plan.rows.size());
    for (std::size_t i = 0; i < plan.rows.size(); ++i) {
      auto& row = plan.rows[i];
      rows[i].old = row.old_position;
      rows[i].node = row.node ? &*row.node : nullptr;
      // A row whose node changed kind is mounted anew.
      if (row.old_position && row.node &&
          !compatible(*live.children[*row.old_position], *row.node)) {
        // Without a pairing, the row is mounted fresh and the old one is unmounted as unpaired.
        rows[i].old.reset();
      }
    }
    apply_children(live, rows, owner);
    return;
  }
  auto& rows = live.children;
  while (rows.size() > plan.size) {
    std::unique_ptr<LiveNode> last = std::move(rows.back());
    rows.pop_back();
    unmount(std::move(last), true);
  }
  const std::size_t kept = rows.size();
  std::uint32_t dom_parent = 0;
  std::uint32_t anchor = 0;
  bool located = false;
  // New rows come in index order, so appending keeps them in order; the tail anchor is found only
  // if a row is appended.
  for (auto& [i, node] : plan.changed) {
    if (i < kept)
      continue;
    if (!located) {
      dom_parent = children_dom_parent(live);
      anchor = tail_anchor(live);
      located = true;
    }
    rows.push_back(mount(node, &live, owner));
    place(*rows.back(), dom_parent, anchor);
  }
  for (auto& [i, node] : plan.changed) {
    if (i >= kept)
      continue;
    if (compatible(*rows[i], node)) {
      update(*rows[i], node, owner);
    } else {
      replace_child(live, i, node, owner);
    }
  }
}

// Writes creation edits for the existing live tree, reusing its ids, so a freshly loaded page
// matches the program's state. An element's children are written and inserted before the element
// itself goes into its parent.
void Renderer::rewrite(LiveNode& n, std::uint32_t dom_parent,
                       std::unordered_set<std::uint32_t>& sheets) {
  switch (n.kind) {
  case Kind::Empty:
    return;
  case Kind::Text:
    st_.edits.create_text(n.id, n.text);
    st_.edits.insert(dom_parent, n.id, 0);
    return;
  case Kind::Head:
    if (n.head->kind == HeadKind::Stylesheet) {
      auto shared = st_.stylesheets.find(n.head->dedupe_key);
      // sheets ensures that a shared stylesheet used by many nodes is written once.
      if (shared == st_.stylesheets.end() || !sheets.insert(shared->second.id).second)
        return;
      LiveNode scratch;
      scratch.id = shared->second.id;
      write_element(scratch, *n.head->element);
      st_.edits.insert(kHeadId, scratch.id, 0);
      return;
    }
    [[fallthrough]];
  case Kind::Element:
    write_element(n, *n.element);
    for (auto& child : n.children)
      rewrite(*child, n.id, sheets);
    st_.edits.insert(n.kind == Kind::Head ? kHeadId : dom_parent, n.id, 0);
    return;
  case Kind::Component:
    if (is_suspense(&n) && n.showing_fallback) {
      // The hidden container is recreated but never inserted; the content goes into it and the
      // fallback takes the boundary's place.
      st_.edits.create_element(n.hidden_container, "div", false);
      for (auto& child : n.children)
        rewrite(*child, n.hidden_container, sheets);
      if (n.fallback)
        rewrite(*n.fallback, dom_parent, sheets);
      return;
    }
    [[fallthrough]];
  case Kind::Fragment:
    for (auto& child : n.children)
      rewrite(*child, dom_parent, sheets);
    return;
  }
}

} // namespace

void render_scope(RuntimeCore& runtime, Scope& scope) {
  // A fresh Renderer is made for each call.
  Renderer(runtime).render_component(*scope.live);
}

void update_boundaries(RuntimeCore& runtime) {
  auto& st = runtime.renderer();
  // The set orders boundaries by depth, so shallower ones go first. Each is taken out before it is
  // handled, so one queued during the loop (by a fallback that mounts) is handled too.
  while (!st.boundaries.empty()) {
    auto [depth, id] = *st.boundaries.begin();
    st.boundaries.erase(st.boundaries.begin());
    // A scope gone since it was queued is skipped.
    if (Scope* boundary = runtime.find_scope(id))
      Renderer(runtime).update_boundary(*boundary);
  }
}

void note_suspension_change(RuntimeCore& runtime, Scope& scope) {
  Scope* boundary = scope.parent;
  // The nearest ancestor marked as a boundary collects the scope; without one, nothing is
  // recorded.
  while (boundary != nullptr && !boundary->is_boundary)
    boundary = boundary->parent;
  if (boundary == nullptr)
    return;
  if (scope.suspended) {
    boundary->suspended_below.insert(scope.id);
  } else {
    boundary->suspended_below.erase(scope.id);
  }
  runtime.renderer().boundaries.insert({boundary->depth, boundary->id});
}

void mount_root(RuntimeCore& runtime, const Node& root) {
  auto& st = runtime.renderer();
  Renderer renderer(runtime);
  st.root = std::make_unique<LiveNode>();
  st.root->kind = LiveNode::Kind::Fragment;
  st.root->owner = st.root_scope.get();
  // The root is a Fragment owned by the root scope, wrapping the program's root node.
  st.root->children.push_back(renderer.mount(root, st.root.get(), st.root_scope.get()));
  renderer.place(*st.root->children.front(), kMainId, 0);
}

void drop_tree(RuntimeCore& runtime) {
  auto& st = runtime.renderer();
  if (st.root) {
    Renderer renderer(runtime);
    // No DOM edits are wanted, yet unmount writes some, such as head removals; clearing the batch
    // discards them along with any unsent edits.
    renderer.unmount(std::move(st.root), false);
  }
  st.edits.clear();
}

void write_whole_page(RuntimeCore& runtime) {
  auto& st = runtime.renderer();
  // With nothing mounted, nothing is written.
  if (!st.root)
    return;
  std::unordered_set<std::uint32_t> sheets;
  Renderer(runtime).rewrite(*st.root, kMainId, sheets);
}

} // namespace framework::detail
