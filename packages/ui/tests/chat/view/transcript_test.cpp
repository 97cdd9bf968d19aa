// The transcript on the headless host: its empty state and typing row, each turn's row with its
// message, items, caret and error, streaming answers as blocks, and what a streamed token costs.

#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"
#include "turn_fixtures.hpp"
#include "ui/chat/conversation/store_over_state.hpp"
#include "ui/chat/transcript/markdown.hpp"
#include "ui/chat/transcript/transcript.hpp"
#include "ui/document_head.hpp"
#include "ui/i18n/hooks.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace view_testing;
using framework::Node;
using framework::headless::NodeRef;
using framework::headless::TestApp;
using ui::chat::transcript::markdown_to_html;
using ui::chat::transcript::Transcript;

// Filled in during render, so the fixture can write the conversation state and switch the language
// from outside the tree.
struct Handles {
  framework::Signal<ui::chat::conversation::ConversationState> state;
  ui::i18n::LangSignal lang;
};

// What the open conversation holds, and the transcript over it, inside a language provider. The
// tests set the state up directly.
struct TranscriptHarness {
  Handles* h;
  Node render() const {
    // Both handles are reassigned on every render, so they always belong to the mounted tree.
    h->lang = ui::i18n::use_lang_provider();
    h->state = framework::use_signal(ui::chat::conversation::ConversationState{});
    // The transcript reads turns through a store built over this signal, so the tests feed turns
    // by updating h->state.
    return Transcript{ui::chat::conversation::use_conversation_store(h->state)};
  }
};

class TranscriptTest : public ::testing::Test {
protected:
  // Sets the turns and the sending flag in a single update inside app.act, so the transcript sees
  // both together.
  void show(std::vector<Turn> turns, bool sending = false) {
    app.act([&] {
      h.state.update([&](auto& state) {
        state.turns = turn_list(std::move(turns));
        state.sending = sending;
      });
    });
  }
  // Replaces the last turn, as folding an event does.
  void change_last(const std::function<void(Turn&)>& change) {
    app.act([&] {
      h.state.update([&](auto& state) {
        // Copies the last turn and stores a fresh Shared instead of editing it in place, so only
        // that entry changes while earlier turns keep their shared values.
        Turn copy = *state.turns.back();
        change(copy);
        state.turns.back() = framework::Shared<Turn>(std::move(copy));
      });
    });
  }
  // Includes the typing row, which also carries the chat-turn class.
  std::vector<NodeRef> rows() { return app.find_all_by_class("chat-turn"); }

  Handles h;
  // Declared after `h`, so `h` already exists when the app renders the harness during
  // construction.
  TestApp app{Node(TranscriptHarness{&h})};
};

