/*
 * Keeps each place a glob call reaches as a node in a deque, numbered by position with node 0 as
 * the root, and a map from parent and name to number, so child makes each place once. Each node
 * holds its parent, depth and a jump pointer that ancestor uses to climb in few steps. The hidden
 * flag passes from parent to child, so marking the runner's folder hides everything made under it.
 * Map probes are charged as steps, and nodes and identities as memory held.
 */
#include "glob/glob_paths.hpp"

#include <algorithm>

namespace trelm_chat_runner::tools {
namespace fs = std::filesystem;
namespace {

// A node's map entry and bucket beside the node itself.
constexpr std::size_t kNodeOverhead = 64;

} // namespace

GlobPaths::GlobPaths(GlobWork& work, const fs::path& root,
                     const std::optional<fs::path>& off_limits)
    : work_(work) {
  // The root jumps to itself, so the jump rule for its children compares equal depths and points
  // them at the root too.
  nodes_.emplace_back().jump = kRoot;
  work_.hold(sizeof(PathNode));
  if (!off_limits || !lies_inside(*off_limits, root)) {
    return;
  }
  // The runner's folder as a place, so that every place made below it knows itself hidden.
  NodeId node = kRoot;
  // Makes the chain of nodes down to the runner's folder, skipping "." parts.
  for (const auto& part : off_limits->lexically_relative(root)) {
    if (part != ".") {
      node = child(node, part.string());
    }
  }
  nodes_[node].hidden = true;
  off_limits_ = node;
}

NodeId GlobPaths::child(NodeId parent, std::string_view name) {
  const ChildName key{parent, name};
  const auto found = children_.find(key);
  work_.steps(bucket_probes(children_, key));
  if (found != children_.end()) {
    return found->second;
  }
  const auto made = static_cast<NodeId>(nodes_.size());
  PathNode& node = nodes_.emplace_back();
  node.parent = parent;
  node.depth = nodes_[parent].depth + 1;
  const PathNode& above = nodes_[parent];
  const PathNode& jumped = nodes_[above.jump];
  node.jump =
      above.depth - jumped.depth == jumped.depth - nodes_[jumped.jump].depth ? jumped.jump : parent;
  node.name = name;
  node.hidden = nodes_[parent].hidden;
  // The key views the stored node's name, not the caller's `name`.
  children_.emplace(ChildName{parent, node.name}, made);
  work_.steps(bucket_probes(children_, key));
  work_.hold(sizeof(PathNode) + heap_bytes(node.name) + kNodeOverhead);
  return made;
}

NodeId GlobPaths::ancestor(NodeId node, std::size_t levels) {
  // Levels beyond the depth stop at the root.
  const std::size_t depth = nodes_[node].depth - std::min<std::size_t>(levels, nodes_[node].depth);
  while (nodes_[node].depth > depth) {
    work_.steps(1);
    // Takes the jump unless it overshoots the wanted depth.
    node = nodes_[nodes_[node].jump].depth >= depth ? nodes_[node].jump : nodes_[node].parent;
  }
  return node;
}

bool GlobPaths::hides(NodeId parent, const std::string& name) const {
  if (nodes_[parent].hidden) {
    return true;
  }
  return off_limits_ != kNoNode && nodes_[off_limits_].parent == parent &&
         nodes_[off_limits_].name == name;
}

std::string GlobPaths::relative(NodeId node) {
  std::vector<NodeId> chain;
  // Collected leaf first, then joined from the root down.
  for (NodeId at = node; at != kRoot; at = nodes_[at].parent) {
    chain.push_back(at);
  }
  std::string path;
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    if (!path.empty()) {
      path += '/';
    }
    path += nodes_[*at].name;
  }
  work_.bytes(path.size());
  return path;
}

std::optional<NodeId> GlobPaths::ancestor_same_as(NodeId node) {
  const PathNode& place = nodes_[node];
  if (!place.under_mount || !place.identity) {
    return std::nullopt;
  }
  for (NodeId at = place.parent; at != kNoNode; at = nodes_[at].parent) {
    work_.steps(1);
    if (nodes_[at].identity == place.identity) {
      return at;
    }
  }
  return std::nullopt;
}

void GlobPaths::identify(NodeId node, const FolderId& identity) {
  PathNode& place = nodes_[node];
  // Memory is counted only the first time a node gets an identity.
  if (!place.identity) {
    work_.hold(sizeof(FolderId));
  }
  place.identity = identity;
  // The root's own mount is where the walk starts: only a mount below it can hold it again.
  const bool parent_under = place.parent != kNoNode && nodes_[place.parent].under_mount;
  place.under_mount = parent_under || (node != kRoot && identity.mount_root);
}

} // namespace trelm_chat_runner::tools
