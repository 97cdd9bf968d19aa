#include "glob/glob_work.hpp"

#include <algorithm>
#include <array>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace trelm_chat_runner::tools {

namespace {

// What fs_call's price was fitted at: the cost of one call into the file system there.
constexpr double kFittedCallNs = 600;
// How much dearer than there the kernel's calls may be priced here.
constexpr double kMostScale = 20;

// The time of one call into the file system here, as the walk makes them: a folder opened,
// looked at, listed to its end and closed. The least of a few rounds: the others were disturbed.
double measured_call_ns() {
  constexpr int kRounds = 5;
  constexpr int kFolders = 16;
  std::array<char, 4096> buffer{};
  double least = std::numeric_limits<double>::infinity();
  for (int round = 0; round < kRounds; ++round) {
    std::size_t calls = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int folder = 0; folder < kFolders; ++folder) {
      const int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) {
        return kFittedCallNs;
      }
      struct stat info {};
      ::fstat(fd, &info);
      calls += 4; // the open, the look, the listing's last (empty) read and the close
      while (::getdents64(fd, buffer.data(), buffer.size()) > 0) {
        ++calls;
      }
      ::close(fd);
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    const double per_call = took.count() / static_cast<double>(calls);
    least = std::min(least, per_call);
  }
  return least;
}

} // namespace

GlobPrices machine_prices() {
  static const GlobPrices prices = [] {
    const double scale = std::clamp(measured_call_ns() / kFittedCallNs, 1.0, kMostScale);
    GlobPrices scaled;
    const auto scale_price = [scale](std::uint64_t& price) {
      price = static_cast<std::uint64_t>(static_cast<double>(price) * scale);
    };
    scale_price(scaled.fs_call);
    scale_price(scaled.listing);
    scale_price(scaled.open);
    return scaled;
  }();
  return prices;
}

} // namespace trelm_chat_runner::tools