TEST_F(TranscriptTest, ShowsTheEmptyStateOrTheTypingRowAsTheReplyStands) {
  Turn system = answer("Stored note");
  system.role = TurnRole::System;
  struct Case {
    const char* name;
    std::vector<Turn> turns;
    bool sending;
    bool empty_state;
    bool typing;
  };
  // The empty state shows only with no turns and nothing being sent. The typing row shows while
  // sending and the last turn is the member's, or is an answer with neither text nor items. A tool
  // row, any text, a system turn last, or sending being off all hide it.
  const std::vector<Case> cases = {
      {"nothing", {}, false, true, false},
      {"nothing yet, reply pending", {}, true, false, true},
      {"the member's message last", {user_turn("Hi")}, true, false, true},
      {"an answer with nothing in it yet", {user_turn("Hi"), answer("", true)}, true, false, true},
      {"an answer with only a tool row",
       {user_turn("Hi"), answer("", true, {tool("fs.read")})},
       true,
       false,
       false},
      {"an answer with text", {user_turn("Hi"), answer("He", true)}, true, false, false},
      {"a system turn last", {user_turn("Hi"), system}, true, false, false},
      {"no reply pending", {user_turn("Hi")}, false, false, false},
  };
  for (const auto& c : cases) {
    show(c.turns, c.sending);
    auto empty = app.find_by_class("chat-empty-main");
    ASSERT_EQ(empty.has_value(), c.empty_state) << c.name;
    if (empty) {
      EXPECT_EQ(app.find_by_class("chat-empty-main-t")->text(), "Start a conversation");
      EXPECT_EQ(app.find_by_class("chat-empty-main-p")->text(),
                "Pick a model and send a message to begin.");
    }
    auto typing = app.find_by_class("chat-typing-row");
    ASSERT_EQ(typing.has_value(), c.typing) << c.name;
    if (typing) {
      EXPECT_EQ(typing->attr("class"), "chat-turn assistant chat-typing-row");
      EXPECT_EQ(typing->find_by_class("chat-who")->text(), "Assistant");
      // Three `i` elements inside the typing indicator.
      EXPECT_EQ(typing->find_by_class("chat-typing")->find_all_by_tag("i").size(), 3U);
      // The typing row comes after every turn's row.
      auto transcript_children = app.find_by_id("chat-transcript")->children();
      EXPECT_EQ(transcript_children.back(), *typing) << c.name;
    }
    // The typing row is counted among the chat-turn rows, so it is subtracted before comparing
    // with the number of turns.
    EXPECT_EQ(rows().size() - (c.typing ? 1 : 0), c.turns.size()) << c.name;
  }
  auto scroller = app.find_by_id("chat-transcript");
  EXPECT_EQ(scroller->attr("class"), "chat-transcript");
  EXPECT_EQ(scroller->attr("role"), "log");
  EXPECT_EQ(scroller->attr("aria-live"), "polite");
}

TEST_F(TranscriptTest, TheMembersTextIsShownAsTypedAndAnswersAsSafeMarkdown) {
  Turn tool_turn = answer("From a *tool*");
  tool_turn.role = TurnRole::Tool;
  Turn failed = answer("");
  failed.error = "connection lost";
  // Markdown and HTML in the member's text must appear literally: the message text equals the
  // input, and no inner HTML is set.
  const std::string typed = "**not bold** <img src=x onerror=alert(1)>\n  two spaces";
  const std::string markdown =
      "Hello *world* <script>window.x=1</script> [go](javascript:alert(1))";
  show({user_turn(typed), answer(markdown), tool_turn, failed});

  auto all = rows();
  ASSERT_EQ(all.size(), 4U);
  EXPECT_EQ(all[0].attr("class"), "chat-turn user");
  EXPECT_EQ(all[0].find_by_class("chat-who")->text(), "You");
  EXPECT_FALSE(all[0].find_by_class("chat-gate-pills").has_value());
  auto user_message = all[0].find_by_class("chat-msg");
  EXPECT_EQ(user_message->attr("class"), "chat-msg");
  EXPECT_EQ(user_message->text(), typed);
  EXPECT_FALSE(user_message->inner_html().has_value());

  EXPECT_EQ(all[1].attr("class"), "chat-turn assistant");
  EXPECT_EQ(all[1].find_by_class("chat-who")->text(), "Assistant");
  EXPECT_TRUE(all[1].find_by_class("chat-gate-pills").has_value());
  auto html = all[1].find_by_class("chat-msg")->inner_html().value_or("");
  // The answer's HTML is exactly markdown_to_html's output. The script tag comes out escaped and
  // the javascript: link becomes href="#".
  EXPECT_EQ(html, markdown_to_html(markdown));
  EXPECT_NE(html.find("&lt;script&gt;"), std::string::npos);
  EXPECT_NE(html.find("href=\"#\""), std::string::npos);

  // A tool turn looks like an answer; an answer without text shows no message, only its error.
  EXPECT_EQ(all[2].attr("class"), "chat-turn assistant");
  EXPECT_EQ(all[2].find_by_class("chat-msg")->attr("class"), "chat-msg md");
  EXPECT_FALSE(all[3].find_by_class("chat-msg").has_value());
  auto error = all[3].find_by_class("chat-turn-err");
  EXPECT_EQ(error->attr("role"), "alert");
  EXPECT_EQ(error->text(), "connection lost");
}

