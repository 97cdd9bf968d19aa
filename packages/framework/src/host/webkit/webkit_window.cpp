/*
 * Creates the single GTK window whose WebKit view shows the app page, and carries messages between
 * the page and the program. create builds a web context that serves the app scheme from the asset
 * folder with the page's CSP. It also builds a content manager whose trelm handler delivers page
 * messages to the receiver, and the view itself. The view's signals reach Impl's static handlers
 * with Impl as user data. Scripts sent before the page finishes loading wait in a queue. Impl's
 * destructor disconnects every handler before destroying the window.
 */
#include "framework/host/webkit/webkit_window.hpp"

#include "base/log.hpp"
#include "base/system_browser.hpp"
#include "framework/host/webkit/app_scheme.hpp"
#include "framework/host/webkit/context_menu_policy.hpp"
#include "framework/host/webkit/navigation_policy.hpp"
#include "framework/host/webkit/platform.hpp"
#include "gobject_ref.hpp"

#include <chrono>
#include <cstdlib>
#include <deque>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <utility>
#include <webkit2/webkit2.h>

namespace framework::host::webkit {
namespace {

constexpr std::string_view kLogTarget = "trelm_chat::host";
// The page posts through window.webkit.messageHandlers.trelm, and the detailed signal name
// connected in create must use the same name.
constexpr const char* kMessageHandler = "trelm";

// The page's own background (page.css), shown by the window and the web view before the page
// paints, so that the window never flashes GTK's light theme.
constexpr GdkRGBA kPageBackground{7.0 / 255, 17.0 / 255, 13.0 / 255, 1.0};
// Same colour as kPageBackground, applied to GTK's own window surface.
constexpr const char* kWindowCss = "window { background-color: #07110d; }";

// A page whose web process keeps ending is not loaded again more often than this.
constexpr int kMaxReloadsPerMinute = 3;

// NO_ACTION is taken as a separator. Every action not listed becomes Other, which the policy
// drops.
MenuEntry menu_entry_of(WebKitContextMenuAction action) {
  switch (action) {
  case WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION:
    return MenuEntry::Separator;
  case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    return MenuEntry::Cut;
  case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    return MenuEntry::Copy;
  case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    return MenuEntry::Paste;
  case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    return MenuEntry::PasteAsPlainText;
  case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    return MenuEntry::Delete;
  case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    return MenuEntry::SelectAll;
  case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    return MenuEntry::SpellingGuess;
  case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    return MenuEntry::NoGuessesFound;
  case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    return MenuEntry::IgnoreSpelling;
  case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    return MenuEntry::LearnSpelling;
  case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    return MenuEntry::InputMethods;
  case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    return MenuEntry::Unicode;
  case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    return MenuEntry::InsertEmoji;
  default:
    return MenuEntry::Other;
  }
}

// What the app scheme's handler needs; owned by the web context, which may outlive the window.
struct SchemeSource {
  // Root folder inside which every served file must resolve.
  std::filesystem::path assets;
  // Sent as a header on every successful answer.
  std::string content_security_policy;
};

// Runs for each app-scheme URI WebKit requests. A failure finishes the request with a not-found
// error. On success the file's bytes go into a GBytes, which is wrapped as a memory stream of
// known length. The GObjectRefs drop this function's references once finish_with_response holds
// the response.
void answer_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& source = *static_cast<const SchemeSource*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto asset = read_asset(uri != nullptr ? uri : "", source.assets);
  if (!asset) {
    base::log::warn(kLogTarget, "app asset not served", {{"error", asset.error()}});
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const auto length = static_cast<gint64>(asset->bytes.size());
  // g_bytes_new copies the data, so the bytes stay valid after asset goes out of scope.
  GObjectRef<GBytes, g_bytes_unref> bytes(g_bytes_new(asset->bytes.data(), asset->bytes.size()));
  GObjectRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectRef<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_content_type(response.get(), asset->mime_type.c_str());
  // The headers replace the response's own, so they repeat the content type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset->mime_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy",
                              source.content_security_policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers); // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Needs exactly width*height*4 bytes of RGBA, e.g. 1024 bytes for 16x16; any mismatch or
// non-positive size gives null. The pixbuf holds its own reference to the bytes, so the local one
// can be dropped.
GdkPixbuf* pixbuf_from(const WindowIcon& icon) {
  const auto expected =
      static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4;
  if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() != expected) {
    return nullptr;
  }
  GObjectRef<GBytes, g_bytes_unref> bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  return gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                   icon.height, icon.width * 4);
}

