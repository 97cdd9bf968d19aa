/*
 * Hands out descriptors for the places of the walk, preferring one kept from earlier over a long
 * open from the root. open tries, in order: a kept descriptor of the place itself, ".." from a
 * kept child when the place's identity is already recorded, a walk down from a kept ancestor at
 * most kNearbyLevels up, and last an open from the root. Each descriptor opened is identified and
 * its identity recorded in GlobPaths. keep holds at most kKeptFolders of them by last use, and
 * give_up is registered with GlobCalls so that running out of descriptors empties them before an
 * open is retried.
 */
#include "glob/glob_descriptors.hpp"

#include <algorithm>
#include <utility>

namespace trelm_chat_runner::tools {
namespace {

// Descriptors kept beside the ones in use: a few, whatever the tree.
constexpr std::size_t kKeptFolders = 4;
// How far up a kept folder is looked for before the open starts from the root.
constexpr std::uint32_t kNearbyLevels = 8;

} // namespace

FolderOpener::FolderOpener(GlobCalls& calls, GlobPaths& paths, int root_fd)
    : calls_(calls), paths_(paths), root_fd_(root_fd) {
  // GlobCalls calls this when an open fails with EMFILE or ENFILE; the destructor clears it
  // because the callback captures this.
  calls_.relieve_with([this] { return give_up(); });
}

FolderOpener::~FolderOpener() {
  calls_.relieve_with(nullptr);
}

base::UniqueFd FolderOpener::open(NodeId node) {
  for (std::size_t i = 0; i < kept_.size(); ++i) {
    if (kept_[i].node == node) {
      return taken(i);
    }
  }
  if (node == GlobPaths::kRoot) {
    return down_from(root_fd_, GlobPaths::kRoot, node);
  }
  // A kept descriptor is taken out while it is used, so that freeing descriptors never closes it.
  if (paths_[node].identity) {
    // Only the first kept child is tried, and its descriptor goes back to the kept set whether or
    // not the climb works; a failed climb falls through to the searches below.
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      const NodeId child = kept_[i].node;
      if (paths_[child].parent == node) {
        base::UniqueFd from = taken(i);
        base::UniqueFd fd = up_from(from.get(), node);
        keep(child, std::move(from));
        if (fd.valid()) {
          return fd;
        }
        break;
      }
    }
  }
  // Walks up at most eight parents looking for a kept ancestor; with one kept two levels above,
  // down_from opens just two components. Reaching the root ends the loop too, so above == kRoot
  // afterwards means the place is close enough to open from the root descriptor.
  NodeId above = node;
  for (std::uint32_t level = 0; level < kNearbyLevels && above != GlobPaths::kRoot; ++level) {
    above = paths_[above].parent;
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      if (kept_[i].node == above) {
        base::UniqueFd from = taken(i);
        base::UniqueFd fd = down_from(from.get(), above, node);
        keep(above, std::move(from));
        return fd;
      }
    }
  }
  if (above == GlobPaths::kRoot) {
    return down_from(root_fd_, GlobPaths::kRoot, node);
  }
  // Deeper places are opened by one open_beneath call for the whole relative path, counted by the
  // place's depth.
  auto [fd, error] = calls_.open_beneath(root_fd_, paths_.relative(node), paths_[node].depth);
  identified(node, fd, false);
  return std::move(fd);
}

void FolderOpener::keep(NodeId node, base::UniqueFd fd) {
  // Only folders opened here, whose identity is recorded, are handed out again.
  if (!fd.valid() || !paths_[node].identity) {
    return;
  }
  // clock_ stamps each keep, so when a fifth descriptor arrives the one with the smallest stamp is
  // closed.
  kept_.push_back({node, std::move(fd), ++clock_});
  if (kept_.size() > kKeptFolders) {
    kept_.erase(std::min_element(kept_.begin(), kept_.end(),
                                 [](const Kept& a, const Kept& b) { return a.used < b.used; }));
  }
}

// The result tells open_relieved whether a retry could help.
bool FolderOpener::give_up() {
  const bool any = !kept_.empty();
  kept_.clear();
  return any;
}

base::UniqueFd FolderOpener::taken(std::size_t kept) {
  // Moving the descriptor out and erasing its slot makes the caller its only owner.
  base::UniqueFd fd = std::move(kept_[kept].fd);
  kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(kept));
  return fd;
}

// node must lie at or below from_node, since the chain is built by following parents until
// from_node is met. An empty chain reopens "." of `from`; any step that fails returns an invalid
// descriptor with nothing recorded.
base::UniqueFd FolderOpener::down_from(int from, NodeId from_node, NodeId node) {
  std::vector<NodeId> chain; // the places from just below `from_node` down to `node`
  for (NodeId at = node; at != from_node; at = paths_[at].parent) {
    chain.push_back(at);
  }
  base::UniqueFd current;
  if (chain.empty()) {
    current = calls_.open_folder(from, ".").first;
  }
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    auto [next, error] =
        calls_.open_folder(current.valid() ? current.get() : from, paths_[*at].name);
    if (!next.valid()) {
      return {};
    }
    current = std::move(next);
  }
  identified(node, current, false);
  return current;
}

base::UniqueFd FolderOpener::up_from(int child, NodeId node) {
  // Opened with must_match, so the parent reached must be the folder already recorded for `node`,
  // or it is closed.
  auto [fd, error] = calls_.open_folder(child, "..");
  identified(node, fd, true);
  return std::move(fd);
}

bool FolderOpener::identified(NodeId node, base::UniqueFd& fd, bool must_match) {
  if (!fd.valid()) {
    return false;
  }
  const auto identity = calls_.identity(fd.get());
  // A failed statx also closes the descriptor, so no folder is handed out without an identity.
  if (!identity || (must_match && paths_[node].identity != identity)) {
    fd.reset();
    return false;
  }
  paths_.identify(node, *identity);
  return true;
}

} // namespace trelm_chat_runner::tools