TEST_F(TranscriptTest, ItemsShowInArrivalOrderAndDecidedApprovalsAsOneLine) {
  // Five items in arrival order: a pending approval, a tool call, an approved approval, a
  // sub-agent, and a denied approval.
  show({answer("Done.", false,
               {approval("a0", "shell.run"), tool("fs.read", "README.md"),
                approval("a2", "fs.list", ApprovalStatus::Approved, "List files"),
                sub_agent(4, "done", "Search", "Found *two*"),
                approval("a4", "fs.write", ApprovalStatus::Denied)})});
  auto row = rows().front();
  // Header, message, then the items: the pending approval leaves no line.
  auto children = row.children();
  // Header and message come first, then four item rows, since the pending approval at index 0 adds
  // none.
  ASSERT_EQ(children.size(), 6U);
  EXPECT_TRUE(children[2].has_class("chat-tool"));
  EXPECT_EQ(children[3].attr("class"), "chat-inline-gate ok");
  EXPECT_EQ(children[3].text(), "Awaiting gate: fs.list \u00B7 Approved");
  EXPECT_EQ(children[3].find_all_by_tag("code").front().text(), "fs.list");
  EXPECT_TRUE(children[4].has_class("chat-sub"));
  EXPECT_EQ(children[5].attr("class"), "chat-inline-gate no");
  EXPECT_EQ(children[5].text(), "Awaiting gate: fs.write \u00B7 Denied");

  // Deciding the first approval adds its line; the rows after it keep their nodes, since an
  // item's position, pending or not, is its key.
  const auto tool_node = children[2].id();
  const auto sub_node = children[4].id();
  change_last([](Turn& turn) {
    std::get<TurnItem::Approval>(turn.items[0].value).status = ApprovalStatus::Denied;
  });
  children = rows().front().children();
  // The new line takes position 2, pushing the tool row to 3 and the sub-agent row to 5 with their
  // old ids.
  ASSERT_EQ(children.size(), 7U);
  EXPECT_EQ(children[2].text(), "Awaiting gate: shell.run \u00B7 Denied");
  EXPECT_EQ(children[3].id(), tool_node);
  EXPECT_EQ(children[5].id(), sub_node);
}

TEST_F(TranscriptTest, ToolRowsShowRunningOkAndFailedCalls) {
  struct Case {
    TurnItem item;
    std::string row_class;
    std::vector<std::string> header; // texts of the header's children
    std::optional<std::string> result_class;
    std::vector<std::string> result; // texts of the result's children
  };
  // A tool call without a result has the "running" class and no result block, and an empty
  // argument is left out of the header. An ok result shows "ok" with its output, while a failure
  // with empty output shows only "failed".
  const std::vector<Case> cases = {
      {tool("fs.read", "README.md"), "chat-tool running", {"Tool", "fs.read", "README.md"}, {}, {}},
      {tool("fs.list", "", ToolResult{"a.txt, b.txt", true}),
       "chat-tool",
       {"Tool", "fs.list"},
       "chat-tool-res ok",
       {"ok", "a.txt, b.txt"}},
      {tool("shell.run", "make", ToolResult{"", false}),
       "chat-tool",
       {"Tool", "shell.run", "make"},
       "chat-tool-res no",
       {"failed"}},
  };
  for (const auto& c : cases) {
    show({answer("", true, {c.item})});
    auto row = app.find_by_class("chat-tool");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->attr("class"), c.row_class);
    std::vector<std::string> header;
    for (const auto& part : row->find_by_class("chat-tool-h")->children()) {
      header.push_back(part.text());
    }
    EXPECT_EQ(header, c.header);
    auto result = row->find_by_class("chat-tool-res");
    ASSERT_EQ(result.has_value(), c.result_class.has_value());
    if (result) {
      EXPECT_EQ(result->attr("class"), c.result_class);
      std::vector<std::string> parts;
      for (const auto& part : result->children()) {
        parts.push_back(part.text());
      }
      EXPECT_EQ(parts, c.result);
    }
  }
}

