#pragma once
// A tree a cloned repository can carry (everything inside it, link targets relative) that makes
// path resolution through the C library cost time quadratic in its depth: a chain of folders "c",
// at its bottom a folder "a" holding a file "x" and links "l00", "l01", ... each leading to the
// next through "a/../" written over and over (the last one to "a"), and at the top links "t0",
// "t1", ... that climb out of the root by one and back in to the first of them. Folders are made
// from the one above them, so the chain may be deeper than a path the system takes.

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace test_support {

struct LinkedChainShape {
  int depth = 0;     // folders "c"
  int links = 0;     // links at the bottom
  int climbs = 0;    // "a/../" in each of their targets
  int top_links = 0; // links at the top
};

// The path of the chain's bottom below the root: "c/c/.../c".
inline std::string linked_chain_bottom(int depth) {
  std::string path;
  for (int level = 0; level < depth; ++level) {
    path += level == 0 ? "c" : "/c";
  }
  return path;
}

// Makes the chain in `root` (an existing folder).
inline void make_linked_chain(const std::filesystem::path& root, const LinkedChainShape& shape) {
  int folder = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < shape.depth && folder >= 0; ++level) {
    ::mkdirat(folder, "c", 0755);
    const int below = ::openat(folder, "c", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(folder);
    folder = below;
  }
  if (folder < 0 || ::mkdirat(folder, "a", 0755) != 0) {
    throw std::runtime_error("cannot make the linked chain in " + root.string());
  }
  ::close(::openat(folder, "a/x", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
  std::string climbs;
  for (int climb = 0; climb < shape.climbs; ++climb) {
    climbs += "a/../";
  }
  char name[16];
  char next[16];
  for (int link = 0; link < shape.links; ++link) {
    std::snprintf(name, sizeof name, "l%02d", link);
    std::snprintf(next, sizeof next, "l%02d", link + 1);
    ::symlinkat((climbs + (link + 1 == shape.links ? "a" : next)).c_str(), folder, name);
  }
  ::close(folder);
  const std::string first =
      "../" + root.filename().string() + "/" + linked_chain_bottom(shape.depth) + "/l00";
  for (int link = 0; link < shape.top_links; ++link) {
    std::filesystem::create_symlink(first, root / ("t" + std::to_string(link)));
  }
}

} // namespace test_support
