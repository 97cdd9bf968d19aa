#pragma once
// Temporary folder trees and a runtime for running tools in tests.

#include "base/unique_fd.hpp"
#include "trelm_chat_runner/tools/execute.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <test_support/files.hpp>
#include <unistd.h>

namespace tools_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempTree {
public:
  const fs::path& root() const { return folder_.path(); }
  fs::path operator/(const fs::path& relative) const { return root() / relative; }

  fs::path dir(const fs::path& relative) const {
    fs::create_directories(root() / relative);
    return root() / relative;
  }
  fs::path file(const fs::path& relative, std::string_view content = "x") const {
    test_support::write_file(root() / relative, content);
    return root() / relative;
  }
  fs::path link(const fs::path& relative, const fs::path& target) const {
    fs::create_directories((root() / relative).parent_path());
    fs::create_symlink(target, root() / relative);
    return root() / relative;
  }

private:
  test_support::TempFolder folder_{"trelm-tools"};
};

using test_support::mode_of;
using test_support::read_file;

// Folders of `name_bytes`-byte names ("aaa...", "bbb...", ...) nested `levels` deep below `root`,
// each made from the folder above it, as a path may be longer than the system takes whole: the
// deepest one, open, and its path below `root` (ending in "/").
struct DeepFolders {
  base::UniqueFd folder;
  std::string below;
};
inline DeepFolders make_deep_folders(const fs::path& root, int levels, std::size_t name_bytes) {
  DeepFolders deep{base::UniqueFd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), ""};
  for (int level = 0; level < levels; ++level) {
    const std::string name(name_bytes, static_cast<char>('a' + level % 26));
    ::mkdirat(deep.folder.get(), name.c_str(), 0755);
    deep.folder.reset(::openat(deep.folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    deep.below += name + "/";
  }
  return deep;
}

// A multi-threaded runtime and a blocking pool, like the runner thread's.
class Runtime {
public:
  explicit Runtime(std::size_t blocking_threads = 2) : pool_(blocking_threads) {
    for (int i = 0; i < 2; ++i) {
      threads_.emplace_back([this] { context_.run(); });
    }
  }
  ~Runtime() {
    guard_.reset();
    context_.stop();
    for (auto& thread : threads_) {
      thread.join();
    }
    pool_.join();
  }
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::io_context& context() { return context_; }
  boost::asio::any_io_executor blocking() { return pool_.get_executor(); }

  // Runs an awaitable to its end on the runtime and gives its result.
  template <class T> T run(boost::asio::awaitable<T> task) {
    return boost::asio::co_spawn(context_, std::move(task), boost::asio::use_future).get();
  }

  trelm_chat_runner::tools::ToolOutcome
  tool(const std::vector<fs::path>& workspaces, const std::string& name, nlohmann::json args,
       std::chrono::milliseconds shell_timeout = std::chrono::seconds(120),
       std::chrono::milliseconds grace = std::chrono::seconds(5)) {
    return tool({workspaces, shell_timeout, grace, false, blocking()}, name, std::move(args));
  }

  trelm_chat_runner::tools::ToolOutcome tool(trelm_chat_runner::tools::ToolRun run,
                                             const std::string& name, nlohmann::json args) {
    run.blocking = blocking();
    auto outcome = this->run(
        wrap(trelm_chat_runner::tools::execute_tool(std::move(run), name, std::move(args))));
    return std::move(outcome).value();
  }

private:
  // co_spawn needs a default-constructible result.
  static boost::asio::awaitable<std::optional<trelm_chat_runner::tools::ToolOutcome>>
  wrap(boost::asio::awaitable<trelm_chat_runner::tools::ToolOutcome> task) {
    co_return co_await std::move(task);
  }

  boost::asio::io_context context_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_{
      context_.get_executor()};
  boost::asio::thread_pool pool_;
  std::vector<std::thread> threads_;
};

// The error text of a failed outcome ("" when it succeeded, with a test failure).
inline std::string error_of(const trelm_chat_runner::tools::ToolOutcome& outcome) {
  EXPECT_FALSE(outcome.ok()) << (outcome.ok() ? outcome.value().dump() : "");
  return outcome.ok() ? std::string() : outcome.error();
}

inline nlohmann::json value_of(const trelm_chat_runner::tools::ToolOutcome& outcome) {
  EXPECT_TRUE(outcome.ok()) << (outcome.ok() ? "" : outcome.error());
  return outcome.ok() ? outcome.value() : nlohmann::json();
}

} // namespace tools_test