// The blocks of the streaming message, their HTML put together.
std::string streamed_html(const NodeRef& message) {
  std::string html;
  // Each child must be an md-block; their HTML joined in order is compared with converting the
  // whole text at once.
  for (const auto& block : message.children()) {
    EXPECT_EQ(block.attr("class"), "md-block");
    html += block.inner_html().value_or("");
  }
  return html;
}

TEST_F(TranscriptTest, SubAgentRowsShowNumberStatusTaskAndOutput) {
  struct Case {
    TurnItem item;
    std::string status_class;
    std::string status_word;
  };
  // The status class copies the raw status. Only exact "done" and "failed" get their own word, and
  // anything else, such as "Done" or an empty status, reads "running". Task and output rows appear
  // only when non-empty.
  const std::vector<Case> cases = {
      {sub_agent(1, "started", "", "Found *two*"), "chat-sub-status started", "running"},
      {sub_agent(2, "done", "Check the policy", "Found *three*"), "chat-sub-status done", "done"},
      {sub_agent(3, "failed"), "chat-sub-status failed", "failed"},
      {sub_agent(4, "Done"), "chat-sub-status Done", "running"},
      {sub_agent(5, ""), "chat-sub-status ", "running"},
  };
  for (const auto& c : cases) {
    show({answer("", true, {c.item})});
    const auto& sub = std::get<TurnItem::SubAgent>(c.item.value);
    auto row = app.find_by_class("chat-sub");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->find_by_class("chat-sub-k")->text(), "Sub-agent " + std::to_string(sub.sub));
    auto status = row->find_by_class("chat-sub-h")->children().back();
    EXPECT_EQ(status.attr("class"), c.status_class);
    EXPECT_EQ(status.text(), c.status_word);
    auto task = row->find_by_class("chat-sub-task");
    EXPECT_EQ(task.has_value(), !sub.task.empty());
    if (task) {
      EXPECT_EQ(task->text(), sub.task);
    }
    auto output = row->find_by_class("chat-msg");
    EXPECT_EQ(output.has_value(), !sub.output.empty());
    if (output) {
      EXPECT_EQ(output->attr("class"), "chat-msg md");
      // Block by block while the sub-agent runs, whole once it has ended.
      bool ended = sub.status == "done" || sub.status == "failed";
      EXPECT_EQ(ended ? output->inner_html().value_or("") : streamed_html(*output),
                markdown_to_html(sub.output));
    }
  }
}

TEST_F(TranscriptTest, TheCaretFollowsTheItemsWhileTheAnswerStreams) {
  show({user_turn("Hi"), answer("Working", true, {tool("fs.read")})}, true);
  auto children = rows().back().children();
  // While streaming with text, the caret is the last child of the row, placed after the items.
  auto caret = children.back();
  EXPECT_EQ(caret.attr("class"), "chat-caret");
  EXPECT_EQ(caret.attr("aria-label"), "Streaming");
  EXPECT_TRUE(children[children.size() - 2].has_class("chat-tool"));

  change_last([](Turn& turn) { turn.streaming = false; });
  EXPECT_FALSE(app.find_by_class("chat-caret").has_value());
  // No caret either while an answer streams without text.
  show({user_turn("Hi"), answer("", true, {tool("fs.read")})}, true);
  EXPECT_FALSE(app.find_by_class("chat-caret").has_value());
}

