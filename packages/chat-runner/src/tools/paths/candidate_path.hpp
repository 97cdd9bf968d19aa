#pragma once
// The candidate path of a tool's relative text under one root: the root's components followed by
// the text's, "." and empty ones dropped, ".." removing the last one built so far (never the
// top-level "/"). Both "/" and "\" separate components, but names as the tools list them read
// back as the entries they came from: a part between two "/" that names an entry whole is that
// entry (Linux names may hold "\"), and, when reading, a component holding U+FFFD that names no
// entry is the one entry whose name has bytes that are no UTF-8 there.
//
// The cost grows linearly with the text, whatever the service sends: only parts that hold "\" or
// U+FFFD are looked up at all, each in its folder as the system finds it (following links), which
// is resolved from the nearest folder above it already resolved, and a folder is listed at most
// once per call (and only for U+FFFD). A listing is counted against the call's budget as the
// system reads it, and the names it keeps as held. A stop request ends the work.

#include "keyed_hash.hpp"
#include "paths/path_resolution.hpp"
#include "paths/resolution_fs.hpp"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trelm_chat_runner::tools {

// What one listing of a folder says about the names that read with U+FFFD: each such name once,
// found by the keyed hash of how it reads (a workspace's names cannot be made to share a bucket),
// and read again only when a lookup's hash meets it.
struct ListedNames {
  // False when the folder cannot be read: names are then found only as they are spelled.
  bool listed = false;
  // The folder's names that are no UTF-8 (they read with U+FFFD) and those that hold U+FFFD.
  std::vector<std::string> names;
  // keyed_hash() of how each of them reads, to its place in `names`.
  std::unordered_multimap<std::uint64_t, std::uint32_t> by_text;

  // The entry that `text` (holding U+FFFD) stands for, if any; what the lookup compared is counted
  // with `counter`.
  std::optional<std::string> find(const std::string& text, ResolutionCounter& counter) const;
};

// Candidate paths of one call: every root it tries shares the listings made on the way.
class CandidatePaths {
public:
  // `listed_forms`: whether a name holding U+FFFD may stand for an entry that lists so (reading);
  // otherwise names are taken as spelled.
  // Folders are resolved with `resolver`, the call's.
  CandidatePaths(PathResolver& resolver, bool listed_forms, std::stop_token stop)
      : resolver_(resolver), listed_forms_(listed_forms), stop_(std::move(stop)) {}
  // What its listings held is given back to the call's count.
  ~CandidatePaths() { resolver_.places().release(held_); }
  CandidatePaths(const CandidatePaths&) = delete;
  CandidatePaths& operator=(const CandidatePaths&) = delete;

  // The candidate under `root` (canonical and absolute); none when a stop was requested or the
  // resolver halted.
  std::optional<std::string> under(const std::filesystem::path& root, std::string_view text);

private:
  friend class CandidateWalk;
  // The listing of the folder at `folder`, made the first time; none when a stop came meanwhile or
  // the call's bound was passed.
  const ListedNames* listing(PlaceId folder);

  PathResolver& resolver_;
  bool listed_forms_;
  std::stop_token stop_;
  std::unordered_map<PlaceId, ListedNames> listings_;
  std::size_t held_ = 0;       // by the names kept in the listings
  const ListedNames unlisted_; // what a folder that cannot be opened or read answers
};

} // namespace trelm_chat_runner::tools
