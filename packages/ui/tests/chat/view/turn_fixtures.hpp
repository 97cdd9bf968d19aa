/*
 * Each builder starts from a default-constructed Turn or from one of TurnItem's nested
 * alternatives (Tool, SubAgent, Approval), moves its string arguments in and returns by value.
 * turn_list then moves a vector of such turns into a TurnList, and answer can carry items made by
 * the other builders.
 */
#pragma once
// Turns and items for the conversation view's tests, built the way the writers build them.

#include "ui/chat/transcript/turn.hpp"

#include <optional>
#include <string>
#include <vector>

namespace view_testing {

using ui::chat::transcript::ApprovalStatus;
using ui::chat::transcript::GrowingText;
using ui::chat::transcript::ToolResult;
using ui::chat::transcript::Turn;
using ui::chat::transcript::TurnItem;
using ui::chat::transcript::TurnList;
using ui::chat::transcript::TurnRole;

inline Turn user_turn(std::string text) {
  Turn turn;
  turn.text = std::move(text);
  turn.role = TurnRole::User;
  return turn;
}

// The defaults give a finished answer with no items; pass streaming = true for one still being
// written.
inline Turn answer(std::string text, bool streaming = false, std::vector<TurnItem> items = {}) {
  Turn turn;
  turn.text = std::move(text);
  turn.role = TurnRole::Assistant;
  turn.streaming = streaming;
  turn.items = std::move(items);
  return turn;
}

// The turns as the open conversation holds them, each shared.
inline TurnList turn_list(std::vector<Turn> turns) {
  TurnList list;
  list.reserve(turns.size());
  for (auto& turn : turns) {
    list.emplace_back(std::move(turn));
  }
  return list;
}

inline TurnItem tool(std::string name, std::string args = "",
                     std::optional<ToolResult> result = std::nullopt) {
  // The fourth member of Tool is left empty by this builder.
  return TurnItem{
      TurnItem::Tool{std::move(name), std::move(args), std::move(result), std::nullopt}};
}

inline TurnItem sub_agent(std::uint32_t sub, std::string status, std::string task = "",
                          std::string output = "") {
  // sub is the first parameter but the last member, and output is wrapped in GrowingText.
  return TurnItem{TurnItem::SubAgent{std::move(status), std::move(task), GrowingText(output), sub}};
}

inline TurnItem approval(std::string id, std::string tool_name,
                         ApprovalStatus status = ApprovalStatus::Pending,
                         std::string summary = "") {
  // summary comes before status in Approval's member order, which is the reverse of the parameter
  // order.
  return TurnItem{
      TurnItem::Approval{std::move(id), std::move(tool_name), std::move(summary), status}};
}

} // namespace view_testing