// Completion callback for run_script's evaluation. The returned value is not used; only a
// JavaScript error is logged.
void log_script_failure(GObject* view, GAsyncResult* result, gpointer /*unused*/) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr) {
    g_object_unref(value);
  }
  if (error != nullptr) {
    base::log::warn(kLogTarget, "script in the page failed", {{"error", error->message}});
    g_error_free(error);
  }
}

// Automation needs both the option and a non-empty WEBKIT_INSPECTOR_SERVER in the environment.
bool automation_requested(const HostOptions& options) {
  const char* inspector = std::getenv("WEBKIT_INSPECTOR_SERVER");
  return options.allow_automation && inspector != nullptr && *inspector != '\0';
}

} // namespace

// State shared by the window and every signal handler. Handlers receive a raw pointer to it, so it
// must stay at one address, which holding it in a unique_ptr ensures.
struct WebKitWindow::Impl {
  HostOptions options;
  GtkWidget* window = nullptr;   // owned by GTK's toplevel list until destroyed
  WebKitWebView* view = nullptr; // owned by the window
  GObjectRef<WebKitWebContext> context;
  GObjectRef<WebKitUserContentManager> content_manager;
  GObjectRef<WebKitAutomationSession> automation_session;
  bool app_page_let_in = false; // the one load of the app page has been allowed
  // Set when the app page fires load-finished; until then, scripts are queued.
  bool page_loaded = false;
  // Scripts in order of arrival, run once the page has loaded.
  std::deque<std::string> waiting_scripts;
  Host::Receiver receiver;
  std::function<void()> reload_handler;
  std::function<void()> close_handler;
  std::deque<std::chrono::steady_clock::time_point> reloads; // within the last minute

  // Disconnecting first stops the destroy signal from calling on_window_destroy, and with it the
  // close handler, while Impl is being torn down.
  ~Impl() {
    if (content_manager) {
      g_signal_handlers_disconnect_by_data(content_manager.get(), this);
    }
    if (context) {
      g_signal_handlers_disconnect_by_data(context.get(), this);
    }
    if (automation_session) {
      g_signal_handlers_disconnect_by_data(automation_session.get(), this);
    }
    if (window != nullptr) {
      g_signal_handlers_disconnect_by_data(window, this);
      g_signal_handlers_disconnect_by_data(view, this);
      gtk_widget_destroy(window);
    }
  }

