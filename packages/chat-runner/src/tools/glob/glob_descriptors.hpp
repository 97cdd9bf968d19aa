#pragma once
// Opens the folders of a glob walk by their place, from a folder already open rather than from the
// root: the walk goes down one folder at a time and comes back up by climbing, so the folder
// wanted is nearly always one component from one just used. A few descriptors are kept for that,
// least recently used first to go, and all of them are given up as soon as an open finds no
// descriptor left. A folder is never reached through a link: down, one component with
// O_NOFOLLOW; up, ".." from a child only when it is still the folder that place was; else from
// the root with no link followed.

#include "base/unique_fd.hpp"
#include "glob/glob_fs.hpp"
#include "glob/glob_paths.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trelm_chat_runner::tools {

class FolderOpener {
public:
  FolderOpener(GlobCalls& calls, GlobPaths& paths, int root_fd);
  FolderOpener(const FolderOpener&) = delete;
  FolderOpener& operator=(const FolderOpener&) = delete;
  ~FolderOpener();

  // An O_PATH descriptor of the folder at `node`; invalid when it cannot be opened (a failure for
  // want of descriptors is noted). The folder's identity is recorded with its place.
  base::UniqueFd open(NodeId node);
  // A descriptor the walk is done with, kept to open nearby folders from.
  void keep(NodeId node, base::UniqueFd fd);
  // Closes every descriptor kept; true when there were any.
  bool give_up();

private:
  struct Kept {
    NodeId node;
    base::UniqueFd fd;
    std::uint64_t used;
  };

  base::UniqueFd taken(std::size_t kept);
  base::UniqueFd down_from(int from, NodeId from_node, NodeId node);
  base::UniqueFd up_from(int child, NodeId node);
  // Records the identity of what was opened for `node`; false (and closes it) when the folder is
  // not what that place was.
  bool identified(NodeId node, base::UniqueFd& fd, bool must_match);

  GlobCalls& calls_;
  GlobPaths& paths_;
  int root_fd_;
  std::vector<Kept> kept_;
  std::uint64_t clock_ = 0;
};

} // namespace trelm_chat_runner::tools
