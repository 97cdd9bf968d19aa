// Fuzzes the Markdown converter with arbitrary answers. Whatever the bytes, its HTML is balanced
// and properly nested, holds only the elements and attributes the writer writes, and links and
// images only where the allow-list lets them (markdown_html_check.hpp); and so is the HTML of each
// block that a streaming answer converts on its own.

#include "markdown_html_check.hpp"
#include "ui/chat/transcript/markdown.hpp"
#include "ui/chat/transcript/markdown_blocks.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void expect_sound(std::string_view markdown, const std::string& html) {
  if (auto fault = markdown_check::markdown_html_fault(html)) {
    std::fprintf(stderr, "fault: %s\nmarkdown: %.*s\nhtml: %s\n", fault->c_str(),
                 static_cast<int>(markdown.size()), markdown.data(), html.c_str());
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view markdown(reinterpret_cast<const char*>(data), size);
  expect_sound(markdown, ui::chat::transcript::markdown_to_html(markdown));

  std::size_t begin = 0;
  for (std::size_t end : ui::chat::transcript::finished_markdown_blocks(markdown)) {
    std::string_view block = markdown.substr(begin, end - begin);
    expect_sound(block, ui::chat::transcript::markdown_to_html(block));
    begin = end;
  }
  std::string_view open = markdown.substr(begin);
  expect_sound(open, ui::chat::transcript::markdown_to_html(open));
  return 0;
}
