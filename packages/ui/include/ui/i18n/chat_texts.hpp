#pragma once
// The chat page's text table.

#include "ui/i18n/lang.hpp"

#include <array>
#include <cstddef>
#include <string_view>

namespace ui::i18n {

// The texts of the chat page, one instance per language, all with the same entries in the same
// order. Other code names an entry by its field or by its index (`at`). The English text of
// each entry stands beside its field.
struct ChatTexts {
  // 0: "Conversations"
  std::string_view conversations;
  // 1: "New"
  std::string_view new_conversation;
  // 2: "No conversations yet."
  std::string_view no_conversations;
  // 3: "Start a conversation"
  std::string_view start_conversation;
  // 4: "Pick a model and send a message to begin."
  std::string_view start_hint;
  // 5: "Model"
  std::string_view model;
  // 6: "Loading messages…"
  std::string_view loading_messages;
  // 7: "Failed to load:"
  std::string_view failed_to_load;
  // 8: "You"
  std::string_view you;
  // 9: "Assistant"
  std::string_view assistant;
  // 10: "Sealed"
  std::string_view sealed;
  // 11: "View this turn's seal in the audit log"
  std::string_view seal_link_title;
  // 12: "in-region"
  std::string_view gate_in_region;
  // 13: "fallback"
  std::string_view gate_fallback;
  // 14: "blocked"
  std::string_view gate_blocked;
  // 15: "Tokenized"
  std::string_view dlp_tokenized;
  // 16: "Masked"
  std::string_view dlp_masked;
  // 17: "Blocked"
  std::string_view dlp_blocked;
  // 18: "Flagged"
  std::string_view dlp_flagged;
  // 19: "Person name"
  std::string_view kind_person_name;
  // 20: "Email"
  std::string_view kind_email;
  // 21: "Tool"
  std::string_view tool;
  // 22: "ok"
  std::string_view tool_ok;
  // 23: "failed"
  std::string_view tool_failed;
  // 24: "Sub-agent"
  std::string_view sub_agent;
  // 25: "running"
  std::string_view sub_agent_running;
  // 26: "done"
  std::string_view sub_agent_done;
  // 27: "failed"
  std::string_view sub_agent_failed;
  // 28: "Streaming"
  std::string_view streaming;
  // 29: "Message"
  std::string_view message_placeholder;
  // 30: "Send"
  std::string_view send;
  // 31: "Sending…"
  std::string_view sending;
  // 32: "You have read-only access to this conversation."
  std::string_view read_only_notice;
  // 33: "⏎ send · ⇧⏎ new line"
  std::string_view composer_keys_hint;
  // 34: "runs through your live policy · sealed to the audit chain"
  std::string_view composer_policy_hint;
  // 35: "Awaiting gate:"
  std::string_view awaiting_gate;
  // 36: "This command needs your approval before it runs."
  std::string_view approval_needed;
  // 37: "Approve"
  std::string_view approve;
  // 38: "Deny"
  std::string_view deny;
  // 39: "Approved"
  std::string_view approved;
  // 40: "Denied"
  std::string_view denied;
  // 41: "Runner"
  std::string_view runner;
  // 42: "Online"
  std::string_view runner_online;
  // 43: "Offline"
  std::string_view runner_offline;
  // 44: "No runner connected"
  std::string_view no_runner;
  // 45: "Connect a runner"
  std::string_view connect_runner;
  // 46: "Runner name"
  std::string_view runner_name;
  // 47: "Create"
  std::string_view create;
  // 48: "Creating…"
  std::string_view creating;
  // 49: "Runner install token"
  std::string_view install_token;
  // 50: "Copy this token now. It is shown once."
  std::string_view install_token_notice;
  // 51: "Copy"
  std::string_view copy;
  // 52: "Copied"
  std::string_view copied;
  // 53: "Done"
  std::string_view done;
  // 54: "Cancel"
  std::string_view cancel;
  // 55: "Run this on your machine:"
  std::string_view run_on_machine;
  // 56: "Or use the Trelm Chat desktop app, which bundles the runner automatically."
  std::string_view desktop_app_hint;
  // 57: "Signed in"
  std::string_view signed_in;
  // 58: "Sign out"
  std::string_view sign_out;
  // 59: "Desktop app"
  std::string_view desktop_app;
  // 60: "Console"
  std::string_view console;
  // 61: "Search models…"
  std::string_view search_models;
  // 62: "All"
  std::string_view all_providers;
  // 63: "No models match."
  std::string_view no_models_match;
  // 64: "Eligible under your policy"
  std::string_view policy_eligible;
  // 65: "Blocked by residency policy"
  std::string_view residency_blocked;
  // 66: "Reasoning"
  std::string_view cap_reasoning;
  // 67: "Vision"
  std::string_view cap_vision;
  // 68: "Tools"
  std::string_view cap_tools;
  // 69: "In"
  std::string_view price_in;
  // 70: "Out"
  std::string_view price_out;
  // 71: "Search conversations…"
  std::string_view search_conversations;
  // 72: "Today"
  std::string_view today;
  // 73: "Yesterday"
  std::string_view yesterday;
  // 74: "Older"
  std::string_view older;
  // 75: "Quick"
  std::string_view mode_quick;
  // 76: "Agent"
  std::string_view mode_agent;
  // 77: "Knowledge"
  std::string_view mode_knowledge;
  // 78: "Rename"
  std::string_view rename;
  // 79: "Save"
  std::string_view save;
  // 80: "Policies"
  std::string_view policies;
  // 81: "More actions"
  std::string_view more_actions;
  // 82: "Make private"
  std::string_view make_private;
  // 83: "Delete conversation"
  std::string_view delete_conversation;
  // 84: "Delete this conversation?"
  std::string_view delete_confirm;
  // 85: "Clear messages"
  std::string_view clear_messages;
  // 86: "Clear all messages?"
  std::string_view clear_confirm;
  // 87: "Message content cleared."
  std::string_view messages_cleared;
  // 88: "Could not clear messages."
  std::string_view clear_failed;
  // 89: "Conversation title"
  std::string_view conversation_title;
  // 90: "Knowledge"
  std::string_view knowledge;
  // 91: "No documents uploaded yet."
  std::string_view no_documents;
  // 92: "Usage is paused until billing is active."
  std::string_view billing_paused;
  // 93: "Manage billing"
  std::string_view manage_billing;
  // 94: "Open menu"
  std::string_view open_menu;
  // 95: "Language"
  std::string_view language;
  // 96: "the earlier messages did not arrive in time."
  std::string_view history_not_arrived;

  static constexpr std::size_t count = 97;

  // Entry `index`, counted from 0 in field order; empty when `index` is not below `count`.
  std::string_view at(std::size_t index) const;

  bool operator==(const ChatTexts&) const = default;
};

// The instances of the seven languages, in the order of `Lang`.
extern const std::array<const ChatTexts*, Lang::count> chat_texts_by_lang;

// The instance of `lang`.
const ChatTexts& chat_texts(Lang lang);

} // namespace ui::i18n
