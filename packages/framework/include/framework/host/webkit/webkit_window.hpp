#pragma once
// The desktop window: a GTK 3 window holding a WebKitGTK web view that shows the app page.
// Create, use and destroy only on the main thread, after GTK is initialised.
//
// Page -> host: window.webkit.messageHandlers.trelm.postMessage(text), accepted only while the
// web view shows the app page. Host -> page: window.trelmReceive(<message as a JSON string>) for
// each edit batch, and scripts evaluated as they are, all on one ordered path that waits until
// the app page has loaded.

#include "base/result.hpp"
#include "framework/host/host.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace framework::host::webkit {

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba; // width x height pixels, 4 bytes each, rows from the top

  bool operator==(const WindowIcon&) const = default;
};

// Sizes are logical pixels; GTK scales them by the display's scale factor.
struct WindowSettings {
  std::string title = "Trelm Chat";
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  std::optional<WindowIcon> icon;

  bool operator==(const WindowSettings&) const = default;
};

struct HostOptions {
  WindowSettings window;
  // The base64 SHA-256 digests of the inline scripts the page may run (script_sha256 of their
  // text): they go into the Content-Security-Policy.
  std::vector<std::string> trusted_script_sha256;
  // Lets WebKitWebDriver drive the window when it started this process (it sets
  // WEBKIT_INSPECTOR_SERVER). Only the automation build sets it.
  bool allow_automation = false;
  // A style sheet of the user's level given to every page before it paints (empty: none); the
  // page's own sheets may read what it sets, such as the font families found on this system.
  std::string user_style_sheet;

  bool operator==(const HostOptions&) const = default;
};

class WebKitWindow final : public Host {
public:
  // Builds the window and its web view and starts loading the app page from the asset folder
  // beside the program. Fails when that folder cannot be found.
  static base::Result<std::unique_ptr<WebKitWindow>> create(HostOptions options);
  ~WebKitWindow() override;
  WebKitWindow(const WebKitWindow&) = delete;
  WebKitWindow& operator=(const WebKitWindow&) = delete;

  void show();

  // Host: edit batches and scripts queue until the app page has loaded, then run in order;
  // the receiver gets each message the app page posts.
  void send_to_page(std::string message) override;
  void evaluate_script(std::string script) override;
  void set_receiver(Receiver receiver) override;
  // Runs when the web process ended and the app page is being loaded again.
  void set_reload_handler(std::function<void()> handler) override;

  // Called once when the window is gone (closed by the member or by the automation session).
  void set_close_handler(std::function<void()> handler);

  struct Impl;

private:
  explicit WebKitWindow(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The script that hands one edit batch to the page's interpreter.
std::string edit_batch_script(const std::string& message);

} // namespace framework::host::webkit
