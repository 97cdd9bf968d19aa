#include "fake_service/test_control.hpp"

#include "base/uuid.hpp"
#include "server_routes.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

namespace fake_service {
namespace {

// Ordered, so that scripted chat events keep the key order the test wrote ("type" first).
using Json = nlohmann::ordered_json;

HttpResponse done() {
  return HttpResponse::json(R"({"ok":true})");
}

// The requests the command asks for: once per "times", or always when it is left out.
template <class Once, class Always>
void repeat(const Json& command, const Once& once, const Always& always) {
  // With "times" the request is scripted that many times, so zero or a negative count scripts
  // nothing; without it one standing answer is set.
  if (command.contains("times")) {
    for (int i = 0; i < command["times"].get<int>(); ++i) {
      once();
    }
  } else {
    always();
  }
}

// The chat answers the control route scripted, one per message, oldest first.
class ScriptedChatAnswers {
public:
  // A queue of answers, handed out oldest first; next() gives nullopt once it is empty.
  void push(std::vector<ChatStep> steps) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(steps));
  }
  void clear() {
    std::lock_guard lock(mutex_);
    answers_.clear();
  }
  std::optional<std::vector<ChatStep>> next() {
    std::lock_guard lock(mutex_);
    if (answers_.empty()) {
      return std::nullopt;
    }
    std::vector<ChatStep> steps = std::move(answers_.front());
    answers_.pop_front();
    return steps;
  }

private:
  std::mutex mutex_;
  std::deque<std::vector<ChatStep>> answers_;
};

// Holds references only; the shared_ptr in the route handler keeps the bundle, not the referenced
// parts, alive.
struct Control {
  Server& server;
  State& state;
  ScriptedAnswers& scripts;
  ChatSocket& chat;
  RunnerControl& runners;
  // Shared, so the script installed on the chat socket keeps the queue alive and sees every later
  // push.
  std::shared_ptr<ScriptedChatAnswers> chat_answers;
};

// False for an unknown email, an account without an organisation, or a list other than "knowledge"
// or "models"; the records are appended as given.
bool append_records(State& state, const std::string& email, const std::string& list,
                    const Json& records) {
  return state.update([&](Data& data) {
    Account* account = data.account_by_email(email);
    Organisation* organisation = account ? data.organisation(account->org_id) : nullptr;
    if (!organisation || (list != "knowledge" && list != "models")) {
      return false;
    }
    auto& target = list == "knowledge" ? organisation->knowledge : organisation->models;
    for (const auto& record : records) {
      target.push_back(record);
    }
    return true;
  });
}

// Scripts the next message's answer; the script stays installed (a reset of the chat removes it,
// so it is installed again each time).
void script_answer(Control& control, const Json& frames) {
  // A frame with "pause_ms" becomes a pause, one with "await_approval" a wait for that approval,
  // and any other is sent as its JSON text, keeping the test's key order.
  std::vector<ChatStep> steps;
  for (const auto& frame : frames) {
    if (frame.contains("pause_ms")) {
      steps.push_back(
          ChatStep{ChatStep::Pause{std::chrono::milliseconds(frame["pause_ms"].get<long>())}});
    } else if (frame.contains("await_approval")) {
      steps.push_back(
          ChatStep{ChatStep::AwaitApproval{frame["await_approval"].get<std::string>()}});
    } else {
      steps.push_back(ChatStep{ChatStep::Frame{frame.dump()}});
    }
  }
  control.chat_answers->push(std::move(steps));
  // Each call queues one more answer and installs the script again, so answers queued by earlier
  // calls are still served in order.
  control.chat.script(
      [answers = control.chat_answers](const ChatRequest&) { return answers->next(); });
}

// e.g. counted("held", 2) answers {"ok":true,"held":2}.
HttpResponse counted(const char* key, std::size_t count) {
  return HttpResponse::json(Json{{"ok", true}, {key, count}}.dump());
}

