/*
 * Reads and writes the runner's token as a private file; a read yields none for a file that cannot
 * be read, is not valid UTF-8, or holds nothing but what trim removes.
 */
#include "trelm_chat_runner/runner_token.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "private_files.hpp"

namespace trelm_chat_runner {

std::optional<std::string> read_runner_token(const std::filesystem::path& path) {
  auto content = files::read_private_file(path);
  if (!content || !base::utf8::is_valid(*content)) {
    return std::nullopt;
  }
  std::string_view token = base::text::trim(*content);
  if (token.empty()) {
    return std::nullopt;
  }
  return std::string(token);
}

base::Result<void> write_runner_token(const std::filesystem::path& path, std::string_view token) {
  // A bare file name has no parent, so it is written where the path points and no folder is made.
  if (auto parent = path.parent_path(); !parent.empty()) {
    if (auto created = files::create_private_folders(parent); !created) {
      return created;
    }
  }
  return files::write_private_file(path, token);
}

} // namespace trelm_chat_runner
