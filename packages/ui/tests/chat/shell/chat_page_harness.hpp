#pragma once
// The chat page mounted on the headless host as the program shows it: below a session, the
// account data, the store of messages that never went out and a router over the chat's paths.
// Today's date is injected for the sidebar's groups; the console links' paths, and paths that
// match no chat route, are recorded (the program opens them in the system browser), the latter
// before the router steps back. The server functions go to whatever base URL is set
// (the tests' and the bench's in-process stand-in). Shared by the chat page's tests and bench.

#include "api/records.hpp"
#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"
#include "ui/chat/realtime/bridge.hpp"
#include "ui/chat/shell/calendar.hpp"
#include "ui/console/account_data.hpp"
#include "ui/console/session.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace chat_harness {

using namespace std::chrono_literals;

// What a test reaches of the mounted tree.
struct Probe {
  ui::console::auth::Session session;
  framework::Navigator navigator;
  std::vector<std::string> opened; // paths handed to the "browser"
  ui::console::auth::ShellData shell_data;
};

struct ChatSetup {
  std::optional<std::string> token;                                    // none: signed out
  std::string path = "/";                                              // the router's first path
  ui::chat::shell::CalendarDay today = ui::chat::shell::local_today(); // the stand-in's days
  bool load_shell_data = true; // false: the test fills ShellData
  bool desktop = true;
  // Shorter waits for the open conversation's bridge; none: the program's.
  std::optional<ui::chat::realtime::BridgeWaits> waits;
};

// The chat page mounted as the routes show it.
class ChatPage {
public:
  explicit ChatPage(const ChatSetup& setup);

  framework::headless::TestApp& app() { return *app_; }
  Probe& probe() { return *probe_; }
  std::string path() const { return probe_->navigator.current_path(); }

  // Runs the UI loop until `done` holds (the stand-in answers from its own thread).
  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms);
  // Until the page has left its skeleton and its list is seeded.
  bool until_loaded();
  // Texts of the sidebar's rows, in document order.
  std::vector<std::string> row_titles();
  // Clicks the first element of class `cls`; false when there is none.
  bool click(std::string_view cls);
  void push(const std::string& path);

private:
  std::shared_ptr<Probe> probe_;
  std::unique_ptr<framework::headless::TestApp> app_;
};

// A conversation record with the given id and title (and the other fields plain).
api::ConversationView conversation(const std::string& id, const std::string& title,
                                   const std::string& updated_at = "2026-03-05T10:00:00Z");

} // namespace chat_harness
