#pragma once
// Answers and sub-agent outputs are Markdown written by a model: this turns them into HTML that is
// safe to use as an element's inner HTML.
//
// The dialect is CommonMark with exactly three extensions: tables, strikethrough and task lists.
// Raw HTML is shown as text, and link and image destinations (inline, reference and autolinks)
// pass through an allow-list. Conversion takes time linear in the input, and an output that would
// grow beyond a sane size is replaced by the input shown as escaped text, so no answer can stall
// the UI thread or flood the page.
//
// Pure functions: any thread may call them.

#include <string>
#include <string_view>

namespace ui::chat::transcript {

// The Markdown text as HTML.
std::string markdown_to_html(std::string_view markdown);

// The destination to write for a link or image destination (entities already decoded): kept
// unchanged when it is an http, https or mailto URL, a relative reference or a "#fragment";
// anything else, whatever its scheme, becomes "#".
std::string sanitize_markdown_link(std::string_view destination);

} // namespace ui::chat::transcript