TEST_F(TranscriptTest, TextsFollowTheLanguage) {
  show({user_turn("Hi"), answer("", true)}, true);
  // Switching to German inside act re-renders every label, the typing row's included.
  app.act([&] { ui::i18n::set_lang_from_code(h.lang, "de"); });
  const auto& german = ui::i18n::chat_texts(ui::i18n::Lang::De);
  auto who = app.find_all_by_class("chat-who");
  ASSERT_EQ(who.size(), 3U); // the two turns and the typing row
  EXPECT_EQ(who[0].text(), german.you);
  EXPECT_EQ(who[2].text(), german.assistant);
}

TEST_F(TranscriptTest, EveryChangeScrollsToTheEnd) {
  // The page side it calls is in the head, and finds the scroller by the id it is rendered with.
  ASSERT_EQ(app.find_by_class("chat-transcript")->attr("id"), "chat-transcript");
  // The transcript script is in the head exactly once, however many renders have run.
  const auto head = app.host().head().find_all_by_tag("script");
  EXPECT_EQ(std::count_if(head.begin(), head.end(),
                          [](const NodeRef& script) {
                            return script.text() == ui::document_head::kTranscriptScript.text;
                          }),
            1);
  auto scrolls = [&] {
    const auto& scripts = app.host().scripts();
    // Counts the scroll-to-end calls the host has run so far; each committed change is expected to
    // add one.
    return std::count(scripts.begin(), scripts.end(), "window.trelmTranscript.scrollToEnd();");
  };
  auto before = scrolls();
  EXPECT_GE(before, 1); // after the first render
  show({user_turn("Hi"), answer("A", true)}, true);
  change_last([](Turn& turn) { turn.text += "B"; });
  app.act([&] { h.state.update([](auto& state) { state.sending = false; }); });
  // Three changes (the new turns, the appended token and sending turning off) give three more
  // scrolls.
  EXPECT_EQ(scrolls(), before + 3);
}

TEST_F(TranscriptTest, WhileAnAnswerIsOnItsWayThePageAcknowledgesAtAPace) {
  using namespace std::chrono_literals;
  // No pace while idle, 50ms while a reply is on its way, and back to none once sending ends.
  EXPECT_EQ(app.host().acknowledgement_pace(), 0ms);
  show({user_turn("Hi"), answer("A", true)}, true);
  EXPECT_EQ(app.host().acknowledgement_pace(), 50ms);
  app.act([&] { h.state.update([](auto& state) { state.sending = false; }); });
  EXPECT_EQ(app.host().acknowledgement_pace(), 0ms);
}

// The ids of every node below `node`, itself included.
void collect_ids(const NodeRef& node, std::set<std::uint32_t>& ids) {
  // Recursion covers every descendant, so the set holds each node inside the given subtree.
  ids.insert(node.id());
  for (const auto& child : node.children()) {
    collect_ids(child, ids);
  }
}

TEST_F(TranscriptTest, AStreamedTokenTouchesOnlyTheStreamingRow) {
  // Two finished turns before the streaming one; their nodes and the scroller must not be touched
  // by a token.
  show({user_turn("One"), answer("First **answer**"), user_turn("Two"), answer("Sec", true)}, true);
  std::set<std::uint32_t> elsewhere;
  auto all = rows();
  for (std::size_t i = 0; i + 1 < all.size(); ++i) {
    collect_ids(all[i], elsewhere);
  }
  elsewhere.insert(app.find_by_id("chat-transcript")->id());

  change_last([](Turn& turn) { turn.text += "ond"; });
  // Takes the "e" entries of the last batch the host sent. Each entry's fields after the first are
  // checked, and any unsigned number among them is taken as a node id that must not be one of
  // those collected.
  const auto& edits = app.host().last_batch().at("e");
  ASSERT_FALSE(edits.empty());
  for (const auto& edit : edits) {
    for (std::size_t i = 1; i < edit.size(); ++i) {
      if (edit[i].is_number_unsigned()) {
        EXPECT_FALSE(elsewhere.contains(edit[i].get<std::uint32_t>())) << edit.dump();
      }
    }
  }
  // The streaming block's text keeps the trailing newline of the paragraph it is built from.
  EXPECT_EQ(rows().back().find_by_class("chat-msg")->text(), "Second\n");
}

