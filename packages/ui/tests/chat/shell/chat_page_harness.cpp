/*
 * Mounts the chat page on a headless test host beneath a Root that seeds a session, three unloaded
 * account signals, the unsent-message store, optional bridge waits, a fixed today and a recording
 * system browser, then hands paths to a router that parses them into chat routes. Root writes the
 * session and ShellData into the shared Probe, and Layout writes the navigator there, so
 * ChatPage's helpers and the tests can act on the tree from outside. A path that parses to
 * NotFound renders Elsewhere, which records it and steps back. ChatPage wraps the TestApp with
 * wait, click, row and push helpers.
 */
#include "chat_page_harness.hpp"

#include "api/server_functions.hpp"
#include "ui/chat/conversation/unsent_messages.hpp"
#include "ui/chat/shell.hpp"
#include "ui/console/web_console.hpp"
#include "ui/routes.hpp"

namespace chat_harness {
namespace {

using framework::Node;
namespace auth = ui::console::auth;

// The program's routes, with the path they were read from.
struct TestRoute {
  ui::Route route;
  std::string path;
  bool operator==(const TestRoute&) const = default;
};

// A failed parse passes the parser's own error to the router. A good parse keeps the raw path
// beside the route so Elsewhere can record the exact text it was given.
base::Result<TestRoute, ui::RouteParseError> parse_test_route(std::string_view path) {
  auto parsed = ui::parse_route(path);
  if (!parsed) {
    return base::Err{parsed.error()};
  }
  return TestRoute{*std::move(parsed), std::string(path)};
}

// Context read by every route: the probe to record into and whether ChatShell renders in desktop
// mode.
struct Setup {
  std::shared_ptr<Probe> probe;
  bool desktop = true;
};

// A path that is no chat route: recorded, then the window goes back, as the program does.
struct Elsewhere {
  std::string path;
  bool operator==(const Elsewhere&) const = default;
  Node render() const {
    // Recording and navigating happen in an effect after render, not during it. The lambda holds
    // its own copy of the path.
    framework::use_effect([path = path] {
      const auto setup = framework::use_context<Setup>();
      setup.probe->opened.push_back(path);
      framework::use_navigator().go_back();
    });
    return Node();
  }
};

struct Layout {
  bool operator==(const Layout&) const = default;
  Node render() const {
    auto setup = framework::use_context<Setup>();
    // The navigator can only be reached from inside the tree; copying it into the probe lets
    // ChatPage::path and push use it from outside.
    framework::use_hook([&] {
      setup.probe->navigator = framework::use_navigator();
      return 0;
    });
    return framework::Outlet<TestRoute>{};
  }
};

// Level 0 is the outermost route level and renders Layout, whose Outlet renders the deeper levels.
// Conversations are keyed by their id, so moving from one id to another mounts a fresh ChatShell
// instead of reusing the old one's state. Every other chat route shares the "chat-index" key.
Node render_route(const TestRoute& route, int level) {
  if (level == 0) {
    return Layout{};
  }
  using ui::Route;
  const bool desktop = framework::use_context<Setup>().desktop;
  if (const auto* conversation = std::get_if<Route::ChatConversation>(&route.route.value)) {
    return framework::keyed(conversation->id,
                            ui::chat::shell::ChatShell{.id = conversation->id, .desktop = desktop});
  }
  if (std::holds_alternative<Route::NotFound>(route.route.value)) {
    return Elsewhere{route.path};
  }
  return framework::keyed("chat-index",
                          ui::chat::shell::ChatShell{.id = std::nullopt, .desktop = desktop});
}

struct Root {
  ChatSetup options;
  std::shared_ptr<Probe> probe;
  Node render() const {
    auto session = auth::use_session_provider();
    // All three load signals start as nullopt, meaning not yet loaded.
    auto shell_data = framework::use_hook([] {
      return auth::ShellData{
          auth::LoadSignal<api::AccountView>::create(std::nullopt),
          auth::LoadSignal<std::vector<api::OrgView>>::create(std::nullopt),
          auth::LoadSignal<api::BillingView>::create(std::nullopt),
      };
    });
    // This runs during Root's render, before the contexts are provided and the router mounts, so
    // the shell first renders with the token already stored.
    framework::use_hook([&] {
      if (options.token) {
        auth::store_session_token(session, *options.token);
      }
      probe->session = session;
      probe->shell_data = shell_data;
      return 0;
    });
    framework::provide_context(shell_data);
    framework::provide_context(Setup{probe, options.desktop});
    ui::chat::conversation::use_unsent_messages_provider();
    if (options.waits) {
      framework::provide_context(*options.waits);
    }
    // The console links hand their paths to the system browser: recorded as paths.
    framework::provide_context(
        ui::console::SystemBrowser{.open = [probe = probe](const std::string& url) {
          const std::string origin = api::process_client()->base_url();
          probe->opened.push_back(url.starts_with(origin) ? url.substr(origin.size()) : url);
          return true;
        }});
    framework::provide_context(
        ui::chat::shell::TodaySource{[today = options.today] { return today; }});
    // With load off, the signals stay nullopt until a test sets them through probe().shell_data.
    framework::use_effect([shell_data, session, load = options.load_shell_data] {
      if (load) {
        auth::load_shell_data(shell_data, session);
      }
    });
    return framework::Router<parse_test_route>{.initial = options.path};
  }
};

} // namespace

// Root receives the same shared Probe, so whatever the tree records is visible through probe().
ChatPage::ChatPage(const ChatSetup& setup) : probe_(std::make_shared<Probe>()) {
  app_ = std::make_unique<framework::headless::TestApp>(Root{setup, probe_});
}

bool ChatPage::until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return app_->run_until(done, limit);
}

// Loaded means the grid has replaced the skeleton and the list shows either a row or its empty
// text.
bool ChatPage::until_loaded() {
  return until([&] {
    return app_->find_by_class("chat-grid").has_value() &&
           (app_->find_by_class("chat-conv").has_value() ||
            app_->find_by_class("chat-list-empty").has_value());
  });
}

std::vector<std::string> ChatPage::row_titles() {
  std::vector<std::string> titles;
  for (const auto& row : app_->find_all_by_class("chat-conv-t")) {
    titles.push_back(row.text());
  }
  return titles;
}

bool ChatPage::click(std::string_view cls) {
  auto target = app_->find_by_class(cls);
  if (target) {
    app_->click(*target);
  }
  return target.has_value();
}

void ChatPage::push(const std::string& path) {
  // Relies on Layout having rendered, since that is where probe_->navigator is set.
  app_->act([&] { probe_->navigator.push(path); });
}

// The model is the one the create test expects as the default. The other fields are plain values
// for an idle, writable org conversation.
api::ConversationView conversation(const std::string& id, const std::string& title,
                                   const std::string& updated_at) {
  api::ConversationView view;
  view.id = id;
  view.title = title;
  view.model = "mistral/mistral-small-latest";
  view.status = "idle";
  view.visibility = "org";
  view.writable = true;
  view.updated_at = updated_at;
  return view;
}

} // namespace chat_harness
