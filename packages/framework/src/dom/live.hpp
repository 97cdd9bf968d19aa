#pragma once
// The mounted tree: what was last rendered, with the DOM ids it owns in the page.

#include "dom/edit_writer.hpp"
#include "framework/detail/core.hpp"
#include "framework/dom/node.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace framework::detail {

struct LiveNode {
  enum class Kind : std::uint8_t { Empty, Text, Element, Component, Fragment, Head };

  Kind kind = Kind::Empty;
  std::optional<Key> key;
  LiveNode* parent = nullptr;
  Scope* owner = nullptr; // the instance whose render made this node
  std::uint32_t id = 0;   // Text, Element, Head (unless a shared stylesheet)
  std::string text;
  // Element: the `value` the page's element is known to hold, last sent by a render or reported
  // by an input event. A controlled value equal to it is not sent again.
  std::optional<std::string> page_value;
  std::shared_ptr<const ElementData> element; // Element, Head
  std::shared_ptr<const HeadData> head;
  std::shared_ptr<const ComponentBase> component;
  std::unique_ptr<Scope> scope;
  std::vector<std::unique_ptr<LiveNode>> children; // Component: exactly one, its output

  // Suspense boundaries: the fallback while shown, and the detached element that holds the
  // content meanwhile.
  std::unique_ptr<LiveNode> fallback;
  std::uint32_t hidden_container = 0;
  bool showing_fallback = false;

  Builtin builtin() const { return kind == Kind::Component ? component->builtin() : Builtin::None; }
};

struct RuntimeCore::RendererState {
  EditWriter edits;
  std::uint32_t next_id = 3;
  std::unique_ptr<Scope> root_scope;
  std::unique_ptr<LiveNode> root;
  std::unordered_map<std::uint32_t, LiveNode*> elements; // elements by DOM id, for events
  struct SharedStylesheet {
    std::size_t users = 0;
    std::uint32_t id = 0;
  };
  std::unordered_map<std::string, SharedStylesheet> stylesheets;
  std::set<std::pair<int, std::uint64_t>> boundaries; // boundaries to show or hide
  // The newest input event of the page that the program has seen: controlled values carry it.
  std::uint64_t input_seq = 0;
};

// Renders an instance again (its component, list or boundary) and diffs the result.
void render_scope(RuntimeCore& runtime, Scope& scope);
// Shows or hides the boundaries whose suspended set changed.
void update_boundaries(RuntimeCore& runtime);
// Mounts the root node (the first flush).
void mount_root(RuntimeCore& runtime, const Node& root);
// Tears the whole tree down without sending anything.
void drop_tree(RuntimeCore& runtime);
// Writes edits that build the whole mounted tree in an empty page (one that was loaded afresh).
void write_whole_page(RuntimeCore& runtime);
// Records that `scope` became suspended or stopped being so.
void note_suspension_change(RuntimeCore& runtime, Scope& scope);

} // namespace framework::detail
