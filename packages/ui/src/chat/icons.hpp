#pragma once
// Line icons drawn the same in several places of the conversation view. Each returns the svg
// element as a builder, so a caller can add its class or size.
//
// UI thread only (they build nodes).

#include "framework/dom/node.hpp"

namespace ui::chat {

// A padlock: the audit seal and the approval card.
framework::Element padlock_icon();

// A shield: the DLP badge (stroke width 2) and the composer's policy note.
framework::Element shield_icon();

} // namespace ui::chat
