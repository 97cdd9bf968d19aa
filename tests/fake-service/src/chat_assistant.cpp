// The stand-in's assistant: scripted steps, and the keyword answers of the demo and e2e runs.
//
// Coroutines here build their texts in plain functions and await outside conditions: GCC 12
// miscompiles initializer lists, and temporaries of a co_await inside a condition, in a coroutine.

#include "chat_answer.hpp"

#include <algorithm>
#include <cctype>
#include <set>

namespace fake_service {
namespace {

namespace asio = boost::asio;
using nlohmann::json;

// --- Playing a test's steps

struct StepPlayer {
  ChatAnswerContext& context;

  // False when the step ends the answer.
  asio::awaitable<bool> play(ChatStep step) {
    // Frames, binary data and pauses always let the steps go on; only an approval wait, a cut or a
    // close decides whether to stop.
    if (auto* frame = std::get_if<ChatStep::Frame>(&step.action)) {
      co_await context.send(std::move(frame->text));
    } else if (auto* binary = std::get_if<ChatStep::Binary>(&step.action)) {
      co_await context.send_binary(std::move(binary->data));
    } else if (auto* pause = std::get_if<ChatStep::Pause>(&step.action)) {
      co_await context.pause(pause->duration);
    } else if (auto* approval = std::get_if<ChatStep::AwaitApproval>(&step.action)) {
      auto decision = co_await context.await_approval(approval->approval_id);
      // Either decision lets the steps continue; only an empty result, which means the connection
      // ended during the wait, stops them.
      co_return decision.has_value();
    } else if (std::holds_alternative<ChatStep::Cut>(step.action)) {
      co_await context.cut();
      co_return false;
    } else {
      // The remaining alternative is treated as a close, so the answer stops once the close frame
      // is queued.
      co_await context.close();
      co_return false;
    }
    co_return true;
  }
};

// --- The keyword answers' texts

enum class Keyword {
  Cut,
  Fail,
  Refuse,
  Reroute,
  Dlp,
  Approvals,
  Approve,
  Tools,
  Tool,
  Sub,
  Long,
  Injection,
  Tasks,
  None
};

// The first keyword, in this order, that the message holds as a word (any letter case).
Keyword keyword_of(const std::string& message) {
  std::set<std::string> words;
  std::string word;
  // The appended space ends the last word, so a message ending in a letter still adds it; every
  // character that std::isalnum rejects ends a word, so "dlp-test" gives "dlp" and "test".
  for (char c : message + " ") {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      words.insert(std::move(word));
      word.clear();
    }
  }
  // The array, not the enum, sets the priority: "please approve, then cut" yields Cut because
  // "cut" is listed first. Matching is by whole word, so "tools" never matches Tool and "tool"
  // never matches Tools.
  const std::pair<const char*, Keyword> order[] = {
      {"cut", Keyword::Cut},         {"fail", Keyword::Fail},   {"refuse", Keyword::Refuse},
      {"reroute", Keyword::Reroute}, {"dlp", Keyword::Dlp},     {"approvals", Keyword::Approvals},
      {"approve", Keyword::Approve}, {"tools", Keyword::Tools}, {"tool", Keyword::Tool},
      {"sub", Keyword::Sub},         {"long", Keyword::Long},   {"injection", Keyword::Injection},
      {"tasks", Keyword::Tasks}};
  for (const auto& [text, keyword] : order) {
    if (words.contains(text)) {
      return keyword;
    }
  }
  return Keyword::None;
}

// Splits a text into tokens as a model streams them: each word with the white space before it.
std::vector<std::string> tokens_of(const std::string& text) {
  std::vector<std::string> tokens;
  std::string current;
  for (char c : text) {
    bool space = c == ' ' || c == '\n';
    // A space or newline starts a new token only when the current one ends in another character,
    // so runs of white space stay with the word after them: "Hello  big\nworld" gives "Hello", "
    // big", "\nworld". Joining the tokens gives back the text exactly; tabs count as word
    // characters here.
    if (space && !current.empty() && current.back() != ' ' && current.back() != '\n') {
      tokens.push_back(std::move(current));
      current.clear();
    }
    current += c;
  }
  if (!current.empty()) {
    tokens.push_back(std::move(current));
  }
  return tokens;
}

// The member's words, cut short, as a line of the answer.
std::string quoted(const std::string& message) {
  std::string line;
  for (char c : message) {
    // Line breaks become spaces so the quote stays inside one italic run of the Markdown.
    line += (c == '\n' || c == '\r') ? ' ' : c;
  }
  // Lengths are in bytes: a 100-byte ASCII message keeps 79 bytes plus the ellipsis, because after
  // trailing UTF-8 continuation bytes are trimmed one more byte is always dropped, either the lead
  // byte of a split character or the last whole one.
  if (line.size() > 80) {
    line.resize(80);
    while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80) {
      line.pop_back(); // not in the middle of a character
    }
    if (!line.empty()) {
      line.pop_back();
    }
    line += "…";
  }
  return line;
}