// "hold", "held" or "release" of what the command names: a server function's answers by their
// "path", or the chat events of one type by their "event".
HttpResponse hold_command(const std::string& op, const Json& command, Control& control) {
  const bool by_path = command.contains("path");
  // True when both or neither key is present, and both cases are refused.
  if (by_path == command.contains("event")) {
    return error_answer(400, "a hold names either a \"path\" or an \"event\"");
  }
  const std::string name = command.at(by_path ? "path" : "event");
  if (op == "hold") {
    by_path ? control.scripts.hold(name) : control.chat.hold_events(name);
    return done();
  }
  if (op == "held") {
    return counted("held", by_path ? control.scripts.held(name) : control.chat.held_events(name));
  }
  // Reached only for "release"; nullopt means nothing was held under that name.
  auto released = by_path ? control.scripts.release(name) : control.chat.release_events(name);
  return released ? counted("released", *released) : error_answer(404, "nothing holds " + name);
}

// How many requests the server has received whose path matches `pattern` ("*" stands for any one
// segment), WebSocket upgrades included.
std::size_t requests_matching(const Server& server, const std::string& pattern) {
  const detail::Route route{pattern, detail::split_path(pattern), HttpHandler{}};
  const auto requests = server.requests();
  return static_cast<std::size_t>(std::ranges::count_if(
      requests, [&](const HttpRequest& request) { return route.matches(request.segments()); }));
}

// "runner_calls" and "runner_results", on the newest connected runner.
HttpResponse runner_command(const std::string& op, const Json& command, RunnerControl& runners) {
  const auto connection = runners.newest_live_connection();
  if (!connection) {
    return error_answer(404, "no runner is connected");
  }
  if (op == "runner_results") {
    const auto frames = runners.frames(*connection);
    return counted("count", static_cast<std::size_t>(
                                std::ranges::count_if(frames, [](const std::string& frame) {
                                  // Matched as text, so only frames spelling the pair exactly like
                                  // this are counted.
                                  return frame.find(R"("type":"tool_result")") != std::string::npos;
                                })));
  }
  const std::string tool = command.at("tool");
  // Printed and parsed again to turn the ordered value into the plain nlohmann::json the frame
  // builder takes.
  const nlohmann::json args = nlohmann::json::parse(command.at("args").dump());
  const bool approved = command.value("approved", false);
  // Each call gets a fresh id, and when approved a second fresh id is passed as well.
  for (int i = 0; i < command.at("count").get<int>(); ++i) {
    const std::string id = base::Uuid::generate_v4().to_string();
    runners.send(*connection, RunnerControl::tool_call_frame(
                                  id, tool, args,
                                  approved ? std::optional(base::Uuid::generate_v4().to_string())
                                           : std::nullopt));
  }
  return done();
}

HttpResponse run_command(const Json& command, Control& control) {
  State& state = control.state;
  ScriptedAnswers& scripts = control.scripts;
  // A missing "op" becomes empty and falls through to the unknown-command answer.
  const std::string op = command.value("op", "");
  if (op == "fail") {
    const std::string path = command.at("path");
    // Status defaults to 500 and the message to "scripted failure".
    HttpResponse answer = error_answer(command.value("status", 500u),
                                       command.value("message", std::string("scripted failure")));
    repeat(
        command, [&] { scripts.once(path, answer); }, [&] { scripts.always(path, answer); });
    return done();
  }
  if (op == "hold" || op == "held" || op == "release") {
    return hold_command(op, command, control);
  }
  if (op == "billing") {
    return set_billing_blocked(state, command.at("email"), command.at("blocked"))
               ? done()
               : error_answer(404, "no such account");
  }
  if (op == "conversations") {
    return add_generated_conversations(state, command.at("email"), command.at("count"))
               ? done()
               : error_answer(404, "no such account");
  }
  if (op == "append") {
    return append_records(state, command.at("email"), command.at("list"), command.at("records"))
               ? done()
               : error_answer(404, "no such account or list");
  }
  if (op == "account") {
    auto optional_text = [&](const char* key) {
      return command.contains(key) ? std::optional<std::string>(command[key].get<std::string>())
                                   : std::nullopt;
    };
    return change_account(state, command.at("email"), optional_text("org_name"),
                          optional_text("new_email"))
               ? done()
               : error_answer(404, "no such account, or the new address is taken");
  }
  if (op == "requests") {
    return counted("count", requests_matching(control.server, command.at("path")));
  }
  if (op == "answer") {
    script_answer(control, command.at("frames"));
    return done();
  }
  if (op == "runner_calls" || op == "runner_results") {
    return runner_command(op, command, control.runners);
  }
  if (op == "clear") {
    scripts.clear();
    control.chat.reset(); // and every held event let go
    control.chat_answers->clear();
    return done();
  }
  return error_answer(400, "unknown control command: " + op);
}

} // namespace

