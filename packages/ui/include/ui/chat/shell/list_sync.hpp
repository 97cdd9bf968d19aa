#pragma once
// How a conversation's new title reaches the sidebar: the chat page provides this context, the
// open conversation calls it when the member renames the conversation or the service retitles it.
//
// UI thread only.

#include "framework/reactive/hooks.hpp"

#include <string>

namespace ui::chat::shell {

struct ChatListSync {
  // Replaces the title of the first sidebar entry with this id (stored as given); nothing when no
  // entry has it.
  framework::Callback<void(std::string id, std::string title)> retitle;

  bool operator==(const ChatListSync&) const = default;
};

} // namespace ui::chat::shell
