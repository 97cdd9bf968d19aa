#pragma once
// Markdown that may still grow (an answer while it streams, a sub-agent's output while it runs)
// as a "chat-msg md" element.
//
// While it grows, the message is a keyed list of top-level blocks: a finished block is converted
// once and keeps its node, only the open last block is converted again when text arrives.
// Finished blocks are held in groups whose nodes stay the same, so new text costs the open block
// and a handful of comparisons, whatever the length of the text. Once it no longer grows, the
// whole text is converted once (a reference definition then reaches every block).
//
// UI thread only.

#include "framework/dom/node.hpp"

#include <string_view>

namespace ui::chat::transcript {

class StreamedBlocks;

// The blocks of one message converted so far, kept by the component that shows the message (a
// hook: call it on every render, before any condition).
StreamedBlocks& use_streamed_blocks();

// The message element for `markdown`, with the blocks its component keeps.
framework::Node markdown_message(StreamedBlocks& blocks, std::string_view markdown, bool growing);

} // namespace ui::chat::transcript