std::string markdown_answer(const std::string& message) {
  // The message is quoted in italics ahead of a fixed sample with a heading, an ordered list, bold
  // and italic text, a code block, a table and a block quote.
  return "You asked: *" + quoted(message) +
         "*\n\n"
         "## A short plan\n\n"
         "1. **Read** the question and the context you gave.\n"
         "2. **Check** the organisation's policy for the data involved.\n"
         "3. **Answer** with sources where they help.\n\n"
         "Some code, for the shape of it:\n\n"
         "```python\n"
         "def answer(question):\n"
         "    return f\"Thinking about {question}\"\n"
         "```\n\n"
         "| Step | Status |\n"
         "|------|--------|\n"
         "| plan | done |\n"
         "| answer | streaming |\n\n"
         "> This is the stand-in service: try *tool*, *tools*, *approve*, *approvals*, *sub*, "
         "*dlp*, "
         "*reroute*, *refuse*, *fail*, *cut*, *long*, *tasks* or *injection* in a message.\n";
}

// Markup and links that must stay inert in the answer: raw HTML is shown as text, and only the
// https link may open (in the system browser).
std::string injection_answer() {
  return "Here is what you sent back to me:\n\n"
         "<script>window.trelmInjected = true;</script>\n\n"
         "An image: <img src=\"x\" onerror=\"window.trelmInjected = true\"> and a "
         "[harmless-looking link](javascript:window.trelmInjected=true).\n\n"
         "The [setup guide](https://docs.trelm.example/guide) explains the rest.\n";
}

// A checklist with the rest of the inline marks.
std::string tasks_answer() {
  return "Here is where the rollout stands:\n\n"
         "- [x] Connect the **EU** providers\n"
         "- [x] Set the residency policy to `EU only`\n"
         "- [ ] Invite the team\n"
         "- [ ] ~~Enable US models~~ (not needed)\n\n"
         "---\n\n"
         "1. Open the console\n"
         "   - Policies\n"
         "   - Providers\n"
         "2. Check the *audit chain*\n";
}

// Exactly 20,000 tokens of Markdown paragraphs.
std::vector<std::string> long_answer_tokens() {
  constexpr std::size_t kTokens = 20000;
  std::vector<std::string> tokens = {"#", " A", " long", " answer"};
  // The four heading tokens count toward the total; paragraphs are added until it is reached, and
  // the check in the inner loop stops partway through the last paragraph so the count is exact.
  for (int paragraph = 1; tokens.size() < kTokens; ++paragraph) {
    // Each paragraph starts with a blank line, which becomes part of its first token,
    // "\n\nParagraph".
    std::string text = "\n\nParagraph " + std::to_string(paragraph) +
                       " goes on about streaming: every word arrives as its own token, and the "
                       "page must keep up without growing slower.";
    for (auto& token : tokens_of(text)) {
      if (tokens.size() < kTokens) {
        tokens.push_back(std::move(token));
      }
    }
  }
  return tokens;
}

