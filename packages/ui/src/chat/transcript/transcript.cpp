#include "ui/chat/transcript/transcript.hpp"

#include "framework/framework.hpp"
#include "ui/chat/transcript/turn_row.hpp"
#include "ui/document_head.hpp"
#include "ui/i18n/hooks.hpp"

#include <chrono>

namespace ui::chat::transcript {
namespace {

using framework::Node;
namespace html = framework::html;

// The transcript's page side (transcript.js, in the head) brings its end into view.
constexpr const char* kScrollToEndScript = "window.trelmTranscript.scrollToEnd();";

// While an answer is on its way the page acknowledges at most twenty batches a second: following
// the answer's end repaints the whole transcript each batch, and at thirty or more those repaints
// left the member's keys a frame or more behind. Otherwise every batch goes at once, so that the
// page builds itself (signing in, opening a conversation) without waiting.
constexpr std::chrono::milliseconds kPaceWhileAnswering{50};
constexpr std::chrono::milliseconds kNoPace{0};

// What the scroller shows around its rows. Derived in a memo, so that the scroller itself renders
// again only when one of them appears or goes, not on every token.
struct Surroundings {
  bool empty_state = false;
  bool typing = false;

  bool operator==(const Surroundings&) const = default;
};

// The reply is awaited and nothing of it shows yet.
bool awaiting_first_output(const TurnList& turns) {
  if (turns.empty()) {
    return true;
  }
  const Turn& last = *turns.back();
  if (last.role == TurnRole::User) {
    return true;
  }
  return last.role == TurnRole::Assistant && last.streaming && last.text.empty() &&
         last.items.empty();
}

Surroundings surroundings_of(const TurnList& turns, bool sending) {
  return {.empty_state = turns.empty() && !sending,
          .typing = sending && awaiting_first_output(turns)};
}

Node empty_state(const i18n::ChatTexts& texts) {
  return html::div()
      .cls("chat-empty-main")
      .child(html::h3().cls("chat-empty-main-t").text(std::string(texts.start_conversation)),
             html::p().cls("chat-empty-main-p").text(std::string(texts.start_hint)));
}

Node typing_row(const i18n::ChatTexts& texts) {
  return html::div()
      .cls("chat-turn assistant chat-typing-row")
      .child(html::div()
                 .cls("chat-turn-h")
                 .child(html::span().cls("chat-who").text(std::string(texts.assistant))),
             html::div().cls("chat-typing").child(html::i(), html::i(), html::i()));
}

// What brings the end of the list into view when it changes: the turns at the end and the
// pending reply (not, say, the runner coming online, which must leave the member's scrolling be).
struct ListEnd {
  std::size_t turns = 0;
  const Turn* last = nullptr;
  bool sending = false;

  bool operator==(const ListEnd&) const = default;
};

ListEnd list_end(const conversation::ConversationStore& store) {
  const TurnList& turns = store.turns().read();
  return {turns.size(), turns.empty() ? nullptr : &*turns.back(), store.sending().get()};
}

} // namespace

Node Transcript::render() const {
  const auto& texts = i18n::use_chat_texts();
  auto shown = framework::use_memo(
      [store = store] { return surroundings_of(store.turns().read(), store.sending().get()); });
  auto end = framework::use_memo([store = store] { return list_end(store); });
  framework::use_effect([end] {
    framework::track(end);
    framework::eval(kScrollToEndScript);
  });
  framework::use_effect([store = store] {
    framework::set_acknowledgement_pace(store.sending().get() ? kPaceWhileAnswering : kNoPace);
  });
  const Surroundings around = shown.get();
  return html::div()
      .id("chat-transcript")
      .cls("chat-transcript")
      .attr("role", "log")
      .attr("aria-live", "polite")
      .child(around.empty_state ? empty_state(texts) : Node(),
             framework::for_each(
                 store.turns(),
                 [](const framework::Shared<Turn>&, std::size_t i) { return std::to_string(i); },
                 [](const framework::Shared<Turn>& turn) { return Node(TurnRow{turn}); }),
             around.typing ? typing_row(texts) : Node(),
             document_head::head_script(document_head::kTranscriptScript));
}

} // namespace ui::chat::transcript