  // Fire and forget: a failure is only logged, by log_script_failure.
  void run_script(const std::string& script) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, log_script_failure, nullptr);
  }

  // Before load-finished a script would run against a page that is not there yet, so it waits,
  // keeping its order.
  void queue_script(std::string script) {
    if (page_loaded) {
      run_script(script);
    } else {
      waiting_scripts.push_back(std::move(script));
    }
  }

  // Drains the queue in order; scripts queued after this run at once, because page_loaded is
  // already true.
  void page_finished_loading() {
    page_loaded = true;
    while (!waiting_scripts.empty()) {
      run_script(waiting_scripts.front());
      waiting_scripts.pop_front();
    }
  }

  // For responses, only ones of an unsupported MIME type are refused; returning FALSE gives the
  // rest WebKit's default handling. Navigations and new-window requests go to decide_navigation,
  // where a link counts only if it was clicked with a user gesture. Returning TRUE tells WebKit
  // the decision was made here.
  static gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      // A response the view cannot show would become a download.
      if (webkit_response_policy_decision_is_mime_type_supported(
              WEBKIT_RESPONSE_POLICY_DECISION(decision)) == FALSE) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    NavigationRequest request{uri != nullptr ? uri : "",
                              webkit_navigation_action_get_navigation_type(action) ==
                                      WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                                  webkit_navigation_action_is_user_gesture(action),
                              type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                              impl->app_page_let_in};
    switch (decide_navigation(request)) {
    case NavigationDecision::Load:
      // Set here so that any later navigation, including to the app page, is ignored until a
      // reload resets it.
      impl->app_page_let_in = true;
      webkit_policy_decision_use(decision);
      break;
    case NavigationDecision::OpenExternally:
      if (!base::open_in_system_browser(request.uri)) {
        base::log::warn(kLogTarget, "system browser could not be started");
      }
      webkit_policy_decision_ignore(decision);
      break;
    case NavigationDecision::Ignore:
      webkit_policy_decision_ignore(decision);
      break;
    }
    return TRUE;
  }

  static GtkWidget* on_create(WebKitWebView* /*view*/, WebKitNavigationAction* /*action*/,
                              gpointer /*self*/) {
    return nullptr; // no second window, ever
  }

  // Only a finished load of the app page releases the queued scripts; loads of anything else leave
  // them waiting.
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    const char* uri = webkit_web_view_get_uri(view);
    if (event == WEBKIT_LOAD_FINISHED && uri != nullptr && is_app_page(uri)) {
      static_cast<Impl*>(self)->page_finished_loading();
    }
  }

  // Logs the failure and returns FALSE so that other handlers and WebKit's default handling still
  // run.
  static gboolean on_load_failed(WebKitWebView* /*view*/, WebKitLoadEvent /*event*/,
                                 const char* uri, GError* error, gpointer /*self*/) {
    base::log::error(kLogTarget, "app page failed to load",
                     {{"url", uri != nullptr ? uri : ""}, {"error", error->message}});
    return FALSE;
  }

  // The page's state lives in the program, so a page whose web process ended is loaded again and
  // given the whole tree: the member sees what was there before.
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    base::log::error(kLogTarget, "web view process ended", {{"reason", static_cast<int>(reason)}});
    // Once the window is gone, or after the reload limit is reached, the view is left as it is.
    if (impl->window == nullptr || !impl->may_reload())
      return;
    // The fresh page starts as not loaded, with stale scripts dropped and one app-page load
    // allowed again. This happens before the reload handler runs, so any scripts it sends wait for
    // the new page.
    impl->page_loaded = false;
    impl->waiting_scripts.clear();
    impl->app_page_let_in = false;
    if (impl->reload_handler)
      impl->reload_handler();
    webkit_web_view_load_uri(view, std::string(kAppPageUri).c_str());
  }

  // A sliding window: entries older than a minute drop off, and a fourth reload within one minute
  // is refused. For example, ends at 0 s, 20 s and 40 s allow reloads, one at 50 s does not, and
  // one at 61 s does, since the first has aged out. Refused reloads are not recorded.
  bool may_reload() {
    const auto now = std::chrono::steady_clock::now();
    while (!reloads.empty() && now - reloads.front() > std::chrono::minutes(1))
      reloads.pop_front();
    if (reloads.size() >= kMaxReloadsPerMinute) {
      base::log::error(kLogTarget, "web view process keeps ending; the page is not loaded again");
      return false;
    }
    reloads.push_back(now);
    return true;
  }

  // Only text editing in fields (and copying a selection) is offered; see context_menu_policy.
  static gboolean on_context_menu(WebKitWebView* /*view*/, WebKitContextMenu* menu,
                                  GdkEvent* /*event*/, WebKitHitTestResult* hit,
                                  gpointer /*self*/) {
    // The editable and selection flags at the click point decide, through kept_menu_positions,
    // which of WebKit's own items stay.
    const MenuContext context{webkit_hit_test_result_context_is_editable(hit) != FALSE,
                              webkit_hit_test_result_context_is_selection(hit) != FALSE};
    std::vector<WebKitContextMenuItem*> items;
    std::vector<MenuEntry> entries;
    for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
      auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
      items.push_back(entry);
      entries.push_back(menu_entry_of(webkit_context_menu_item_get_stock_action(entry)));
    }
    const std::vector<std::size_t> kept = kept_menu_positions(entries, context);
    std::string offered;
    std::vector<WebKitContextMenuItem*> keep;
    for (std::size_t position : kept) {
      // Each kept item gets an extra reference first, because remove_all releases the menu's hold
      // on every item. Once the item is appended back, the extra reference is released.
      keep.push_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(items[position])));
      if (entries[position] != MenuEntry::Separator)
        offered += std::string(offered.empty() ? "" : ",") +
                   std::string(menu_entry_name(entries[position]));
    }
    webkit_context_menu_remove_all(menu);
    for (WebKitContextMenuItem* item : keep) {
      webkit_context_menu_append(menu, item);
      g_object_unref(item);
    }
    base::log::info(kLogTarget, "context menu",
                    {{"offered", offered.empty() ? "none" : offered},
                     {"removed", entries.size() - kept.size()}});
    return keep.empty() ? TRUE : FALSE; // TRUE: no menu at all
  }

  // Nothing is ever downloaded: the page has no reason to, and a download would write into the
  // member's folders past the page's policies.
  static void on_download_started(WebKitWebContext* /*context*/, WebKitDownload* download,
                                  gpointer /*self*/) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    base::log::warn(kLogTarget, "download refused", {{"url", uri != nullptr ? uri : ""}});
    webkit_download_cancel(download);
  }

  // A request from the page to close its view destroys the whole window, which in turn runs
  // on_window_destroy.
  static void on_view_close(WebKitWebView* /*view*/, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    if (impl->window != nullptr) {
      gtk_widget_destroy(impl->window);
    }
  }

  // The pointers are cleared first so that nothing touches the destroyed widgets. The close
  // handler is moved out before it runs, so it runs at most once even if destroy arrives again.
  static void on_window_destroy(GtkWidget* /*window*/, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    impl->window = nullptr;
    impl->view = nullptr;
    if (impl->close_handler) {
      auto handler = std::move(impl->close_handler);
      handler();
    }
  }

  // Accepts only string messages from the app page, and only while a receiver is set. The
  // JavaScript string is copied into a std::string and GLib's copy is freed before the receiver
  // runs.
  static void on_script_message(WebKitUserContentManager* /*manager*/,
                                WebKitJavascriptResult* result, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    // The view is null once the window has been destroyed, so messages arriving late are dropped
    // here.
    const char* uri = impl->view != nullptr ? webkit_web_view_get_uri(impl->view) : nullptr;
    if (uri == nullptr || !is_app_page(uri)) {
      base::log::warn(kLogTarget, "message from outside the app page dropped");
      return;
    }
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) {
      base::log::warn(kLogTarget, "message from the page that is not text dropped");
      return;
    }
    if (!impl->receiver) {
      return;
    }
    char* text = jsc_value_to_string(value);
    std::string message(text != nullptr ? text : "");
    g_free(text);
    impl->receiver(message);
  }

  // Automation drives the existing view rather than a new one.
  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession* /*session*/,
                                                      gpointer self) {
    return static_cast<Impl*>(self)->view;
  }

  // Each new session replaces the one held. The old session's handler is disconnected first, so
  // create-web-view is handled only for the current session.
  static void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                                    gpointer self) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "trelm-chat");
    webkit_application_info_set_version(info, 0, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    auto* impl = static_cast<Impl*>(self);
    if (impl->automation_session) {
      g_signal_handlers_disconnect_by_data(impl->automation_session.get(), impl);
    }
    impl->automation_session.reset(WEBKIT_AUTOMATION_SESSION(g_object_ref(session)));
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), self);
  }
};

