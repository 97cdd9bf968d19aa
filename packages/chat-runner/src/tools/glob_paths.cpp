/*
 * Keeps the places a glob walk meets as a tree of nodes in one vector, each found again through
 * children_ by its parent and name, and charges each node to the call's GlobWork memory count. A
 * folder given at construction is marked hidden, and every node made below it inherits the mark.
 * Identities recorded with identify() let ancestor_known_as() spot a folder met again below
 * itself.
 */
#include "glob_paths.hpp"

#include <algorithm>

namespace trelm_chat_runner::tools {
namespace fs = std::filesystem;
namespace {

// A node's map entry and bucket beside the node itself.
constexpr std::size_t kNodeOverhead = 64;
constexpr std::size_t kIdentityOverhead = 48;

} // namespace

GlobPaths::GlobPaths(GlobWork& work, const fs::path& root,
                     const std::optional<fs::path>& off_limits)
    : work_(work) {
  nodes_.emplace_back();
  work_.hold(sizeof(PathNode));
  if (!off_limits || !lies_inside(*off_limits, root)) {
    return;
  }
  // The runner's folder as a place, so that every place made below it knows itself hidden.
  NodeId node = kRoot;
  // When the folder is root itself, the relative path is ".", which is skipped, so the root node
  // is the one marked.
  for (const auto& part : off_limits->lexically_relative(root)) {
    if (part != ".") {
      node = child(node, part.string());
    }
  }
  nodes_[node].hidden = true;
  off_limits_ = node;
}

NodeId GlobPaths::child(NodeId parent, const std::string& name) {
  if (const auto found = children_.find({parent, name}); found != children_.end()) {
    return found->second;
  }
  const auto made = static_cast<NodeId>(nodes_.size());
  PathNode& node = nodes_.emplace_back();
  node.parent = parent;
  node.depth = nodes_[parent].depth + 1;
  node.name = name;
  node.hidden = nodes_[parent].hidden;
  children_.emplace(Key{parent, node.name}, made);
  work_.hold(sizeof(PathNode) + heap_bytes(node.name) + kNodeOverhead);
  return made;
}

bool GlobPaths::hides(NodeId parent, const std::string& name) const {
  if (nodes_[parent].hidden) {
    return true;
  }
  // A name is hidden when its parent is, or when it is the off-limits folder itself, so a caller
  // can ask before making the child.
  return off_limits_ != kNoNode && nodes_[off_limits_].parent == parent &&
         nodes_[off_limits_].name == name;
}

std::string GlobPaths::relative(NodeId node) const {
  std::vector<NodeId> chain;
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
  return path;
}

std::optional<NodeId> GlobPaths::ancestor_known_as(NodeId node, const FolderId& identity) {
  const auto [first, last] = identified_.equal_range(identity);
  for (auto known = first; known != last; ++known) {
    const NodeId candidate = known->second;
    // identified_ keeps every identity a node ever had, so entries whose node has since changed
    // identity fail this test. Only strictly shallower nodes can be ancestors.
    if (candidate == node || nodes_[candidate].identity != identity ||
        nodes_[candidate].depth >= nodes_[node].depth) {
      continue;
    }
    NodeId at = node;
    // Climbs from node to the candidate's depth, then checks it landed on the candidate. Each
    // level climbed is charged as one step.
    work_.steps(nodes_[node].depth - nodes_[candidate].depth);
    while (nodes_[at].depth > nodes_[candidate].depth) {
      at = nodes_[at].parent;
    }
    if (at == candidate) {
      return candidate;
    }
  }
  return std::nullopt;
}

void GlobPaths::identify(NodeId node, const FolderId& identity) {
  if (nodes_[node].identity == identity) {
    return;
  }
  if (!nodes_[node].identity) {
    work_.hold(kIdentityOverhead);
  }
  nodes_[node].identity = identity;
  identified_.emplace(identity, node);
}

} // namespace trelm_chat_runner::tools
