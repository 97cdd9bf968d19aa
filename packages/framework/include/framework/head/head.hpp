#pragma once
// Elements of the document head. They are placed in `<head>` wherever they stand in the tree and
// leave it when their component unmounts.
//
//   fragment(head::meta("color-scheme", "dark"), head::stylesheet("trelm.css"), content)

#include "framework/dom/node.hpp"

#include <string>

namespace framework::head {

Node meta(std::string name, std::string content);

// One link element per href, however many components ask for it; it leaves when the last does.
Node stylesheet(std::string href);

// An inline script, inserted as a real script element with text content, so that the page runs it
// when it is inserted (and its Content-Security-Policy checks it by hash).
Node script(std::string text);

} // namespace framework::head
