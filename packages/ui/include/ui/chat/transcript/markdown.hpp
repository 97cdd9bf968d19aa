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
// Known limits:
// - The parser (md4c) differs from the CommonMark reference on about ten of its 650-odd examples:
//   tabs used to indent nested list items, and whether a few lists with blank lines between
//   nested items are tight or loose (their spacing).
// - An answer whose HTML would exceed the size limit (20 times the text, at least 64 KiB, at most
//   1 MiB) is shown whole as escaped text in a <pre>, not partly rendered.
// - Only an http(s) image keeps its source, and the page's Content-Security-Policy loads none from
//   the network: a remote image shows as a broken image with its alternative text. Any other image
//   (a relative path would be asked of the app's own scheme) is written without a source, so the
//   page requests nothing for it.
// - Converted one block at a time while streaming (markdown_blocks.hpp), a reference definition
//   reaches only its own block until the answer's final conversion.
//
// Pure functions: any thread may call them.

#include <optional>
#include <string>
#include <string_view>

namespace ui::chat::transcript {

// The Markdown text as HTML.
std::string markdown_to_html(std::string_view markdown);

// The destination to write for a link destination (entities and escapes already decoded): kept
// unchanged when it is an http, https or mailto URL, a relative reference or a "#fragment";
// anything else, whatever its scheme, becomes "#". Whether a destination has a scheme is decided
// as a browser decides it ("foo):" is a relative path).
std::string sanitize_markdown_link(std::string_view destination);

// The source to write for an image destination: kept unchanged when it is an http or https URL;
// none for anything else, relative references included.
std::optional<std::string> sanitize_markdown_image_source(std::string_view destination);

} // namespace ui::chat::transcript