namespace {

// The web context keeps its data in a folder named after the program file under the data home,
// with a cache subfolder, or in memory when no folder is known. It treats the app scheme as secure
// and serves it through answer_scheme_request. The SchemeSource is deleted by the destroy callback
// when the context lets go of the handler.
GObjectRef<WebKitWebContext> make_context(const std::filesystem::path& assets,
                                          const std::string& policy) {
  const auto program = platform::program_file();
  const auto profile =
      platform::web_view_profile_folder(platform::user_folders_from_environment(),
                                        program ? program->filename().string() : std::string());
  GObjectRef<WebKitWebsiteDataManager> data;
  if (profile) {
    const std::string data_dir = profile->string();
    const std::string cache_dir = (*profile / "cache").string();
    data.reset(webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                               "base-cache-directory", cache_dir.c_str(), nullptr));
  } else {
    base::log::warn(kLogTarget, "no data folder for the web view profile; it is kept in memory");
    data.reset(webkit_website_data_manager_new_ephemeral());
  }
  GObjectRef<WebKitWebContext> context(
      webkit_web_context_new_with_website_data_manager(data.get()));
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context.get()), std::string(kAppScheme).c_str());
  webkit_web_context_register_uri_scheme(
      context.get(), std::string(kAppScheme).c_str(), answer_scheme_request,
      new SchemeSource{assets, policy},
      [](gpointer data) { delete static_cast<SchemeSource*>(data); });
  return context;
}

