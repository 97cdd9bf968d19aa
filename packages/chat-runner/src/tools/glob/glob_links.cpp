/*
 * Finds where the links a glob walk meets lead, as places in GlobPaths. target reads a link's text
 * once, through its parent folder's descriptor, and follow walks that text one component at a time
 * over the path nodes, asking type_at for each entry's type and calling target again, one hop
 * deeper, for a link on the way. Answers are kept on the PathNode (type, missing, link, target),
 * so a later ask opens nothing. Absolute targets, and relative ones that climb out, go through
 * resolved_path and count only when below_root accepts the result.
 */
#include "glob/glob_links.hpp"

namespace trelm_chat_runner::tools {
namespace {

// As many links in a row as the system itself follows.
constexpr std::size_t kMaxLinkHops = 40;

} // namespace

std::optional<NodeId> LinkResolver::target(NodeId link) {
  return target(link, 0);
}

std::optional<EntryType> LinkResolver::type_at(NodeId node) {
  PathNode& place = paths_[node];
  // The root is a folder without looking; a node already looked at, found or missing, is answered
  // from what was kept.
  if (place.type || place.missing || node == GlobPaths::kRoot) {
    return node == GlobPaths::kRoot ? std::optional(EntryType::Dir) : place.type;
  }
  base::UniqueFd folder = opener_.open(place.parent);
  // A parent that cannot be opened leaves the node unlooked, so a later call tries again.
  if (!folder.valid()) {
    return std::nullopt;
  }
  place.type = calls_.entry_type(folder.get(), place.name);
  place.missing = !place.type;
  opener_.keep(place.parent, std::move(folder));
  return place.type;
}

std::optional<NodeId> LinkResolver::target(NodeId link, std::size_t hops) {
  PathNode& place = paths_[link];
  if (place.link != LinkEnd::Unknown) {
    return place.link == LinkEnd::Inside ? std::optional(place.target) : std::nullopt;
  }
  // Past the hop limit nothing is kept and the link stays Unknown.
  if (hops > kMaxLinkHops) {
    return std::nullopt;
  }
  place.link = LinkEnd::Nowhere; // while it is followed: a loop back to it leads nowhere
  base::UniqueFd folder = opener_.open(place.parent);
  if (!folder.valid()) {
    return std::nullopt;
  }
  const auto text = calls_.read_link(folder.get(), place.name);
  opener_.keep(place.parent, std::move(folder));
  // Failing here leaves the link marked Nowhere from above, so a later ask answers none at once.
  if (!text || text->empty()) {
    return std::nullopt;
  }
  std::optional<NodeId> found;
  if (text->front() == '/') {
    found = follow_absolute(*text, hops);
  } else {
    Followed followed = follow(place.parent, *text, hops);
    if (followed.above_root) {
      // Out of the root, and perhaps back: from the link's folder as the system goes.
      followed.node = follow_real(calls_.resolved_path(folder_text(place.parent), *text), hops);
    }
    found = followed.node;
  }
  // A target in a hidden place also stays Nowhere.
  if (found && !paths_[*found].hidden) {
    place.link = LinkEnd::Inside;
    place.target = *found;
    return found;
  }
  return std::nullopt;
}

LinkResolver::Followed LinkResolver::follow(NodeId from, std::string_view path, std::size_t hops) {
  NodeId at = from;
  bool at_file = false;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view component = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    // Each component costs one link step of the work; a refused step, or any component after a
    // file, ends the walk with no place.
    if (!calls_.work().links(1) || at_file) {
      return {}; // nothing goes on from a file
    }
    if (component.empty() || component == ".") {
      continue;
    }
    // After a link, `at` is its target, so ".." climbs from where the link leads, as the system
    // does; from the root it reports climbing out.
    if (component == "..") {
      if (at == GlobPaths::kRoot) {
        return {std::nullopt, true};
      }
      at = paths_[at].parent;
      continue;
    }
    const NodeId entry = paths_.child(at, component);
    const auto type = type_at(entry);
    if (!type) {
      return {};
    }
    if (*type == EntryType::Link) {
      const auto next = target(entry, hops + 1);
      if (!next) {
        return {};
      }
      at = *next;
      at_file = type_at(at) != EntryType::Dir;
    } else {
      at = entry;
      at_file = *type != EntryType::Dir;
    }
  }
  return {at};
}

std::optional<NodeId> LinkResolver::follow_absolute(const std::string& path, std::size_t hops) {
  // Any "..", even one inside a name, sends the path to resolution instead.
  if (const auto below = below_root(path); below && below->find("..") == std::string_view::npos) {
    return follow(GlobPaths::kRoot, *below, hops).node;
  }
  // Spelled otherwise (through a link outside, or climbing): what it really is.
  return follow_real(calls_.resolved_path("/", path), hops);
}

std::optional<NodeId> LinkResolver::follow_real(const std::optional<std::string>& real,
                                                std::size_t hops) {
  const auto below = real ? below_root(*real) : std::nullopt;
  if (!below) {
    return std::nullopt;
  }
  return follow(GlobPaths::kRoot, *below, hops).node; // a real path never climbs
}

std::string LinkResolver::folder_text(NodeId node) const {
  const std::string below = paths_.relative(node);
  if (below.empty()) {
    return root_text_;
  }
  // For example, root "/r" and node "a/b" give "/r/a/b"; root "/" gives "/a/b".
  return root_text_ + (root_text_.ends_with('/') ? "" : "/") + below;
}

std::optional<std::string_view> LinkResolver::below_root(std::string_view path) const {
  if (path == root_text_) {
    return std::string_view();
  }
  const std::string_view root = root_text_;
  const bool root_ends_in_slash = root.ends_with('/');
  // With root "/r", "/r/x" leaves "/x", whose empty first component follow skips, and "/rx" is
  // refused; with root "/", "/x" leaves "x".
  if (!path.starts_with(root) || (!root_ends_in_slash && path[root.size()] != '/')) {
    return std::nullopt;
  }
  return path.substr(root.size());
}

} // namespace trelm_chat_runner::tools
