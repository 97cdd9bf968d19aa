/*
 * Turns the stored messages of a conversation into transcript turns, and merges a loaded history
 * with the turns already on screen. Each message's role maps to a TurnRole, and its JSON content
 * becomes text in one of three ways: a string as it stands, an array from its parts' texts, or an
 * object from its text or output. Only object content carries a request id, decision and use case.
 * The merge keeps every loaded turn except the stored copies of answers already live, then puts
 * the live turns after them.
 */
#include "ui/chat/conversation/history.hpp"

#include "base/json_writer.hpp"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui::chat::conversation {
namespace {

using transcript::Turn;
using transcript::TurnList;
using transcript::TurnRole;

// Any other role string, an empty or unknown one included, becomes User.
TurnRole role_of(std::string_view role) {
  if (role == "assistant") {
    return TurnRole::Assistant;
  }
  if (role == "system") {
    return TurnRole::System;
  }
  if (role == "tool") {
    return TurnRole::Tool;
  }
  return TurnRole::User;
}

// An absent key and a value that is not a string both give nullopt; no value is converted.
std::optional<std::string> string_member(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

// A string "text" wins; otherwise "output" is used, and an output that is not a string is written
// out as JSON, so {"output": {"a": 1}} shows that object's JSON text. With neither member the text
// is empty.
std::string object_text(const nlohmann::json& content) {
  if (auto text = string_member(content, "text")) {
    return *text;
  }
  auto output = content.find("output");
  if (output == content.end()) {
    return {};
  }
  return output->is_string() ? output->get<std::string>() : base::json::write_value(*output);
}

bool is_answer_with_request(const Turn& turn) {
  return turn.role == TurnRole::Assistant && turn.request_id.has_value();
}

} // namespace

Turn turn_from_message(std::string_view role, const nlohmann::json& content) {
  Turn turn;
  turn.role = role_of(role);
  if (content.is_string()) {
    turn.text = content.get<std::string>();
  } else if (content.is_array()) {
    std::string text;
    // Parts are joined with no separator; a part that is not an object, or has no string "text",
    // adds nothing.
    for (const auto& part : content_text_parts(content.get_ref<const nlohmann::json::array_t&>())) {
      text += part;
    }
    turn.text = text; // sized once: a stored turn keeps no room to grow
  } else if (content.is_object()) {
    turn.text = object_text(content);
    // String and array content leave these three members empty; content of any other JSON type
    // leaves the text empty as well.
    turn.request_id = string_member(content, "request_id");
    turn.decision = string_member(content, "decision");
    turn.use_case = string_member(content, "use_case");
  }
  return turn;
}

std::vector<std::string> content_text_parts(const nlohmann::json::array_t& parts) {
  std::vector<std::string> texts;
  for (const auto& part : parts) {
    if (part.is_object()) {
      if (auto text = string_member(part, "text")) {
        texts.push_back(std::move(*text));
      }
    }
  }
  return texts;
}

TurnList merge_loaded_turns(const TurnList& current, TurnList loaded) {
  // How many live answers carry each request id: each stands for one stored answer.
  std::unordered_map<std::string, std::size_t> live_answers;
  for (const auto& turn : current) {
    if (is_answer_with_request(*turn)) {
      ++live_answers[*turn->request_id];
    }
  }
  // The stored copy of a live answer is the newest stored answer with its id.
  std::vector<bool> stands_for_live(loaded.size(), false);
  // Walks from newest to oldest so the newest stored answers claim the live counts first: one live
  // answer with id r1 against stored r1 answers at 2 and 5 marks only 5, and 2 is kept.
  for (std::size_t i = loaded.size(); i-- > 0;) {
    if (!is_answer_with_request(*loaded[i])) {
      continue;
    }
    auto live = live_answers.find(*loaded[i]->request_id);
    if (live != live_answers.end() && live->second > 0) {
      --live->second;
      stands_for_live[i] = true;
    }
  }
  TurnList merged;
  merged.reserve(loaded.size() + current.size());
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    if (!stands_for_live[i]) {
      merged.push_back(std::move(loaded[i]));
    }
  }
  // Live turns follow the loaded ones in their own order, so history always comes first.
  merged.insert(merged.end(), current.begin(), current.end());
  return merged;
}

} // namespace ui::chat::conversation
