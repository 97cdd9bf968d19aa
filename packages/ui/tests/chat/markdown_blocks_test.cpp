// finished_markdown_blocks: which blocks of a growing answer are finished, and the property the
// streaming transcript relies on: converting the blocks one by one gives the HTML of the whole
// answer, and a finished block's HTML never changes as the answer grows.

#include "markdown_documents.hpp"
#include "ui/chat/transcript/markdown.hpp"
#include "ui/chat/transcript/markdown_blocks.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

namespace {

using ui::chat::transcript::finished_markdown_blocks;
using ui::chat::transcript::markdown_to_html;

std::vector<std::string> blocks_of(std::string_view text) {
  std::vector<std::string> blocks;
  std::size_t begin = 0;
  for (std::size_t end : finished_markdown_blocks(text)) {
    blocks.emplace_back(text.substr(begin, end - begin));
    begin = end;
  }
  blocks.emplace_back(text.substr(begin));
  return blocks;
}

TEST(FinishedMarkdownBlocks, SplitsOnlyWhereNothingLaterCanReachBack) {
  struct Case {
    std::string_view text;
    std::vector<std::string> blocks; // the finished ones, then the open one
  };
  const Case cases[] = {
      {"# A\n\npara\n\nmore", {"# A\n\n", "para\n\n", "more"}},
      {"one\ntwo\n\n", {"one\ntwo\n\n"}},
      // A paragraph can still become a setext heading or a table until a blank line.
      {"Title\n===\nx\n", {"Title\n===\nx\n"}},
      {"| a | b |\n|---|---|\n| 1 | 2 |\n", {"| a | b |\n|---|---|\n| 1 | 2 |\n"}},
      {"| a | b |\n|---|---|\n| 1 | 2 |\n\nafter\n",
       {"| a | b |\n|---|---|\n| 1 | 2 |\n\n", "after\n"}},
      // A quote's lazy line belongs to it; the blank line ends it.
      {"> a\nlazy\n\nnext", {"> a\nlazy\n\n", "next"}},
      // An open fence swallows blank lines and column-0 lines alike.
      {"```\ncode\n\nmore\n", {"```\ncode\n\nmore\n"}},
      {"```\ncode\n\nmore\n```\n\npara", {"```\ncode\n\nmore\n```\n\n", "para"}},
      {"~~~~\n~~~\n\nx\n~~~~\n\ny", {"~~~~\n~~~\n\nx\n~~~~\n\n", "y"}},
      {"<pre>\na\n\nb\n</pre>\n\npara", {"<pre>\na\n\nb\n</pre>\n\n", "para"}},
      {"<!-- a\n\nb -->\n\npara", {"<!-- a\n\nb -->\n\n", "para"}},
      // A list goes on after a blank line with its next item (and turns loose) or an indented line.
      {"- a\n\n- b\n", {"- a\n\n- b\n"}},
      {"- a\n\n  more of a\n\n1. new list\n\nend",
       {"- a\n\n  more of a\n\n1. new list\n\n", "end"}},
      {"    code\n\n    more\n\npara", {"    code\n\n    more\n\n", "para"}},
      // The next line has not said yet whether it starts a list item.
      {"para\n\n1", {"para\n\n1"}},
      {"para\n\n-", {"para\n\n-"}},
      {"para\n\n12x", {"para\n\n", "12x"}},
      // A fence inside a list item that ends with the item, then a real fence holding blank lines.
      {"- a\n  ```\n  code\n\npara\n\n```\ncode\n\nx\n```\n\nend",
       {"- a\n  ```\n  code\n\n", "para\n\n```\ncode\n\nx\n```\n\n", "end"}},
      // The parser lets a fence in column 0 close a fence left open in a list item.
      {"- a\n  ```\n  c\n\n```\n- d\n", {"- a\n  ```\n  c\n\n```\n- d\n"}},
      {"a\r\n\r\nb\r\n", {"a\r\n\r\n", "b\r\n"}},
      // Fences the line scanner misreads; the parser's check keeps the cut out of them.
      {"- a\n# H\n  ```\n  code\n\nx\n\ny", {"- a\n# H\n  ```\n  code\n\nx\n\ny"}},
      {"<div>\n```\n\nx\n\n```\n\ny\n", {"<div>\n```\n\nx\n\n```\n\ny\n"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blocks_of(c.text), c.blocks) << c.text;
  }
}

TEST(FinishedMarkdownBlocks, ResumesAfterAnEarlierEnd) {
  std::string_view text = "a\n\nb\n\nc\n\nd";
  std::vector<std::size_t> all = finished_markdown_blocks(text);
  ASSERT_EQ(all, (std::vector<std::size_t>{3, 6, 9}));
  EXPECT_EQ(finished_markdown_blocks(text, 3), (std::vector<std::size_t>{6, 9}));
  EXPECT_EQ(finished_markdown_blocks(text, 9), std::vector<std::size_t>{});
}

// Documents for the property: answers, every CommonMark example and random runs of examples.
// Link reference definitions are left out: one block converted on its own cannot see them.
std::vector<std::string> property_documents() {
  std::vector<std::string> documents(markdown_documents::kAll.begin(),
                                     markdown_documents::kAll.end());
  std::vector<std::string> examples;
  for (const auto& example : nlohmann::json::parse(std::ifstream(TRELM_COMMONMARK_EXAMPLES))) {
    std::string markdown = example.at("markdown");
    if (markdown.find("]:") == std::string::npos) {
      examples.push_back(markdown);
    }
  }
  documents.insert(documents.end(), examples.begin(), examples.end());
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> pick(0, examples.size() - 1);
  const std::string_view separators[] = {"", "\n", "\n\n"};
  for (int run = 0; run < 300; ++run) {
    std::string document;
    for (int i = 0; i < 6; ++i) {
      document += examples[pick(random)];
      document += separators[random() % 3];
    }
    documents.push_back(document);
  }
  return documents;
}

// Blocks converted one by one, as the streaming transcript does.
std::string html_of_blocks(std::string_view text, const std::vector<std::size_t>& ends,
                           std::size_t upto) {
  std::string html;
  std::size_t begin = 0;
  for (std::size_t end : ends) {
    if (end > upto) {
      break;
    }
    html += markdown_to_html(text.substr(begin, end - begin));
    begin = end;
  }
  return html;
}

TEST(FinishedMarkdownBlocks, FinishedBlocksKeepTheirHtmlAsTheAnswerGrows) {
  std::mt19937 random(7);
  for (const std::string& document : property_documents()) {
    const std::string full_html = markdown_to_html(document);
    // Streamed in pieces of 1 to 12 bytes, resuming after the last finished block each time.
    std::vector<std::size_t> ends;
    for (std::size_t length = 0; length < document.size();) {
      length = std::min(document.size(), length + 1 + random() % 12);
      std::string_view prefix = std::string_view(document).substr(0, length);
      std::vector<std::size_t> more =
          finished_markdown_blocks(prefix, ends.empty() ? 0 : ends.back());
      ends.insert(ends.end(), more.begin(), more.end());

      std::string finished = html_of_blocks(prefix, ends, length);
      ASSERT_TRUE(full_html.starts_with(finished)) << "document:\n"
                                                   << document << "\nprefix:\n"
                                                   << prefix << "\nfinished:\n"
                                                   << finished;
      std::size_t open_begin = ends.empty() ? 0 : ends.back();
      ASSERT_EQ(finished + markdown_to_html(prefix.substr(open_begin)), markdown_to_html(prefix))
          << "prefix:\n"
          << prefix;
    }
  }
}

} // namespace
