#pragma once
// What a path resolution (path_resolution.hpp) asks of the file system, and what it reports of
// its cost. Both are interfaces: a test stands in for the system, and each caller counts the work
// against its own bound (the glob against its call's budget, the file tools against theirs,
// budget/file_tool_work.hpp).

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace trelm_chat_runner::tools {

// The system calls themselves; each answers as the system does (-1 and errno on failure).
class ResolutionFs {
public:
  ResolutionFs() = default;
  ResolutionFs(const ResolutionFs&) = delete;
  ResolutionFs& operator=(const ResolutionFs&) = delete;
  virtual ~ResolutionFs() = default;

  // openat(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC).
  virtual int open_folder(int dir, const char* name);
  // fstatat(dir, name, AT_SYMLINK_NOFOLLOW).
  virtual int stat_at(int dir, const char* name, struct stat& info);
  // readlinkat(dir, name, buffer, size).
  virtual ssize_t read_link(int dir, const char* name, char* buffer, std::size_t size);
  // The size of the open folder `fd` (fstat's st_size): what reading all its entries reads. 0 when
  // the system cannot say.
  virtual std::size_t folder_size(int fd);
  // Whether the open folder `fd` belongs to the process file system (fstatfs says "proc"), whose
  // links (a process's descriptors, its working folder, its root) say what the process holds
  // open rather than where a path leads.
  virtual bool is_process_files(int fd);
};

// Counts what a resolution does as it does it. component() and hold() say false once the caller's
// bound is passed; the resolution then stops and fails.
class ResolutionCounter {
public:
  ResolutionCounter() = default;
  ResolutionCounter(const ResolutionCounter&) = delete;
  ResolutionCounter& operator=(const ResolutionCounter&) = delete;
  virtual ~ResolutionCounter() = default;

  // One path component about to be resolved: looked up, recalled, or walked through to open a
  // folder again.
  virtual bool component() = 0;
  // One call into the file system about to be made.
  virtual void system_call() = 0;
  // A folder about to be read whole (to match a name against what it lists), `folder_bytes` long
  // as the system gives its size: the system reads all of it, however little it holds now.
  virtual bool listing(std::size_t folder_bytes) = 0;
  // One entry read from such a listing, its name `name_bytes` long.
  virtual bool entry(std::size_t name_bytes) = 0;
  // Entries a lookup in a map of names compared (keyed_hash.hpp): a component at a rate the
  // counter chooses, so a name that shares its bucket with many costs what comparing them does.
  virtual void probes(std::size_t count) = 0;
  // Bytes held from now on, and given back.
  virtual bool hold(std::size_t bytes) = 0;
  virtual void release(std::size_t bytes) = 0;
  // Why the resolution stopped, once component() or hold() said false.
  virtual std::string exceeded_text() const = 0;
};

} // namespace trelm_chat_runner::tools
