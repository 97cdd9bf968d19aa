#include "base/spawn.hpp"

#include "base/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

extern char** environ;

namespace base {
namespace {

// Descriptors of the child beyond this are refused: each one below the highest mapped costs an
// action of its own.
constexpr int kHighestMappable = 1023;

// posix_spawn's file actions and attributes, destroyed in any case.
class SpawnSetup {
public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
};

// Keeps the first error of a sequence of calls that each return an error number (0: none).
class FirstError {
public:
  void operator()(int error) {
    if (error_ == 0) {
      error_ = error;
    }
  }
  int get() const { return error_; }

private:
  int error_ = 0;
};

bool holds_nul(const std::vector<std::string>& texts) {
  return std::any_of(texts.begin(), texts.end(),
                     [](const std::string& text) { return text.find('\0') != std::string::npos; });
}

bool is_valid(const SpawnRequest& request) {
  if (request.argv.empty() || holds_nul(request.argv) ||
      (request.environment && holds_nul(*request.environment))) {
    return false;
  }
  for (std::size_t i = 0; i < request.descriptors.size(); ++i) {
    const FdMapping& mapping = request.descriptors[i];
    if (mapping.ours < 0 || mapping.theirs < 0 || mapping.theirs > kHighestMappable) {
      return false;
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (request.descriptors[j].theirs == mapping.theirs) {
        return false; // one descriptor of the child, two of ours
      }
    }
  }
  return true;
}

// The file actions: the mapped descriptors, /dev/null as standard input unless it is mapped, the
// working folder, and every other descriptor from above the highest mapped one closed.
int add_file_actions(const SpawnRequest& request, posix_spawn_file_actions_t* actions,
                     std::vector<UniqueFd>& copies) {
  int highest = 2;
  bool input_mapped = false;
  for (const FdMapping& mapping : request.descriptors) {
    highest = std::max(highest, mapping.theirs);
    input_mapped = input_mapped || mapping.theirs == 0;
  }
  FirstError error;
  for (const FdMapping& mapping : request.descriptors) {
    // A descriptor of ours in the child's range could be overwritten by another mapping before it
    // is copied (ours 1 as their 2, ours 2 as their 1): it is copied above the range first.
    int source = mapping.ours;
    if (source <= highest) {
      copies.emplace_back(::fcntl(source, F_DUPFD_CLOEXEC, highest + 1));
      if (!copies.back().valid()) {
        return errno;
      }
      source = copies.back().get();
    }
    error(::posix_spawn_file_actions_adddup2(actions, source, mapping.theirs));
  }
  if (!input_mapped) {
    error(::posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0));
  }
  if (request.working_folder) {
    error(::posix_spawn_file_actions_addchdir_np(actions, request.working_folder->c_str()));
  }
  // Below the highest mapped descriptor, those that were not mapped (one that is not open is no
  // fault); above it, all.
  for (int fd = 3; fd < highest; ++fd) {
    if (std::none_of(request.descriptors.begin(), request.descriptors.end(),
                     [fd](const FdMapping& mapping) { return mapping.theirs == fd; })) {
      error(::posix_spawn_file_actions_addclose(actions, fd));
    }
  }
  error(::posix_spawn_file_actions_addclosefrom_np(actions, highest + 1));
  return error.get();
}

// The signal state of a fresh process rather than ours, and the process group.
int set_attributes(const SpawnRequest& request, posix_spawnattr_t* attributes) {
  sigset_t no_signals;
  sigset_t all_signals;
  sigemptyset(&no_signals);
  sigfillset(&all_signals);
  const int flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                    (request.own_process_group ? POSIX_SPAWN_SETPGROUP : 0);
  FirstError error;
  error(::posix_spawnattr_setflags(attributes, static_cast<short>(flags)));
  error(::posix_spawnattr_setsigmask(attributes, &no_signals));
  error(::posix_spawnattr_setsigdefault(attributes, &all_signals));
  if (request.own_process_group) {
    error(::posix_spawnattr_setpgroup(attributes, 0));
  }
  return error.get();
}

// The strings as the NULL-ended array of pointers exec takes; the strings must outlive it.
std::vector<char*> pointers_to(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (const std::string& text : texts) {
    pointers.push_back(const_cast<char*>(text.c_str()));
  }
  pointers.push_back(nullptr);
  return pointers;
}

std::error_code system_error(int error) {
  return {error, std::system_category()};
}

} // namespace

Result<pid_t, std::error_code> spawn(const SpawnRequest& request) {
  if (!is_valid(request)) {
    return Err{system_error(EINVAL)};
  }
  SpawnSetup setup;
  std::vector<UniqueFd> copies; // closed here once the child has its own
  if (const int error = add_file_actions(request, setup.actions(), copies); error != 0) {
    return Err{system_error(error)};
  }
  if (const int error = set_attributes(request, setup.attributes()); error != 0) {
    return Err{system_error(error)};
  }
  std::vector<char*> argv = pointers_to(request.argv);
  std::vector<char*> envp;
  if (request.environment) {
    envp = pointers_to(*request.environment);
  }
  pid_t pid = -1;
  // posix_spawnp takes a program path as it is and looks a bare name up in PATH.
  const int error = ::posix_spawnp(&pid, argv.front(), setup.actions(), setup.attributes(),
                                   argv.data(), request.environment ? envp.data() : environ);
  if (error != 0) {
    return Err{system_error(error)};
  }
  return pid;
}

} // namespace base
