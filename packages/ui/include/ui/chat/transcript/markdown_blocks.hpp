#pragma once
// A streaming answer is shown as a keyed list of top-level Markdown blocks: each finished block is
// converted once and only the open last block is converted again as text arrives.
//
// A block is finished when no text appended later can change its HTML, with one exception: a link
// reference definition later in the answer can turn an earlier "[text][label]" into a link, and
// one defined in an earlier block does not reach a block converted on its own. Answers get one
// full conversion when they close, which puts such links right.
//
// Pure function: any thread may call it.

#include <cstddef>
#include <string_view>
#include <vector>

namespace ui::chat::transcript {

// Where the finished top-level blocks of a growing Markdown text end, in increasing order. Each
// offset ends one block and starts the next, so with the offsets b1 < ... < bn the blocks are
// [0, b1), [b1, b2), ..., [bn, end), the last one open; converted on their own with
// `markdown_to_html`, their HTML put together is the HTML of the whole text.
//
// `resume_at` is 0 or an offset an earlier call returned for a text that this one extends; the
// scan then starts there and only offsets after it are returned, so a stream pays per call for
// its open block, not for the whole answer.
std::vector<std::size_t> finished_markdown_blocks(std::string_view text, std::size_t resume_at = 0);

} // namespace ui::chat::transcript