// Markdown that grows: an answer while its turn streams, a sub-agent's output while it runs. Its
// finished blocks are converted once, and the whole text once it stops growing.
TEST_F(TranscriptTest, GrowingMarkdownConvertsFinishedBlocksOnceAndTheWholeTextAtTheEnd) {
  // Seventy numbered paragraphs give more than 70 distinct finished blocks, and the table, code
  // fence and task list add other block kinds.
  std::string text = "# Plan\n\n";
  for (int i = 0; i < 70; ++i) {
    text += "Paragraph " + std::to_string(i) + " with *emphasis* and `code`.\n\n";
  }
  text +=
      "| a | b |\n|---|---|\n| 1 | 2 |\n\n```cpp\nint main() {}\n```\n\n- [x] done\n- [ ] open\n";
  struct Case {
    const char* name;
    std::function<Turn(std::string text, bool growing)> turn;
  };
  const Case cases[] = {
      {"answer", [](std::string shown, bool growing) { return answer(std::move(shown), growing); }},
      {"sub-agent",
       [](std::string shown, bool growing) {
         return answer("", true,
                       {sub_agent(1, growing ? "started" : "done", "", std::move(shown))});
       }},
  };
  for (const Case& c : cases) {
    show({user_turn("Go"), answer("", true)}, true);
    std::map<std::string, std::uint32_t> block_nodes; // the first node of each finished block
    for (std::size_t at = 0; at < text.size(); at += 5) {
      // The text grows five characters per step, and the last step is clipped to the text's
      // length.
      const std::string shown = text.substr(0, std::min(text.size(), at + 5));
      change_last([&](Turn& turn) { turn = c.turn(shown, true); });
      auto message = rows().back().find_by_class("chat-msg");
      ASSERT_TRUE(message.has_value()) << c.name;
      ASSERT_EQ(streamed_html(*message), markdown_to_html(shown)) << c.name << " at " << at;
      // A block keeps its node once it has finished: nothing but the open block is sent again.
      auto blocks = message->children();
      // Every block but the last, which is still open, must keep the node id it had when its HTML
      // first appeared. emplace keeps that first id, so a later different id fails the check.
      for (std::size_t b = 0; b + 1 < blocks.size(); ++b) {
        auto [known, added] =
            block_nodes.emplace(blocks[b].inner_html().value_or(""), blocks[b].id());
        EXPECT_EQ(known->second, blocks[b].id()) << c.name << " block " << b << " at " << at;
      }
    }
    // More than 70 distinct finished blocks were seen, so conversion did not fall back to a single
    // block.
    EXPECT_GT(block_nodes.size(), 70U) << c.name;

    change_last([&](Turn& turn) { turn = c.turn(text, false); });
    auto message = rows().back().find_by_class("chat-msg");
    // Once the text stops growing, the message holds the whole HTML directly and drops its block
    // children.
    EXPECT_EQ(message->inner_html(), markdown_to_html(text)) << c.name;
    EXPECT_TRUE(message->children().empty()) << c.name;
  }
}

TEST_F(TranscriptTest, AStreamingRowHandedAnotherAnswerStartsAfresh) {
  show({answer("First paragraph.\n\nSecond paragraph.\n\nThird", true)}, true);
  // The list is replaced (cleared, and a new answer starts) within one flush: the row at the
  // same position now streams another text.
  show({answer("Other text.\n\nMore", true)}, true);
  auto message = rows().front().find_by_class("chat-msg");
  EXPECT_EQ(streamed_html(*message), markdown_to_html("Other text.\n\nMore"));
}

} // namespace
