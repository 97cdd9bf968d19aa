/*
 * Folder access for the walk, deferred until needed: GlobFolder asks FolderOpener for its
 * descriptor only on the first fd() call, lists itself at most once through GlobCalls::list, and
 * gives its descriptor back to the opener when destroyed. entries_named chooses between that
 * listing and direct lookups of plain names, while decoded_name and name_matches charge name bytes
 * and matcher work to GlobWork.
 */
#include "glob/glob_folder.hpp"

#include "base/utf8.hpp"

#include <algorithm>
#include <string_view>

namespace trelm_chat_runner::tools {
namespace {

// Re-encodes a decoded literal as bytes so it can be looked up by name.
std::string utf8_of(std::u32string_view text) {
  std::string name;
  for (char32_t c : text) {
    base::utf8::append(name, c);
  }
  return name;
}

bool holds_replacement(std::u32string_view text) {
  return text.find(base::utf8::kReplacementCharacter) != std::u32string_view::npos;
}

} // namespace

std::u32string decoded_name(std::string_view name, GlobWork& work) {
  work.bytes(name.size());
  return decode_lossy(name);
}

bool name_matches(const GlobComponent& component, std::u32string_view name, GlobWork& work) {
  const auto test = component.test(name);
  work.matching(test.work);
  // Memory the matcher built is held against the budget only when there is any.
  if (test.built_bytes > 0) {
    work.hold(test.built_bytes);
  }
  return test.matched;
}

GlobFolder GlobFolder::subfolder(const std::string& name, NodeId child) {
  // With no descriptor here, or a failed open, the child is built with wanted false, so its fd()
  // is -1 and the opener is never asked.
  if (fd() < 0) {
    return {*opener_, *calls_, child, false};
  }
  auto [opened, error] = calls_->open_folder(fd(), name);
  if (!opened.valid()) {
    return {*opener_, *calls_, child, false};
  }
  return {*opener_, *calls_, child, std::move(opened)};
}

int GlobFolder::fd() {
  if (wanted_ && !opened_) {
    // Set before opening, so a failed open is not tried again on every call.
    opened_ = true;
    fd_ = opener_->open(node_);
  }
  return fd_.valid() ? fd_.get() : -1;
}

const std::vector<GlobEntry>* GlobFolder::entries(const std::stop_token& stop) {
  if (!listed_) {
    listed_ = true;
    if (fd() >= 0) {
      // A fresh holder, so the listing's bytes stay counted exactly as long as this folder keeps
      // the listing.
      listing_held_ = GlobHeld(calls_->work(), 0);
      listing_ = calls_->list(fd(), stop, listing_held_);
    }
  }
  // Each pass over the listing tests its names again.
  if (!listing_ || !calls_->work().names(listing_->size())) {
    return nullptr;
  }
  return &*listing_;
}

std::optional<GlobEntry> GlobFolder::lookup(const std::string& name) {
  if (fd() < 0) {
    return std::nullopt;
  }
  const auto type = calls_->entry_type(fd(), name);
  if (!type) {
    return std::nullopt;
  }
  return GlobEntry{name, *type};
}

NamedEntries entries_named(GlobFolder& folder, const std::vector<const GlobComponent*>& components,
                           bool whole_folder, const std::stop_token& stop) {
  std::vector<std::string> names;
  for (const GlobComponent* component : components) {
    auto literal = component->literal();
    // A wildcard component, or a literal holding U+FFFD, needs the listing; "a" and "b" alone
    // become two lookups.
    if (!literal || holds_replacement(*literal)) {
      whole_folder = true;
    }
    if (literal) {
      names.push_back(utf8_of(*literal));
    }
  }
  // When the listing cannot be read, the literal names collected are still looked up below.
  if (whole_folder) {
    if (const auto* all = folder.entries(stop)) {
      return NamedEntries(all);
    }
  }
  // Sorting and removing duplicates looks each name up once and yields entries in name order, as a
  // listing would.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<GlobEntry> entries;
  for (const auto& name : names) {
    if (auto entry = folder.lookup(name)) {
      entries.push_back(std::move(*entry));
    }
  }
  return NamedEntries(std::move(entries));
}

} // namespace trelm_chat_runner::tools
