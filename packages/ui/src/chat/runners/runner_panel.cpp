/*
 * Renders the panel where a member sees whether a chat runner is online and connects a new one.
 * The render builds one PanelState of signals. Tasks and click handlers get copies of those
 * signals and set them, and the render reads the same ones. Effects load the runner list and the
 * gateway origin. Creating goes through start_create_runner and create_runner_task, which stores
 * the install token. While a token is set, the body shows it until Done clears it; outside the
 * desktop app the body also shows the install command.
 */
#include "ui/chat/runners/runner_panel.hpp"

#include "api/server_functions.hpp"
#include "base/text.hpp"
#include "framework/framework.hpp"
#include "ui/chat/loaders.hpp"
#include "ui/chat/runners/clipboard.hpp"
#include "ui/chat/runners/desktop_app_link.hpp"
#include "ui/chat/runners/install_command.hpp"
#include "ui/console/util.hpp"
#include "ui/i18n/hooks.hpp"

#include <optional>
#include <string>
#include <vector>

namespace ui::chat::runners {
namespace {

using api::ChatRunnerView;
using framework::Node;
using framework::Signal;
namespace html = framework::html;
namespace auth = console::auth;

// Captured by value in tasks and handlers; every copy sets the same signals the render reads.
struct PanelState {
  Signal<std::vector<ChatRunnerView>> runners;
  Signal<bool> form_open;
  Signal<std::string> runner_name;
  Signal<bool> creating;
  // Both stay empty when there is nothing to show; created_token being set is what switches the
  // body to the token view.
  Signal<std::optional<std::string>> create_error;
  Signal<std::optional<std::string>> created_token;
  Signal<bool> token_copied;
  Signal<bool> command_copied;
  Signal<std::string> gateway_origin;
};

boost::asio::awaitable<void> list_runners_task(auth::Session session,
                                               Signal<std::vector<ChatRunnerView>> runners) {
  auto answer = co_await fetch_runners(session);
  // A failed fetch leaves the list unchanged, so the pill keeps showing its last status (no
  // runner, at first).
  if (answer) {
    runners.set(std::move(*answer));
  }
}

boost::asio::awaitable<void> load_gateway_origin_task(Signal<std::string> gateway_origin) {
  // On failure gateway_origin stays empty, and install_command then uses its fallback origin.
  auto answer = co_await api::realtime_ws_url();
  if (answer) {
    gateway_origin.set(std::move(*answer));
  }
}

boost::asio::awaitable<void> create_runner_task(std::string name, auth::Session session,
                                                PanelState state) {
  auto answer = co_await create_runner(session, name);
  if (answer) {
    state.created_token.set(answer->install_token);
    // The new runner is appended locally rather than the list being fetched again; the name field
    // is cleared only on success.
    state.runners.update([&](auto& list) { list.push_back(answer->runner); });
    state.runner_name.set(std::string());
  } else {
    state.create_error.set(console::util::server_error_text(answer.error()));
  }
  // Reset on both paths, so the create button works again after success or failure.
  state.creating.set(false);
}

void start_create_runner(const PanelState& state, const auth::Session& session) {
  // Refuses a second create while one is in flight, e.g. an Enter press that arrives while the
  // button is disabled.
  if (state.creating.peek()) {
    return;
  }
  // A name of only spaces trims to empty and nothing is sent; the trimmed name is what the server
  // gets.
  std::string name(base::text::trim(state.runner_name.peek()));
  if (name.empty()) {
    return;
  }
  // creating is set before the spawn, so a repeat call in the same event sees it. The previous
  // error is dropped for the new try.
  state.creating.set(true);
  state.create_error.set(std::nullopt);
  framework::spawn(create_runner_task(std::move(name), session, state));
}

Node status_pill(const std::vector<ChatRunnerView>& runners, const i18n::ChatTexts& texts) {
  const bool online = any_runner_online(runners);
  // With no runners the pill reads no runner. Otherwise any_runner_online picks online or offline,
  // and it also picks the pill's class.
  const std::string_view status = runners.empty() ? texts.no_runner
                                  : online        ? texts.runner_online
                                                  : texts.runner_offline;
  // The text in a box of its own, which can end in an ellipsis where a language's text is cut;
  // the whole of it shows on hover.
  return html::span()
      .cls(online ? "chat-pill on" : "chat-pill off")
      .attr("title", std::string(status))
      .child(html::span().cls("chat-dot"),
             html::span().cls("chat-pill-t").text(std::string(status)));
}

Node create_form(const PanelState& state, const framework::Callback<void()>& start,
                 const i18n::ChatTexts& texts) {
  const bool creating = state.creating.get();
  const std::string& name = state.runner_name.read();
  const auto error = state.create_error.get();
  return html::div()
      .cls("chat-runner-form")
      .child(error ? Node(html::div().cls("chat-runner-err").attr("role", "alert").text(*error))
                   : Node(),
             html::input()
                 .cls("cinput")
                 .attr("placeholder", std::string(texts.runner_name))
                 .value(name)
                 .on_input([names = state.runner_name](std::string value) {
                   names.set(std::move(value));
                 })
                 .on_keydown(
                     [start](const framework::EventData& event) {
                       // Enter that ends an input method's composition belongs to it.
                       if (event.key == "Enter" && !event.is_composing) {
                         start();
                       }
                     },
                     framework::PreventDefault::on_keys({"Enter"})),
             html::div()
                 .cls("chat-runner-actions")
                 .child(html::button()
                            .cls("btn-c")
                            .attr("type", "button")
                            .on_click([state] {
                              // Cancel closes the form and drops the error but keeps the typed
                              // name for the next time it opens.
                              state.form_open.set(false);
                              state.create_error.set(std::nullopt);
                            })
                            .text(std::string(texts.cancel)),
                        html::button()
                            .cls("btn-c pri")
                            .attr("type", "button")
                            .attr("disabled", creating || base::text::trim(name).empty())
                            .on_click([start] { start(); })
                            .text(std::string(creating ? texts.creating : texts.create))));
}

Node copy_button(const std::string& text, const Signal<bool>& copied,
                 const i18n::ChatTexts& texts) {
  // Each click starts its own copy task with the text captured at render time. The label reads
  // copied while that button's signal is true.
  return html::button()
      .cls("btn-c")
      .attr("type", "button")
      .on_click([text, copied] { framework::spawn(copy_to_clipboard_task(text, copied)); })
      .text(std::string(copied.get() ? texts.copied : texts.copy));
}

Node token_view(const PanelState& state, const std::string& token, bool desktop,
                const i18n::ChatTexts& texts) {
  auto view =
      html::div()
          .cls("chat-token")
          .child(html::div().cls("chat-token-t").text(std::string(texts.install_token)),
                 html::div().cls("chat-token-note").text(std::string(texts.install_token_notice)),
                 html::div()
                     .cls("chat-token-row")
                     .child(html::code().cls("chat-token-code").text(token),
                            copy_button(token, state.token_copied, texts)));
  // Inside the desktop app only the token is shown. Elsewhere, the shell command with its own copy
  // button and a link to the desktop app are added.
  if (!desktop) {
    // Uses the origin loaded on mount, or the fallback origin while that is still empty.
    const std::string command = install_command(state.gateway_origin.get(), token);
    view.child(html::div().cls("chat-token-cmd-l").text(std::string(texts.run_on_machine)),
               html::div()
                   .cls("chat-token-row")
                   .child(html::code().cls("chat-token-code chat-token-cmd").text(command),
                          copy_button(command, state.command_copied, texts)),
               html::div()
                   .cls("chat-token-desktop")
                   .child(Node(std::string(texts.desktop_app_hint) + " "),
                          desktop_app_link(texts.desktop_app)));
  }
  return view.child(html::button()
                        .cls("btn-c chat-token-done")
                        .attr("type", "button")
                        .on_click([state] {
                          // Clearing the token and closing the form together return the body to
                          // the connect button rather than the form.
                          state.created_token.set(std::nullopt);
                          state.form_open.set(false);
                        })
                        .text(std::string(texts.done)));
}

// The token view while a token is on show, else the connect button or the create form.
Node panel_body(const PanelState& state, const framework::Callback<void()>& start, bool desktop,
                const i18n::ChatTexts& texts) {
  if (const auto token = state.created_token.get()) {
    return token_view(state, *token, desktop, texts);
  }
  if (state.form_open.get()) {
    return create_form(state, start, texts);
  }
  // The connect button only opens the form; nothing is sent until Create or Enter.
  return html::button()
      .cls("btn-c chat-runner-connect")
      .attr("type", "button")
      .on_click([open = state.form_open] { open.set(true); })
      .text(std::string(texts.connect_runner));
}

} // namespace

Node RunnerPanel::render() const {
  const auto& texts = i18n::use_chat_texts();
  const auth::Session session = auth::use_session();
  // Aggregate initialisation fills fields in declaration order, so this list must follow
  // PanelState's order; e.g. the fourth value, false, is creating.
  const PanelState state{
      framework::use_signal(std::vector<ChatRunnerView>{}),
      framework::use_signal(false),
      framework::use_signal(std::string()),
      framework::use_signal(false),
      framework::use_signal(std::optional<std::string>()),
      framework::use_signal(std::optional<std::string>()),
      framework::use_signal(false),
      framework::use_signal(false),
      framework::use_signal(std::string()),
  };
  // Each effect spawns a task that writes its result into the signal it was handed.
  framework::use_effect([session, runners = state.runners] {
    framework::spawn(list_runners_task(session, runners));
  });
  framework::use_effect(
      [origin = state.gateway_origin] { framework::spawn(load_gateway_origin_task(origin)); });
  // The Enter key and the Create button both call start, so both go through the same in-flight and
  // empty-name checks.
  auto start =
      framework::use_callback<void()>([state, session] { start_create_runner(state, session); });

  return html::div()
      .cls("chat-runner")
      .child(html::div()
                 .cls("chat-runner-h")
                 .child(html::span().cls("chat-runner-k").text(std::string(texts.runner)),
                        status_pill(state.runners.read(), texts)),
             panel_body(state, start, desktop, texts));
}

} // namespace ui::chat::runners