// A title from the member's first words.
std::string title_from(const std::string& message) {
  std::vector<std::string> words;
  std::string word;
  for (char c : message + " ") {
    // Only spaces, tabs and line breaks separate words, so punctuation stays attached: "  fix the
    // build, on linux please now" gives "Fix the build, on linux please".
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      if (!word.empty()) {
        words.push_back(std::move(word));
        word.clear();
      }
    } else {
      word += c;
    }
  }
  std::string title;
  for (std::size_t i = 0; i < words.size() && i < 6; ++i) {
    title += (i ? " " : "") + words[i];
  }
  // A message of only white space has no words, so it gets the fixed default title.
  if (title.empty()) {
    return "New conversation";
  }
  // Only the first byte goes through std::toupper; the rest keeps the member's letter case.
  title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
  return title;
}

std::string preview_of(const json& output) {
  // Dumped compactly, so a string output shows with its quotes; invalid UTF-8 is replaced instead
  // of throwing, and anything over 240 bytes is cut and ends in an ellipsis.
  std::string text = output.dump(-1, ' ', false, json::error_handler_t::replace);
  if (text.size() > 240) {
    text.resize(240);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
      text.pop_back();
    }
    text += "…";
  }
  return text;
}

json list_arguments() {
  // Built as an object, {"path": "."}, so the runner receives a JSON object as the tool's
  // arguments.
  json args = json::object();
  args["path"] = ".";
  return args;
}

// What the done frame reports for the answer; each field goes out as null when empty.
struct Marks {
  std::optional<std::string> decision;
  std::optional<std::string> use_case;
};

// Only the refuse, reroute and dlp keywords mark an answer; every other keyword leaves both fields
// empty.
Marks marks_for(Keyword keyword) {
  switch (keyword) {
  case Keyword::Refuse:
    return {"refuse", std::nullopt};
  case Keyword::Reroute:
    return {"reroute", std::nullopt};
  case Keyword::Dlp:
    return {std::nullopt, "dlp:mask:EMAIL,PERSON_NAME"};
  default:
    return {};
  }
}

// The text streamed after any tool, approval or sub-agent part; dlp and reroute put a notice
// before the usual Markdown answer, while refuse replaces it.
std::string answer_text(Keyword keyword, const std::string& message) {
  switch (keyword) {
  case Keyword::Refuse:
    return "I can't answer this: the organisation's policy does not allow it.";
  case Keyword::Dlp:
    return "I masked the e-mail address and the name in your message before the model saw it. " +
           markdown_answer(message);
  case Keyword::Reroute:
    return "Your usual model was not available in your region, so a fallback answered. " +
           markdown_answer(message);
  case Keyword::Injection:
    return injection_answer();
  case Keyword::Tasks:
    return tasks_answer();
  default:
    return markdown_answer(message);
  }
}

// --- The keyword answer

class KeywordAnswer {
public:
  // keyword_ is computed from request_.content in the initialiser list, which works only because
  // request_ is declared before keyword_; swapping the two fields would read an unset request.
  KeywordAnswer(ChatAnswerContext& context, ChatRequest request)
      : context_(context), request_(std::move(request)), keyword_(keyword_of(request_.content)) {}

