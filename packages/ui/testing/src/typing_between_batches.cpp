/*
 * Types keys into the chat field one at a time while the page's messages are held. After each key,
 * or each skipped attempt, the held messages are delivered and the program is run until it sends
 * another batch. When no batch comes, typing stops; the hold is then released.
 */
#include "ui/chat/composer/typing_between_batches.hpp"

namespace ui::chat::composer {
namespace {

// The next batch the program sends, after the page's held messages reached it.
bool next_batch(framework::headless::TestApp& app, std::chrono::milliseconds wait) {
  auto& host = app.host();
  const auto before = host.batches();
  host.deliver_messages();
  app.run_until_idle();
  // The batch count is taken before delivering. When running until idle already produced a batch
  // there is no wait; otherwise it waits up to `wait` for one. False means none came.
  return host.batches() > before || app.run_until([&] { return host.batches() > before; }, wait);
}

} // namespace

std::string type_between_batches(framework::headless::TestApp& app, std::string_view keys,
                                 std::chrono::milliseconds wait) {
  auto& host = app.host();
  std::string typed;
  while (typed.size() < keys.size()) {
    const auto field = app.find_by_id("chat-input");
    // A missing, disabled or held field gets no key, but the loop still waits for one batch, so
    // typing resumes once the field frees.
    if (field && !field->has_attr("disabled") && !field->held()) {
      const char key = keys[typed.size()];
      host.dispatch(*field, framework::EventName::Input,
                    framework::EventData{.value = field->value() + key});
      typed += key;
    }
    if (!next_batch(app, wait)) {
      break;
    }
  }
  // The hold is released and everything delivered before returning, so later steps see messages
  // flowing again.
  host.hold_messages(false);
  host.deliver_messages();
  app.run_until_idle();
  return typed;
}

} // namespace ui::chat::composer