// Minimum-size hints are set only when one of the minimums is positive; zero in both leaves GTK's
// default.
void apply_window_settings(GtkWindow* window, const WindowSettings& settings) {
  gtk_window_set_title(window, settings.title.c_str());
  gtk_window_set_default_size(window, settings.width, settings.height);
  if (settings.min_width > 0 || settings.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = settings.min_width;
    geometry.min_height = settings.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (settings.icon) {
    // An icon that cannot be made leaves the window without one, silently.
    if (GdkPixbuf* pixbuf = pixbuf_from(*settings.icon)) {
      gtk_window_set_icon(window, pixbuf);
      g_object_unref(pixbuf);
    }
  }
}

void paint_dark_before_the_page(GtkWidget* window) {
  // The page is dark only: GTK's own surfaces (the text fields' context menu) follow it.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  // The style context keeps the provider, so the local reference can be dropped.
  GObjectRef<GtkCssProvider> css(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), kWindowCss, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

} // namespace

// Fails before any GTK object exists when index.html is missing beside the program. The context
// and content manager are made first because the view takes them at construction. Every signal is
// connected before the first load, so that load's navigation passes through on_decide_policy.
base::Result<std::unique_ptr<WebKitWindow>> WebKitWindow::create(HostOptions options) {
  const auto assets = platform::asset_folder();
  if (!assets || !std::filesystem::is_regular_file(*assets / "index.html")) {
    return base::Err{std::string("the app page was not found beside the program")};
  }
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  // Read once, so that the context setting, the view property and the signal connection all agree.
  const bool automation = automation_requested(impl->options);

  impl->context =
      make_context(*assets, content_security_policy(impl->options.trusted_script_sha256));
  g_signal_connect(impl->context.get(), "download-started", G_CALLBACK(Impl::on_download_started),
                   impl.get());
  if (automation) {
    webkit_web_context_set_automation_allowed(impl->context.get(), TRUE);
    g_signal_connect(impl->context.get(), "automation-started",
                     G_CALLBACK(Impl::on_automation_started), impl.get());
  }

  impl->content_manager.reset(webkit_user_content_manager_new());
  // The detail after :: must equal kMessageHandler; otherwise messages from the page reach no
  // handler.
  g_signal_connect(impl->content_manager.get(), "script-message-received::trelm",
                   G_CALLBACK(Impl::on_script_message), impl.get());
  webkit_user_content_manager_register_script_message_handler(impl->content_manager.get(),
                                                              kMessageHandler);
  // Empty sheet text means no user sheet. A sheet that is given is injected into the top frame at
  // user level.
  if (!impl->options.user_style_sheet.empty()) {
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
        impl->options.user_style_sheet.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(impl->content_manager.get(), sheet);
    webkit_user_style_sheet_unref(sheet);
  }

  // Built with g_object_new because the context, content manager and automation flag are set when
  // the view is constructed.
  impl->view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", impl->context.get(), "user-content-manager",
                   impl->content_manager.get(), "is-controlled-by-automation",
                   automation ? TRUE : FALSE, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(impl->view);
  // Scripts may not open windows by themselves, and the developer tools are off.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Painted without compositing: measured under Xvfb (software rendering), the sign-in form is on
  // screen 1.5-1.7 s after start instead of 3.5-4.6 s, and streamed text reaches the page 10-20
  // times faster. The page is flat HTML and CSS: it gains nothing from compositing.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_web_view_set_background_color(impl->view, &kPageBackground);

  g_signal_connect(impl->view, "decide-policy", G_CALLBACK(Impl::on_decide_policy), impl.get());
  g_signal_connect(impl->view, "create", G_CALLBACK(Impl::on_create), impl.get());
  g_signal_connect(impl->view, "load-changed", G_CALLBACK(Impl::on_load_changed), impl.get());
  g_signal_connect(impl->view, "load-failed", G_CALLBACK(Impl::on_load_failed), impl.get());
  g_signal_connect(impl->view, "web-process-terminated",
                   G_CALLBACK(Impl::on_web_process_terminated), impl.get());
  g_signal_connect(impl->view, "close", G_CALLBACK(Impl::on_view_close), impl.get());
  g_signal_connect(impl->view, "context-menu", G_CALLBACK(Impl::on_context_menu), impl.get());

  // The window adds the view as its only child and owns it from then on. The window is shown only
  // later, by show().
  impl->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  apply_window_settings(GTK_WINDOW(impl->window), impl->options.window);
  paint_dark_before_the_page(impl->window);
  gtk_container_add(GTK_CONTAINER(impl->window), GTK_WIDGET(impl->view));
  g_signal_connect(impl->window, "destroy", G_CALLBACK(Impl::on_window_destroy), impl.get());

  // The load starts before show(), so the first navigation is decided while the window is still
  // hidden.
  webkit_web_view_load_uri(impl->view, std::string(kAppPageUri).c_str());
  return std::unique_ptr<WebKitWindow>(new WebKitWindow(std::move(impl)));
}

WebKitWindow::WebKitWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WebKitWindow::~WebKitWindow() = default;

// Does nothing once the window has been destroyed.
void WebKitWindow::show() {
  if (impl_->window != nullptr) {
    gtk_widget_show_all(impl_->window);
  }
}

// Each message becomes a window.trelmReceive call, queued like any other script.
void WebKitWindow::send_to_page(std::string message) {
  evaluate_script(edit_batch_script(message));
}

// Dropped once the view is gone; otherwise run now or queued, depending on whether the page has
// loaded.
void WebKitWindow::evaluate_script(std::string script) {
  if (impl_->view != nullptr) {
    impl_->queue_script(std::move(script));
  }
}

// May be set at any time; messages that arrive with no receiver set are dropped.
void WebKitWindow::set_receiver(Receiver receiver) {
  impl_->receiver = std::move(receiver);
}

// Called on each reload after a web process ends, after the script queue has been cleared.
void WebKitWindow::set_reload_handler(std::function<void()> handler) {
  impl_->reload_handler = std::move(handler);
}

// Called at most once, when the window is destroyed.
void WebKitWindow::set_close_handler(std::function<void()> handler) {
  impl_->close_handler = std::move(handler);
}

// The message is encoded as a JSON string literal, which is also valid JavaScript. Invalid UTF-8
// is replaced rather than thrown on, and non-ASCII is kept as it is. For example, a"b becomes
// window.trelmReceive("a\"b").
std::string edit_batch_script(const std::string& message) {
  const std::string literal =
      nlohmann::json(message).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "window.trelmReceive(" + literal + ")";
}

} // namespace framework::host::webkit
