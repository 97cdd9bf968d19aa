#include "budget/file_tool_work.hpp"

#include "glob/glob_work.hpp"

namespace trelm_chat_runner::tools {
namespace {

// What the backstop is told each count costs, in units of about a nanosecond: it reads its clock
// by them (paths/known_places.hpp and paths/candidate_path.hpp say what is counted).
constexpr std::uint64_t kComponentUnits = 1000;
constexpr std::uint64_t kSystemCallUnits = 600;
constexpr std::uint64_t kListingUnits = 3000;
constexpr std::uint64_t kEntryUnits = 200;
// A listing reads the whole folder, however little it holds now: a KiB priced as the glob
// prices it.
constexpr std::uint64_t kFolderKiBUnits = GlobPrices{}.scanned;
constexpr std::size_t kKiB = 1024;
constexpr std::uint64_t kNameByteUnits = 5;
constexpr std::uint64_t kProbeUnits = 15;

} // namespace

FileToolWork::FileToolWork(MemoryShare* share, AllocationAccount* allocations, std::stop_token stop,
                           Backstop backstop)
    : backstop_(std::move(backstop)),
      memory_(share, allocations, std::move(stop), DrawnMemory::Allowance::Everything) {}

bool FileToolWork::count(std::uint64_t units, bool system_call) {
  backstop_.count(units, system_call);
  memory_.cover_allocations();
  return !exceeded();
}

bool FileToolWork::component() {
  ++components_;
  return count(kComponentUnits);
}

void FileToolWork::system_call() {
  count(kSystemCallUnits, true);
}

void FileToolWork::probes(std::size_t count) {
  probes_ += count;
  this->count(kProbeUnits * count);
}

bool FileToolWork::listing(std::size_t folder_bytes) {
  return count(kListingUnits + (folder_bytes + kKiB - 1) / kKiB * kFolderKiBUnits, true);
}

bool FileToolWork::entry(std::size_t name_bytes) {
  return count(kEntryUnits + kNameByteUnits * name_bytes);
}

bool FileToolWork::hold(std::size_t bytes) {
  memory_.hold(bytes);
  return !exceeded();
}

void FileToolWork::release(std::size_t bytes) {
  memory_.release(bytes);
}

bool FileToolWork::exceeded() const {
  return counted() > kMaxPathComponents || memory_.peak() > kMaxPathResolutionBytes ||
         backstop_.out_of_time() || memory_.out_of_room();
}

std::string FileToolWork::reason() const {
  if (backstop_.out_of_time()) {
    return backstop_.exceeded_text();
  }
  if (counted() > kMaxPathComponents) {
    return "more than " + std::to_string(kMaxPathComponents) + " path components";
  }
  if (memory_.out_of_room() && memory_.peak() <= kMaxPathResolutionBytes) {
    return memory_.exceeded_text();
  }
  return "more than " + std::to_string(kMaxPathResolutionBytes) + " bytes held";
}

std::string FileToolWork::exceeded_text() const {
  return "path resolution stopped: " + reason();
}

} // namespace trelm_chat_runner::tools
