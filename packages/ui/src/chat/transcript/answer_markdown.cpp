/*
 * Renders an answer turn's text through the streamed-block Markdown path. It is skipped on
 * re-render when the turn is the same shared object, or when the text and the streaming flag are
 * unchanged.
 */
#include "chat/transcript/answer_markdown.hpp"

#include "chat/transcript/markdown_message.hpp"

namespace ui::chat::transcript {

bool AnswerMarkdown::operator==(const AnswerMarkdown& other) const {
  return turn.same_as(other.turn) ||
         (turn->streaming == other.turn->streaming && turn->text == other.turn->text);
}

framework::Node AnswerMarkdown::render() const {
  return markdown_message(use_streamed_blocks(), turn->text.view(), turn->streaming);
}

} // namespace ui::chat::transcript
