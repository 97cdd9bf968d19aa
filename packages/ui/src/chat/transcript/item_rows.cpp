/*
 * Renders the rows a turn shows for its tool calls and its sub-agents. A tool row shows the tool
 * name and any argument preview, and stays marked running until a result arrives; it then shows an
 * ok or failed tag and any output preview. A sub-agent row shows its number, a status word and its
 * task. Its output is Markdown, converted block by block while the status is neither done nor
 * failed.
 */
#include "ui/chat/transcript/item_rows.hpp"

#include "chat/transcript/markdown_message.hpp"
#include "framework/framework.hpp"
#include "ui/i18n/hooks.hpp"

namespace ui::chat::transcript {
namespace {

using framework::Node;
namespace html = framework::html;

// Any status other than done or failed, unknown strings included, counts as still running, here
// and in the status word below.
bool sub_agent_ended(const std::string& status) {
  return status == "done" || status == "failed";
}

std::string_view sub_agent_status_word(const std::string& status, const i18n::ChatTexts& texts) {
  if (status == "failed") {
    return texts.sub_agent_failed;
  }
  if (status == "done") {
    return texts.sub_agent_done;
  }
  return texts.sub_agent_running;
}

} // namespace

Node ToolRow::render() const {
  const auto& texts = i18n::use_chat_texts();
  auto header = html::div()
                    .cls("chat-tool-h")
                    .child(html::span().cls("chat-tool-k").text(std::string(texts.tool)),
                           html::code().cls("chat-tool-name").text(call.tool));
  if (!call.args_preview.empty()) {
    header.child(html::code().cls("chat-tool-args").text(call.args_preview));
  }
  const auto& result = call.result;
  // Without a result the row gets the running class; with one, `result->ok` chooses the ok or the
  // no outcome styling.
  auto row = html::div().cls(result ? "chat-tool" : "chat-tool running").child(header);
  if (result) {
    auto outcome =
        html::div()
            .cls(result->ok ? "chat-tool-res ok" : "chat-tool-res no")
            .child(html::span()
                       .cls("chat-tool-tag")
                       .text(std::string(result->ok ? texts.tool_ok : texts.tool_failed)));
    if (!result->output_preview.empty()) {
      outcome.child(html::code().cls("chat-tool-out").text(result->output_preview));
    }
    row.child(outcome);
  }
  return row;
}

Node SubAgentRow::render() const {
  const auto& texts = i18n::use_chat_texts();
  // The hook is called before any condition, even when the output is empty, so the converted
  // blocks stay tied to this row across renders. The raw status string is appended to the status
  // badge's class list below.
  auto& output_blocks = use_streamed_blocks();
  auto block =
      html::div()
          .cls("chat-sub")
          .child(
              html::div()
                  .cls("chat-sub-h")
                  .child(html::span()
                             .cls("chat-sub-k")
                             .text(std::string(texts.sub_agent) + " " + std::to_string(agent.sub)),
                         html::span()
                             .cls("chat-sub-status " + agent.status)
                             .text(std::string(sub_agent_status_word(agent.status, texts)))));
  if (!agent.task.empty()) {
    block.child(html::div().cls("chat-sub-task").text(agent.task));
  }
  if (!agent.output.empty()) {
    // The output grows while the sub-agent runs: converted block by block until it has ended.
    block.child(markdown_message(output_blocks, agent.output, !sub_agent_ended(agent.status)));
  }
  return block;
}

} // namespace ui::chat::transcript