  asio::awaitable<void> run() {
    // Read before the answer, so the title frame at the end goes out only when the conversation
    // had no title when this message came in.
    bool untitled = context_.conversation_untitled();
    switch (keyword_) {
    case Keyword::Tools:
      co_await three_tool_calls();
      break;
    case Keyword::Tool:
      co_await tool_call();
      break;
    case Keyword::Approve: {
      bool answered = co_await approval();
      if (!answered) {
        co_return; // the connection ended while waiting for the member
      }
      break;
    }
    case Keyword::Approvals: {
      bool answered = co_await two_approvals();
      if (!answered) {
        co_return;
      }
      break;
    }
    case Keyword::Sub:
      co_await sub_agents();
      break;
    // Fail and Cut end without a done frame or a title: fail streams a partial answer and then an
    // error frame, and cut drops the connection after a partial answer.
    case Keyword::Fail:
      co_await stream("Let me look into that");
      co_await context_.send(
          chat_frames::error("upstream_error", "The model provider failed to answer. Try again."));
      co_return;
    case Keyword::Cut:
      co_await stream("This answer will be cut short in the middle of");
      co_await context_.cut();
      co_return;
    default:
      break;
    }
    // Every keyword that gets here, including the tool, approval and sub-agent ones, goes on to
    // the streamed text and then the done frame.
    if (keyword_ == Keyword::Long) {
      co_await stream_tokens(long_answer_tokens());
    } else {
      co_await stream(answer_text(keyword_, request_.content));
    }
    co_await finish();
    if (untitled) {
      co_await context_.send(chat_frames::title_updated(title_from(request_.content)));
    }
  }

private:
  asio::awaitable<void> stream(std::string text, std::optional<std::uint32_t> sub = std::nullopt) {
    co_await stream_tokens(tokens_of(text), sub);
  }

  asio::awaitable<void> stream_tokens(std::vector<std::string> tokens,
                                      std::optional<std::uint32_t> sub = std::nullopt) {
    // Long answers use their own pace so 20,000 tokens need not take 20,000 ordinary token pauses;
    // a pace of zero sends tokens back to back.
    auto pace = keyword_ == Keyword::Long ? context_.pace().long_token : context_.pace().token;
    for (auto& token : tokens) {
      co_await context_.send(chat_frames::token(token, sub));
      // Every token counts toward the done frame's output total, including those of sub-agents.
      ++output_tokens_;
      if (pace.count() > 0) {
        co_await context_.pause(pace);
      }
    }
  }

  asio::awaitable<void> finish() {
    Marks marks = marks_for(keyword_);
    // The input count uses the same tokenising as the output: "hi there" counts as 2.
    auto input_tokens = static_cast<std::int64_t>(tokens_of(request_.content).size());
    co_await context_.send(chat_frames::done(context_.new_id("req_"), marks.decision,
                                             marks.use_case, input_tokens, output_tokens_));
  }

  // A call that succeeds, one that fails and a slow one, so every state of a tool row shows.
  asio::awaitable<void> three_tool_calls() {
    co_await context_.send(chat_frames::tool_call_started("fs.read", "README.md"));
    co_await context_.send(chat_frames::tool_result("fs.read", true, "# Project notes"));
    co_await context_.send(chat_frames::tool_call_started("shell.run", "make test"));
    co_await context_.send(
        chat_frames::tool_result("shell.run", false, "exit status 2: 3 of 41 tests failed"));
    co_await context_.send(chat_frames::tool_call_started("fs.glob", "**/*.md"));
    // Eight tool pauses before the last result keep the third call visibly running while the first
    // two have finished.
    co_await context_.pause(context_.pace().tool * 8);
    co_await context_.send(chat_frames::tool_result("fs.glob", true, "12 files"));
  }

  asio::awaitable<void> tool_call() {
    co_await context_.send(chat_frames::tool_call_started("fs.read", "README.md"));
    co_await context_.pause(context_.pace().tool);
    co_await context_.send(chat_frames::tool_result(
        "fs.read", true, "# Project notes\n\nThe plan for this quarter: ship the chat."));
  }

