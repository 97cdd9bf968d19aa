#pragma once
// Where the links a glob walk meets lead. A link's target is read once and followed from the
// folder that holds it, whose canonical path the walk already has, one component at a time: ".."
// is that path's parent, a name is looked at once a call (a folder, a file, or a link followed
// the same way), so no link makes the walk go through a whole path again. A target that climbs
// above the root, lies inside the runner's own folder, or loops, leads nowhere the walk may go.
// An absolute target spelled below the root is followed from the root; any other, and a relative
// one that climbs above the root, is resolved as canonicalisation does (GlobCalls::resolved_path)
// and followed only when that lies inside the root.

#include "glob/glob_descriptors.hpp"
#include "glob/glob_fs.hpp"
#include "glob/glob_paths.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace trelm_chat_runner::tools {

class LinkResolver {
public:
  // `root_text`: the root's canonical path.
  LinkResolver(GlobCalls& calls, GlobPaths& paths, FolderOpener& opener, std::string root_text)
      : calls_(calls), paths_(paths), opener_(opener), root_text_(std::move(root_text)) {}

  // The place the link at `link` leads to, inside the root; none when it leads nowhere the walk
  // may go.
  std::optional<NodeId> target(NodeId link);

  // The type of what is at `node` (never looking through a link); none when nothing is there.
  std::optional<EntryType> type_at(NodeId node);

private:
  std::optional<NodeId> target(NodeId link, std::size_t hops);
  // Where a path followed from a folder inside the root leads.
  struct Followed {
    std::optional<NodeId> node;
    bool above_root = false; // it climbed above the root: only its real path can tell
  };
  Followed follow(NodeId from, std::string_view path, std::size_t hops);
  // Follows an absolute path that names a place below the root.
  std::optional<NodeId> follow_absolute(const std::string& path, std::size_t hops);
  // Follows a real path (canonical, none when it leads nowhere) when it lies inside the root.
  std::optional<NodeId> follow_real(const std::optional<std::string>& real, std::size_t hops);
  // The canonical path of the folder at `node`.
  std::string folder_text(NodeId node) const;
  // `path` with the root's own path taken off its front; none when it does not start with it.
  std::optional<std::string_view> below_root(std::string_view path) const;

  GlobCalls& calls_;
  GlobPaths& paths_;
  FolderOpener& opener_;
  std::string root_text_;
};

} // namespace trelm_chat_runner::tools
