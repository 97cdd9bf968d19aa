/*
 * Builds transcript turns from stored chat messages and merges a newly loaded history with the
 * turns already on screen. turn_from_message reads a role name and content that may be a string,
 * an array of parts or an object. merge_loaded_turns finds how many leading on-screen turns the
 * end of the loaded list already holds. It keeps the loaded copies of those, filling assistant
 * ones with fields only the screen knew, and appends the remaining on-screen turns after them.
 */
#include "ui/chat/realtime/history.hpp"

#include "base/json_writer.hpp"

#include <algorithm>
#include <utility>

namespace ui::chat::realtime {
namespace {

using transcript::Turn;
using transcript::TurnList;
using transcript::TurnRole;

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
  // Any role not named above, an empty one included, reads as a user turn.
  return TurnRole::User;
}

std::optional<std::string> string_member(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

std::string object_text(const nlohmann::json& content) {
  if (auto text = string_member(content, "text")) {
    return *text;
  }
  auto output = content.find("output");
  if (output == content.end()) {
    return {};
  }
  // With no text, an output that is not a string is written back out as JSON, so a structured tool
  // result still yields text.
  return output->is_string() ? output->get<std::string>() : base::json::write_value(*output);
}

// Whether the loaded turn is the stored form of the current one.
bool holds(const Turn& loaded, const Turn& current) {
  // A turn still streaming never counts as stored. When both turns have a request id, the id alone
  // decides; otherwise the texts must match.
  if (current.streaming || loaded.role != current.role) {
    return false;
  }
  if (loaded.request_id && current.request_id) {
    return *loaded.request_id == *current.request_id;
  }
  return loaded.text == current.text;
}

// How many of the first current turns the end of the loaded list holds, one by one.
std::size_t held_count(const TurnList& loaded, const TurnList& current) {
  // Tries the longest overlap first, so the first match is the largest. E.g. loaded [A,B,C] and
  // current [B,C,D] fail at count 3 (A against B) and match at count 2.
  for (std::size_t count = std::min(loaded.size(), current.size()); count > 0; --count) {
    std::size_t start = loaded.size() - count;
    bool all = true;
    for (std::size_t i = 0; i < count && all; ++i) {
      all = holds(*loaded[start + i], *current[i]);
    }
    if (all) {
      return count;
    }
  }
  return 0;
}

// Fills only a field the stored turn lacks, so a value that came with the loaded history wins over
// the one on screen.
void fill_in(std::optional<std::string>& loaded, const std::optional<std::string>& current) {
  if (!loaded) {
    loaded = current;
  }
}

} // namespace

Turn turn_from_message(std::string_view role, const nlohmann::json& content) {
  Turn turn;
  turn.role = role_of(role);
  if (content.is_string()) {
    turn.text = content.get<std::string>();
  } else if (content.is_array()) {
    for (const auto& part : content_text_parts(content.get_ref<const nlohmann::json::array_t&>())) {
      turn.text += part;
    }
  } else if (content.is_object()) {
    turn.text = object_text(content);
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
  std::size_t held = held_count(loaded, current);
  std::size_t start = loaded.size() - held;
  for (std::size_t i = 0; i < held; ++i) {
    // Only assistant turns take the screen's request id, decision and use case; other held turns
    // stay exactly as loaded.
    if (loaded[start + i]->role != TurnRole::Assistant) {
      continue;
    }
    const Turn& on_screen = *current[i];
    Turn stored = *loaded[start + i];
    fill_in(stored.request_id, on_screen.request_id);
    fill_in(stored.decision, on_screen.decision);
    fill_in(stored.use_case, on_screen.use_case);
    // Puts a new shared turn built from the copy in place, rather than editing the turn the old
    // pointer refers to.
    loaded[start + i] = framework::Shared<Turn>(std::move(stored));
  }
  // Current turns past the held ones follow the loaded history in on-screen order. A streaming
  // turn never holds, so it always lands here.
  loaded.insert(loaded.end(), current.begin() + static_cast<std::ptrdiff_t>(held), current.end());
  return loaded;
}

} // namespace ui::chat::realtime