  asio::awaitable<bool> approval() {
    std::string approval_id = context_.new_id("apr_");
    co_await context_.send(chat_frames::approval_required(
        approval_id, "fs.list", "List the files in your first workspace folder"));
    auto approved = co_await context_.await_approval(approval_id);
    // No decision means the connection ended during the wait; false tells run to stop without a
    // done frame.
    if (!approved) {
      co_return false;
    }
    // A denial streams a note and returns true, so run still streams the usual answer and sends
    // done after it.
    if (!*approved) {
      co_await stream("You denied the tool call, so I did not run it. ");
      co_return true;
    }
    co_await context_.send(chat_frames::tool_call_started("fs.list", "."));
    auto result = co_await context_.call_approved_tool_on_runner("fs.list", list_arguments());
    // With no runner online or no answer in time, a fixed listing that says it is made up is sent
    // after one tool pause.
    if (!result) {
      co_await context_.pause(context_.pace().tool);
      co_await context_.send(chat_frames::tool_result(
          "fs.list", true, "(no runner online: a made-up listing) notes.md, plan.txt"));
      co_return true;
    }
    // The runner's result is read as an object with "ok" and "output"; a missing "ok" counts as a
    // failure and a missing "output" previews as null.
    bool ok = result->value("ok", false);
    co_await context_.send(
        chat_frames::tool_result("fs.list", ok, preview_of(result->value("output", json()))));
    co_return true;
  }

  // Two approvals at once: the member decides the newer one first, then the older one. Nothing
  // runs; the answer says what was decided.
  asio::awaitable<bool> two_approvals() {
    std::string older = context_.new_id("apr_");
    std::string newer = context_.new_id("apr_");
    co_await context_.send(chat_frames::approval_required(
        older, "fs.list", "List the files in your first workspace folder"));
    co_await context_.send(
        chat_frames::approval_required(newer, "fs.read", "Read README.md in your workspace"));
    // Waiting for the newer id first does not lose the older decision if it comes first: receive
    // stores every decision by id, and the second wait finds it at once.
    auto newer_decision = co_await context_.await_approval(newer);
    if (!newer_decision) {
      co_return false;
    }
    auto older_decision = co_await context_.await_approval(older);
    if (!older_decision) {
      co_return false;
    }
    co_await stream(decision_line("fs.read", *newer_decision) +
                    decision_line("fs.list", *older_decision));
    co_return true;
  }

  static std::string decision_line(const std::string& tool, bool approved) {
    return "You " + std::string(approved ? "approved" : "denied") + " `" + tool + "`. ";
  }

  asio::awaitable<void> sub_agents() {
    co_await context_.send(chat_frames::sub_agent(1, "started", "Search the knowledge base"));
    co_await context_.send(chat_frames::sub_agent(2, "started", "Check the policy"));
    // Tokens tagged with a sub-agent number are shown under that agent and kept out of the
    // assistant text that observe stores.
    co_await stream("Found two documents that mention it.", 1U);
    co_await context_.send(chat_frames::tool_call_started("knowledge.search", "plan", 2U));
    co_await context_.send(chat_frames::tool_result("knowledge.search", true, "2 matches", 2U));
    co_await stream("The policy allows it within the EU.", 2U);
    co_await context_.send(chat_frames::sub_agent(1, "done", ""));
    co_await context_.send(chat_frames::sub_agent(2, "done", ""));
  }

  ChatAnswerContext& context_;
  ChatRequest request_;
  Keyword keyword_;
  std::int64_t output_tokens_ = 0;
};

} // namespace

asio::awaitable<void> play_chat_steps(ChatAnswerContext& context, std::vector<ChatStep> steps) {
  StepPlayer player{context};
  for (auto& step : steps) {
    // The first step that ends the answer stops the loop; later steps are never played.
    bool go_on = co_await player.play(std::move(step));
    if (!go_on) {
      co_return;
    }
  }
}

asio::awaitable<void> keyword_answer(ChatAnswerContext& context, ChatRequest request) {
  // The request is moved into KeywordAnswer, which keeps it for the whole answer.
  KeywordAnswer answer(context, std::move(request));
  co_await answer.run();
}

} // namespace fake_service
