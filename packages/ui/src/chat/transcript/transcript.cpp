#include "ui/chat/transcript/transcript.hpp"

#include "framework/framework.hpp"
#include "ui/chat/transcript/turn_row.hpp"
#include "ui/i18n/hooks.hpp"

namespace ui::chat::transcript {
namespace {

using framework::Node;
namespace html = framework::html;

constexpr const char* kScrollToEndScript =
    "var el=document.getElementById('chat-transcript');if(el){requestAnimationFrame(function()"
    "{el.scrollTop=el.scrollHeight;});}";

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

// Every change brings the end of the list into view.
void scroll_transcript_to_end(const framework::ReadSignal<TurnList>& turns,
                              const framework::ReadSignal<bool>& sending) {
  static_cast<void>(turns.read());
  static_cast<void>(sending.read());
  framework::eval(kScrollToEndScript);
}

} // namespace

Node Transcript::render() const {
  const auto& texts = i18n::use_chat_texts();
  auto shown = framework::use_memo(
      [turns = turns, sending = sending] { return surroundings_of(turns.read(), sending.get()); });
  framework::use_effect(
      [turns = turns, sending = sending] { scroll_transcript_to_end(turns, sending); });
  const Surroundings around = shown.get();
  return html::div()
      .id("chat-transcript")
      .cls("chat-transcript")
      .attr("role", "log")
      .attr("aria-live", "polite")
      .child(around.empty_state ? empty_state(texts) : Node(),
             framework::for_each(
                 turns,
                 [](const framework::Shared<Turn>&, std::size_t i) { return std::to_string(i); },
                 [](const framework::Shared<Turn>& turn) { return Node(TurnRow{turn}); }),
             around.typing ? typing_row(texts) : Node());
}

} // namespace ui::chat::transcript
