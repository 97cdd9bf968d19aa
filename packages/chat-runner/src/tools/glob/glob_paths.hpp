#pragma once
// The canonical paths below a root that one glob call has reached, each kept once as a name and
// the path of its folder, so that the places below a folder share its path instead of each
// holding a copy, and a path is compared by its number. Whatever the walk knows about a place is
// kept with it: the steps already taken there, whether it was reported, where it leads when it
// is a link, and the folder's identity while it was last open. Each path made is counted as
// memory held, and the entries finding one compares as pattern steps of the call's work (each
// about as dear as comparing two names).

#include "glob/glob_fs.hpp"
#include "glob/glob_step_sets.hpp"
#include "glob/glob_work.hpp"
#include "keyed_hash.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trelm_chat_runner::tools {

using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = UINT32_MAX;

// Where a link leads, once resolved.
enum class LinkEnd : std::uint8_t { Unknown, Inside, Nowhere };

struct PathNode {
  NodeId parent = kNoNode;
  // An ancestor further up, chosen so that any ancestor is found in a few jumps (the skew-binary
  // jump pointers of Myers' random-access lists).
  NodeId jump = kNoNode;
  std::uint32_t depth = 0;
  std::string name;
  StepSetId seen = StepSets::kEmpty; // the steps already taken here
  bool reported = false;
  bool hidden = false; // inside the runner's own folder
  LinkEnd link = LinkEnd::Unknown;
  NodeId target = kNoNode;          // where the link leads, once known to lead inside
  std::optional<FolderId> identity; // as the folder was when last opened
  std::optional<EntryType> type;    // once looked at (never through a link)
  bool missing = false;             // looked at, and nothing was there
  bool under_mount = false;         // a mount's root lies between the root and here
  bool loop_checked = false;
  bool looped = false; // the folder is one of its own ancestors (a mount inside itself)
};

class GlobPaths {
public:
  // `off_limits`: the runner's own folder; places inside it are hidden.
  GlobPaths(GlobWork& work, const std::filesystem::path& root,
            const std::optional<std::filesystem::path>& off_limits);
  GlobPaths(const GlobPaths&) = delete;
  GlobPaths& operator=(const GlobPaths&) = delete;

  static constexpr NodeId kRoot = 0;

  // The place `name` in the folder `parent`, made the first time it is asked for.
  NodeId child(NodeId parent, std::string_view name);
  PathNode& operator[](NodeId node) { return nodes_[node]; }
  const PathNode& operator[](NodeId node) const { return nodes_[node]; }

  // The ancestor `levels` above `node` (at most its depth), found in steps that grow with the
  // logarithm of `levels`.
  NodeId ancestor(NodeId node, std::size_t levels);
  // Whether the entry `name` of `parent` lies inside the runner's own folder.
  bool hides(NodeId parent, const std::string& name) const;
  // The path below the root, "/"-separated; "" for the root. Its bytes are counted.
  std::string relative(NodeId node);
  // The nearest ancestor of `node` last seen as the same folder, if any: a folder reached again
  // below itself, which only a mount can do, so only places below a mount's root are looked at.
  std::optional<NodeId> ancestor_same_as(NodeId node);
  // Records the identity of a folder just opened.
  void identify(NodeId node, const FolderId& identity);

private:
  GlobWork& work_;
  std::deque<PathNode> nodes_; // never moved, so keys may point into names
  // Keyed: a tree's names cannot be made to share a bucket.
  std::unordered_map<ChildName, NodeId, ChildNameHash> children_;
  NodeId off_limits_ = kNoNode;
};

} // namespace trelm_chat_runner::tools
