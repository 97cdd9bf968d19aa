#include "glob.hpp"

#include "base/text.hpp"
#include "confined_fs.hpp"
#include "trelm_chat_runner/tools/confinement.hpp"
#include "trelm_chat_runner/tools/execute.hpp"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>

namespace trelm_chat_runner::tools {
namespace fs = std::filesystem;
namespace {

using Kind = GlobToken::Kind;

constexpr std::string_view kWildcards = "wildcards are either regular `*` or recursive `**`";
constexpr std::string_view kRecursiveWildcards =
    "recursive wildcards must form a single path component";
constexpr std::string_view kInvalidRange = "invalid range pattern";

bool is_separator(char32_t c) {
  return c == U'/' || c == U'\\';
}

std::u32string decode(std::string_view text) {
  std::u32string out;
  std::size_t offset = 0;
  while (offset < text.size()) {
    out.push_back(base::text::decode_next(text, offset).value_or(U'\uFFFD'));
  }
  return out;
}

std::string encode(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    base::text::append_utf8(out, c);
  }
  return out;
}

std::string syntax_error(std::size_t position, std::string_view message) {
  return "Pattern syntax error near position " + std::to_string(position) + ": " +
         std::string(message);
}

// "a", "a-z" pairs inside brackets.
std::vector<GlobToken::Range> parse_ranges(std::u32string_view chars) {
  std::vector<GlobToken::Range> ranges;
  for (std::size_t i = 0; i < chars.size();) {
    if (i + 3 <= chars.size() && chars[i + 1] == U'-') {
      ranges.push_back({chars[i], chars[i + 2]});
      i += 3;
    } else {
      ranges.push_back({chars[i], chars[i]});
      i += 1;
    }
  }
  return ranges;
}

base::Result<std::vector<GlobToken>> tokenize(std::u32string_view chars, std::size_t offset) {
  std::vector<GlobToken> tokens;
  std::size_t i = 0;
  while (i < chars.size()) {
    const char32_t c = chars[i];
    if (c == U'?') {
      tokens.push_back({Kind::AnyChar});
      ++i;
    } else if (c == U'*') {
      const std::size_t start = i;
      while (i < chars.size() && chars[i] == U'*') {
        ++i;
      }
      const std::size_t count = i - start;
      if (count > 2) {
        return base::Err{syntax_error(offset + start + 2, kWildcards)};
      }
      if (count == 1) {
        tokens.push_back({Kind::AnySequence});
        continue;
      }
      // "**" must be a whole component: after a separator (or at the start) and before one (or
      // at the end); the separator after it belongs to it.
      if (start != 0 && !is_separator(chars[start - 1])) {
        return base::Err{syntax_error(offset + start - 1, kRecursiveWildcards)};
      }
      if (i < chars.size()) {
        if (!is_separator(chars[i])) {
          return base::Err{syntax_error(offset + i, kRecursiveWildcards)};
        }
        ++i;
      }
      if (tokens.empty() || tokens.back().kind != Kind::AnyRecursiveSequence) {
        tokens.push_back({Kind::AnyRecursiveSequence});
      }
    } else if (c == U'[') {
      // A "]" right after "[" or "[!" belongs to the set.
      const bool negated = i + 4 <= chars.size() && chars[i + 1] == U'!';
      const std::size_t search_from = negated ? i + 3 : i + 2;
      const std::size_t set_from = negated ? i + 2 : i + 1;
      if ((negated || (i + 3 <= chars.size() && chars[i + 1] != U'!'))) {
        const auto close = chars.find(U']', search_from);
        if (close != std::u32string_view::npos) {
          tokens.push_back({negated ? Kind::AnyExcept : Kind::AnyWithin, 0,
                            parse_ranges(chars.substr(set_from, close - set_from))});
          i = close + 1;
          continue;
        }
      }
      return base::Err{syntax_error(offset + i, kInvalidRange)};
    } else {
      tokens.push_back({Kind::Char, c});
      ++i;
    }
  }
  return tokens;
}

bool single_matches(const GlobToken& token, char32_t c) {
  switch (token.kind) {
  case Kind::Char:
    return token.c == c;
  case Kind::AnyChar:
    return true;
  case Kind::AnyWithin:
  case Kind::AnyExcept: {
    const bool within = std::any_of(token.ranges.begin(), token.ranges.end(),
                                    [c](const auto& r) { return r.first <= c && c <= r.last; });
    return within == (token.kind == Kind::AnyWithin);
  }
  default:
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// The walk, in the order of a depth-first search over each folder's entries sorted by name.

enum class EntryType { Dir, Other, Unknown };

struct Pending {
  std::vector<std::string> path; // components below the root
  EntryType type = EntryType::Unknown;
  std::size_t index = 0; // the pattern component to match next; kDone: a finished match
};
constexpr std::size_t kDone = std::numeric_limits<std::size_t>::max();

class RootWalk {
public:
  RootWalk(const fs::path& root, int root_fd, const GlobPattern& pattern, GlobMatches& out)
      : root_(root), root_fd_(root_fd), pattern_(pattern), out_(out) {}

  // False once the match limit has been reached.
  bool run() {
    if (pattern_.components.empty()) {
      return emit({}, EntryType::Dir);
    }
    fill(0, {}, EntryType::Dir);
    while (!todo_.empty()) {
      Pending next = std::move(todo_.back());
      todo_.pop_back();
      if (!step(std::move(next))) {
        return false;
      }
    }
    return true;
  }

private:
  bool is_dir(const std::vector<std::string>& path, EntryType& type) {
    if (type == EntryType::Unknown) {
      type = lookup_type(path);
    }
    return type == EntryType::Dir;
  }

  EntryType lookup_type(const std::vector<std::string>& path) {
    if (path.empty()) {
      return EntryType::Dir;
    }
    auto folder = open_folder_beneath(root_fd_, {path.begin(), path.end() - 1});
    struct stat info {};
    if (!folder || ::fstatat(folder->get(), path.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return EntryType::Other;
    }
    return S_ISDIR(info.st_mode) ? EntryType::Dir : EntryType::Other;
  }

  bool exists(const std::vector<std::string>& path) {
    auto folder = open_folder_beneath(root_fd_, {path.begin(), path.end() - 1});
    struct stat info {};
    return folder && ::fstatat(folder->get(), path.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  }

  // Entries of a folder below the root, sorted by name; none when it cannot be read.
  std::vector<std::pair<std::string, EntryType>> read_folder(const std::vector<std::string>& path) {
    std::vector<std::pair<std::string, EntryType>> entries;
    auto folder = open_folder_beneath(root_fd_, path);
    if (!folder) {
      return entries;
    }
    const int fd = ::openat(folder->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      return entries;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
    if (!dir) {
      ::close(fd);
      return entries;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") {
        continue;
      }
      const EntryType type = entry->d_type == DT_DIR       ? EntryType::Dir
                             : entry->d_type == DT_UNKNOWN ? EntryType::Unknown
                                                           : EntryType::Other;
      entries.emplace_back(std::string(name), type);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  void add(std::size_t index, std::vector<std::string> path, EntryType type) {
    if (index + 1 == pattern_.components.size()) {
      todo_.push_back({std::move(path), type, kDone});
    } else {
      fill(index + 1, std::move(path), type);
    }
  }

  // Queues what component `index` can match inside the folder `path`.
  void fill(std::size_t index, std::vector<std::string> path, EntryType type) {
    const GlobComponent& component = pattern_.components[index];
    if (const auto literal = component.literal()) {
      if (*literal == U".") {
        if (is_dir(path, type)) {
          add(index, std::move(path), type);
        }
      } else if (*literal == U"..") {
        // The walk never climbs above its root.
        if (!path.empty() && is_dir(path, type)) {
          path.pop_back();
          add(index, std::move(path), EntryType::Dir);
        }
      } else {
        path.push_back(encode(*literal));
        if (exists(path)) {
          add(index, std::move(path), EntryType::Unknown);
        }
      }
      return;
    }
    auto entries = read_folder(path);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      std::vector<std::string> child = path;
      child.push_back(std::move(it->first));
      todo_.push_back({std::move(child), it->second, index});
    }
  }

  bool step(Pending item) {
    const auto& components = pattern_.components;
    if (item.index == kDone) {
      if (pattern_.require_dir && !is_dir(item.path, item.type)) {
        return true;
      }
      return emit(item.path, item.type);
    }
    std::size_t index = item.index;
    if (components[index].recursive()) {
      std::size_t last = index;
      while (last + 1 < components.size() && components[last + 1].recursive()) {
        ++last;
      }
      if (is_dir(item.path, item.type)) {
        fill(last, item.path, item.type);
        if (last + 1 == components.size()) {
          return emit(item.path, item.type);
        }
      } else if (last + 1 == components.size()) {
        return true;
      }
      index = last + 1;
    }
    if (item.path.empty() || !components[index].matches(decode(item.path.back()))) {
      return true;
    }
    if (index + 1 == components.size()) {
      if (pattern_.require_dir && !is_dir(item.path, item.type)) {
        return true;
      }
      return emit(item.path, item.type);
    }
    fill(index + 1, std::move(item.path), item.type);
    return true;
  }

  // Records a match under its canonical path; false once the limit is reached.
  bool emit(const std::vector<std::string>& path, EntryType type) {
    std::string relative;
    for (const auto& component : path) {
      relative += relative.empty() ? "" : "/";
      relative += component;
    }
    if (type != EntryType::Dir && !path.empty()) {
      // Only the final entry can be a link (the walk never passes through one): report it under
      // its target, and only when the target lies inside the root.
      std::error_code error;
      const fs::path canonical = fs::canonical(root_ / relative, error);
      if (error || !lies_inside(canonical, root_)) {
        return true;
      }
      relative = fs::relative(canonical, root_, error).generic_string();
      if (error) {
        return true;
      }
      if (relative == ".") {
        relative.clear();
      }
    }
    out_.matches.push_back(base::text::lossy_utf8(relative));
    if (out_.matches.size() == FS_GLOB_MAX_MATCHES) {
      out_.truncated = true;
      return false;
    }
    return true;
  }

  const fs::path& root_;
  int root_fd_;
  const GlobPattern& pattern_;
  GlobMatches& out_;
  std::vector<Pending> todo_;
};

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A leading "/", a UNC path, or a drive letter with a colon and a separator.
bool is_absolute_pattern(std::string_view pattern) {
  if (pattern.starts_with('/') || pattern.starts_with("\\\\")) {
    return true;
  }
  return pattern.size() >= 3 && is_ascii_letter(pattern[0]) && pattern[1] == ':' &&
         (pattern[2] == '/' || pattern[2] == '\\');
}

} // namespace

bool GlobComponent::recursive() const {
  return tokens.size() == 1 && tokens.front().kind == Kind::AnyRecursiveSequence;
}

std::optional<std::u32string> GlobComponent::literal() const {
  std::u32string text;
  for (const auto& token : tokens) {
    if (token.kind != Kind::Char) {
      return std::nullopt;
    }
    text.push_back(token.c);
  }
  return text;
}

bool GlobComponent::matches(std::u32string_view name) const {
  // Greedy matching that returns to the last "*" on a mismatch.
  std::size_t t = 0;
  std::size_t n = 0;
  std::size_t star = std::u32string_view::npos;
  std::size_t star_name = 0;
  while (n < name.size()) {
    if (t < tokens.size() && tokens[t].kind == Kind::AnySequence) {
      star = t++;
      star_name = n;
    } else if (t < tokens.size() && single_matches(tokens[t], name[n])) {
      ++t;
      ++n;
    } else if (star != std::u32string_view::npos) {
      t = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (t < tokens.size() && tokens[t].kind == Kind::AnySequence) {
    ++t;
  }
  return t == tokens.size();
}

base::Result<GlobPattern> compile_glob(std::string_view pattern, std::size_t position_offset) {
  const std::u32string chars = decode(pattern);
  auto tokens = tokenize(chars, position_offset);
  if (!tokens) {
    return base::Err{std::move(tokens).error()};
  }
  GlobPattern compiled;
  compiled.require_dir = !chars.empty() && is_separator(chars.back());
  GlobComponent current;
  auto finish = [&] {
    if (!current.tokens.empty()) {
      compiled.components.push_back(std::move(current));
    }
    current = {};
  };
  for (auto& token : *tokens) {
    if (token.kind == Kind::Char && is_separator(token.c)) {
      finish();
    } else if (token.kind == Kind::AnyRecursiveSequence) {
      finish();
      current.tokens.push_back(std::move(token));
      finish();
    } else {
      current.tokens.push_back(std::move(token));
    }
  }
  finish();
  return compiled;
}

base::Result<GlobMatches> glob_workspaces(const std::vector<fs::path>& workspaces,
                                          std::string_view pattern) {
  if (is_absolute_pattern(pattern)) {
    return base::Err{std::string("glob pattern must be relative to the workspace")};
  }
  GlobMatches found;
  if (pattern.find('\0') != std::string_view::npos) {
    return found; // no name holds a NUL
  }
  for (const auto& root : canonical_roots(workspaces)) {
    // Positions count from the start of the root's text joined with the pattern.
    const std::string root_text = root.string();
    const std::size_t offset = decode(root_text).size() + (root_text.ends_with('/') ? 0 : 1);
    auto compiled = compile_glob(pattern, offset);
    if (!compiled) {
      return base::Err{"invalid glob pattern: " + compiled.error()};
    }
    base::UniqueFd root_fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd.valid()) {
      continue;
    }
    if (!RootWalk(root, root_fd.get(), *compiled, found).run()) {
      break;
    }
  }
  return found;
}

} // namespace trelm_chat_runner::tools
