#pragma once
// Files for tests and benchmarks: a fresh temporary folder removed with everything in it,
// whole-file reads and writes, and permission bits. Header-only and free of GoogleTest, so
// benchmarks can use it too.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace test_support {

// A fresh folder under the system's temporary folder (its canonical path), removed afterwards.
class TempFolder {
public:
  explicit TempFolder(std::string_view prefix = "trelm-test") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    path_ = std::filesystem::canonical(pattern);
  }
  ~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    // A tree deeper than a path the system takes whole: rm copes with it.
    if (error || std::filesystem::exists(path_, error)) {
      const std::string command = "rm -rf -- '" + path_.string() + "'";
      [[maybe_unused]] const int status = std::system(command.c_str());
    }
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

// The whole file; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the whole file, making its parent folders first.
inline void write_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// The permission bits of a file or folder.
inline unsigned mode_of(const std::filesystem::path& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 07777U;
}

} // namespace test_support
