/*
 * Copies text to the clipboard from a task and raises a signal while the copy is fresh. The page
 * script is tried first. If it does not report success, a host clipboard writer found in context
 * is tried. On success the signal reads true for kCopiedFor, then false.
 */
#include "ui/chat/runners/clipboard.hpp"

#include "framework/reactive/hooks.hpp"
#include "framework/task/eval.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <optional>

namespace ui::chat::runners {

// Receives the text, tries the async clipboard API, and falls back to selecting a hidden textarea
// and running the copy command. Either way it replies with a copied flag.
const char* const kClipboardScript = R"JS(
const text = await channel.recv();
let copied = false;
try {
  await navigator.clipboard.writeText(text);
  copied = true;
} catch (refused) {
  const area = document.createElement('textarea');
  area.value = text;
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.appendChild(area);
  area.select();
  try {
    copied = document.execCommand('copy') === true;
  } catch (failed) {
    copied = false;
  }
  area.remove();
}
channel.send({ copied });
)JS";

namespace {

// Whether the page's script reached the clipboard; a script that failed or was dropped did not.
boost::asio::awaitable<bool> copy_in_page(const std::string& text) {
  auto channel = framework::EvalChannel::open(kClipboardScript);
  // The send result is ignored; a lost message shows up below as a missing or negative answer.
  static_cast<void>(channel.send(text));
  auto answer = co_await channel.recv();
  co_return answer && answer->is_object() && answer->value("copied", false) == true;
}

} // namespace

boost::asio::awaitable<void> copy_to_clipboard_task(std::string text,
                                                    framework::Signal<bool> copied) {
  // Looked up before the first wait, while the task's component is the current one.
  const std::optional<HostClipboard> host = framework::try_use_context<HostClipboard>();
  bool done = co_await copy_in_page(text);
  if (!done && host && host->write_text) {
    done = host->write_text(text);
  }
  // When neither route copied, the signal is left untouched.
  if (!done) {
    co_return;
  }
  copied.set(true);
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, kCopiedFor);
  co_await timer.async_wait(boost::asio::use_awaitable);
  copied.set(false);
}

} // namespace ui::chat::runners
