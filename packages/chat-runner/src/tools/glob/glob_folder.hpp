#pragma once
// The folders a glob walk looks into: opened by descriptor (without read access, never through a
// link) the first time they are needed, listed once and only when a wildcard needs it, and their
// descriptor kept for nearby opens once the walk is done with them. Every pass over a listing and
// every name looked up is counted as the call's work, and a listing's bytes as memory held while
// the folder is in use; past the ceiling, nothing more is read.

#include "base/unique_fd.hpp"
#include "glob/glob_descriptors.hpp"
#include "glob/glob_fs.hpp"
#include "glob/glob_paths.hpp"
#include "glob/glob_pattern.hpp"
#include "glob/glob_work.hpp"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace trelm_chat_runner::tools {

// A folder that can be entered but not read still answers for names looked up directly.
class GlobFolder {
public:
  // The folder at `node`; `wanted` false: no folder at all.
  GlobFolder(FolderOpener& opener, GlobCalls& calls, NodeId node, bool wanted)
      : opener_(&opener), calls_(&calls), node_(node), wanted_(wanted) {}
  GlobFolder(GlobFolder&&) = default;
  GlobFolder& operator=(GlobFolder&&) = delete;
  GlobFolder(const GlobFolder&) = delete;
  GlobFolder& operator=(const GlobFolder&) = delete;
  ~GlobFolder() { opener_->keep(node_, std::move(fd_)); }

  NodeId node() const { return node_; }
  // The folder `name` in this one, at the place `child`, opened now; no folder when it is a link
  // or no folder.
  GlobFolder subfolder(const std::string& name, NodeId child);

  // The descriptor, or -1 when there is no folder or it cannot be opened.
  int fd();
  // Every entry, sorted by name, for one pass over them; none when the folder cannot be read (or
  // a stop came, or the pass would take the call past its ceiling).
  const std::vector<GlobEntry>* entries(const std::stop_token& stop);
  // The entry of this exact name, looked up without reading the folder.
  std::optional<GlobEntry> lookup(const std::string& name);

private:
  GlobFolder(FolderOpener& opener, GlobCalls& calls, NodeId node, base::UniqueFd fd)
      : opener_(&opener), calls_(&calls), node_(node), wanted_(true), opened_(true),
        fd_(std::move(fd)) {}

  FolderOpener* opener_;
  GlobCalls* calls_;
  NodeId node_;
  bool wanted_;
  bool opened_ = false;
  base::UniqueFd fd_;
  bool listed_ = false;
  std::optional<std::vector<GlobEntry>> listing_;
  GlobHeld listing_held_;
};

// The entries of a folder that some components may name, in order of name: the folder's whole
// listing (never copied), or the few entries named outright.
class NamedEntries {
public:
  explicit NamedEntries(const std::vector<GlobEntry>* all) : all_(all) {}
  explicit NamedEntries(std::vector<GlobEntry> named) : named_(std::move(named)) {}

  const std::vector<GlobEntry>& list() const { return all_ != nullptr ? *all_ : named_; }

private:
  const std::vector<GlobEntry>* all_ = nullptr;
  std::vector<GlobEntry> named_;
};

// A name as patterns see it (decode_lossy), its bytes counted.
std::u32string decoded_name(std::string_view name, GlobWork& work);

// Whether the name matches the component, the matcher's work counted.
bool name_matches(const GlobComponent& component, std::u32string_view name, GlobWork& work);

// Only the named entries, looked up directly, when every component is a plain name as the
// file system spells it and `whole_folder` is false; else the whole folder (and, when it cannot
// be read, still the plain names among them). A name holding U+FFFD is matched against the
// listing, where names that are no UTF-8 read so.
NamedEntries entries_named(GlobFolder& folder, const std::vector<const GlobComponent*>& components,
                           bool whole_folder, const std::stop_token& stop);

} // namespace trelm_chat_runner::tools
