#pragma once
// An independent reading of what markdown_to_html writes, as strict as a browser's parser would
// need it to be for the page to look as the answer meant: the first fault found, or none.
//
// Faults: an element left open, a close that matches nothing or cuts across another element, a
// block element inside an inline one or a paragraph, a link inside a link, text loose in a table's
// rows; any tag or attribute the writer has no reason to write, an unescaped "<", "\"" or "&"; a
// link whose scheme (as a browser reads the attribute) is not http, https or mailto, an image
// source that is not http(s).
//
// Shared by the unit tests and the fuzz target.

#include <optional>
#include <string>
#include <string_view>

namespace markdown_check {

std::optional<std::string> markdown_html_fault(std::string_view html);

} // namespace markdown_check