// Both fields change together: blocked means status "past_due", unblocked "active".
bool set_billing_blocked(State& state, const std::string& email, bool blocked) {
  return state.update([&](Data& data) {
    Account* account = data.account_by_email(email);
    Organisation* organisation = account ? data.organisation(account->org_id) : nullptr;
    if (!organisation) {
      return false;
    }
    organisation->billing["blocked"] = blocked;
    organisation->billing["status"] = blocked ? "past_due" : "active";
    return true;
  });
}

bool change_account(State& state, const std::string& email,
                    const std::optional<std::string>& org_name,
                    const std::optional<std::string>& new_email) {
  return state.update([&](Data& data) {
    Account* account = data.account_by_email(email);
    Organisation* organisation = account ? data.organisation(account->org_id) : nullptr;
    // Refused when another account already uses the new address; passing the current address is
    // allowed.
    if (!organisation || (new_email && *new_email != email && data.account_by_email(*new_email))) {
      return false;
    }
    if (org_name) {
      organisation->name = *org_name;
    }
    if (new_email) {
      account->email = *new_email;
    }
    return true;
  });
}

bool add_generated_conversations(State& state, const std::string& email, std::size_t count) {
  static constexpr std::array<const char*, 6> kTopics = {"Quarterly report",   "Release checklist",
                                                         "Customer follow-up", "Travel plan",
                                                         "Hiring notes",       "Incident review"};
  static constexpr std::array<const char*, 3> kModels = {
      "mistral/mistral-small-latest", "scaleway/llama-3.3-70b-instruct", "openai/gpt-5.1"};
  // A handful of days, so every group has rows; written once, not per conversation.
  std::array<std::string, 4> days = {timestamp_earlier_today(10), timestamp_on_day(1, 10),
                                     timestamp_on_day(3, 10), timestamp_on_day(40, 10)};
  return state.update([&](Data& data) {
    Account* account = data.account_by_email(email);
    if (!account) {
      return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
      Conversation conversation;
      // Numbered from the current total, so with 5 conversations already present the ids run from
      // conv_gen_5.
      conversation.id = "conv_gen_" + std::to_string(data.conversations.size());
      conversation.owner_user_id = account->user_id;
      // Topics cycle, so i = 7 gives "Release checklist 8".
      conversation.title = std::string(kTopics[i % kTopics.size()]) + " " + std::to_string(i + 1);
      conversation.model = kModels[i % kModels.size()];
      conversation.updated_at =
          days[std::min(i * days.size() / std::max<std::size_t>(count, 1), days.size() - 1)];
      data.conversations.push_back(std::move(conversation));
    }
    return true;
  });
}

void install_test_control(Server& server, State& state, ScriptedAnswers& scripts, ChatSocket& chat,
                          RunnerControl& runners) {
  auto control = std::make_shared<Control>(
      Control{server, state, scripts, chat, runners, std::make_shared<ScriptedChatAnswers>()});
  server.http("/_stand-in/control", [control](const HttpRequest& request) {
    if (request.method != "POST") {
      return error_answer(405, "the control route is called with POST");
    }
    // Parse errors, and the errors that at() and get() throw on missing fields or wrong types, all
    // end up here as 400.
    try {
      return run_command(Json::parse(request.body), *control);
    } catch (const Json::exception& error) {
      return error_answer(400, std::string("unreadable control command: ") + error.what());
    }
  });
}

} // namespace fake_service
