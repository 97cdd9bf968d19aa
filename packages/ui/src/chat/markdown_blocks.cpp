// Finding where finished blocks end.
//
// A top-level block is closed for good at a blank line followed by a line that starts in column 0
// and does not start a list item (nor, for the parser's sake, with a fence character): such a
// line cannot be a lazy continuation (a blank line came
// first), list item or indented code content (it is not indented), a setext underline (no
// paragraph is open) or another item of the list before it. What still runs across it is fenced
// code and the raw HTML blocks that end at a marker (script, pre, style, textarea, comment,
// processing instruction, declaration, CDATA).
//
// A line scanner follows those open blocks well enough to propose cut points cheaply; the parser
// itself confirms each one, by parsing the candidate block with a line "Z" after it and checking
// that "Z" became a paragraph of its own. So a scanner mistake (a fence inside a list item, say)
// costs a parse, never a wrong cut, and confirmed blocks never overlap, so the work stays linear.

#include "ui/chat/transcript/markdown_blocks.hpp"

#include "chat/markdown_parser.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>

namespace ui::chat::transcript {
namespace {

// Cut points the scanner proposes inside a block the parser sees as still open are rare (the
// scanner lost track of a fence); after this many in one call the rest stays one open block.
constexpr int kMaxRejectedCandidates = 4;

struct Line {
  std::string_view text; // without its line break
  std::size_t begin;
  std::size_t next;
  bool complete; // its line break has arrived
};

Line line_at(std::string_view text, std::size_t begin) {
  std::size_t end = text.find_first_of("\r\n", begin);
  if (end == std::string_view::npos) {
    return {text.substr(begin), begin, text.size(), false};
  }
  std::size_t next = end + 1;
  if (text[end] == '\r' && next < text.size() && text[next] == '\n') {
    ++next;
  }
  return {text.substr(begin, end - begin), begin, next, true};
}

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// The indentation in columns (a tab advances to the next multiple of four) and the offset where
// the content starts.
struct Indentation {
  std::size_t columns = 0;
  std::size_t content = 0;
};

Indentation indentation_of(std::string_view line) {
  Indentation indentation;
  for (; indentation.content < line.size(); ++indentation.content) {
    char c = line[indentation.content];
    if (c != ' ' && c != '\t') {
      break;
    }
    indentation.columns =
        c == '\t' ? indentation.columns + 4 - indentation.columns % 4 : indentation.columns + 1;
  }
  return indentation;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

bool contains_ignoring_case(std::string_view text, std::string_view needle) {
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    if (starts_with_ignoring_case(text.substr(i), needle)) {
      return true;
    }
  }
  return false;
}

// A block that runs on across blank lines until a closing line.
struct OpenBlock {
  enum class Kind { Fence, Html };
  Kind kind;
  char fence_char = 0;
  std::size_t fence_length = 0;
  std::string_view html_end; // the marker that ends an HTML block
};

std::optional<OpenBlock> fence_opener(std::string_view line) {
  if (line.empty() || (line[0] != '`' && line[0] != '~')) {
    return std::nullopt;
  }
  std::size_t length = line.find_first_not_of(line[0]);
  length = length == std::string_view::npos ? line.size() : length;
  if (length < 3) {
    return std::nullopt;
  }
  if (line[0] == '`' && line.find('`', length) != std::string_view::npos) {
    return std::nullopt; // a code span, not a fence
  }
  return OpenBlock{OpenBlock::Kind::Fence, line[0], length, {}};
}

std::optional<OpenBlock> html_opener(std::string_view line) {
  struct Start {
    std::string_view prefix;
    std::string_view end;
    bool needs_tag_end; // the name must end the line or be followed by a blank or ">"
  };
  static constexpr std::array<Start, 8> kStarts{{
      {"<script", "</script>", true},
      {"<pre", "</pre>", true},
      {"<style", "</style>", true},
      {"<textarea", "</textarea>", true},
      {"<!--", "-->", false},
      {"<?", "?>", false},
      {"<![cdata[", "]]>", false},
      {"<!", ">", false},
  }};
  for (const Start& start : kStarts) {
    if (!starts_with_ignoring_case(line, start.prefix)) {
      continue;
    }
    std::string_view rest = line.substr(start.prefix.size());
    if (start.needs_tag_end && !rest.empty() && rest[0] != ' ' && rest[0] != '\t' &&
        rest[0] != '>') {
      continue;
    }
    if (start.prefix == "<!" &&
        (rest.empty() || !std::isalpha(static_cast<unsigned char>(rest[0])))) {
      continue;
    }
    if (contains_ignoring_case(rest, start.end)) {
      return std::nullopt; // opens and ends on this line
    }
    return OpenBlock{OpenBlock::Kind::Html, 0, 0, start.end};
  }
  return std::nullopt;
}

std::optional<OpenBlock> opener(std::string_view content) {
  if (auto fence = fence_opener(content)) {
    return fence;
  }
  return html_opener(content);
}

bool closes(const OpenBlock& block, std::string_view line) {
  if (block.kind == OpenBlock::Kind::Html) {
    return contains_ignoring_case(line, block.html_end);
  }
  Indentation indentation = indentation_of(line);
  if (indentation.columns > 3) {
    return false;
  }
  std::string_view content = line.substr(indentation.content);
  std::size_t length = content.find_first_not_of(block.fence_char);
  length = length == std::string_view::npos ? content.size() : length;
  return length >= block.fence_length && is_blank(content.substr(length));
}

enum class ListItemStart { Yes, No, Undecided };

// Where a list item's marker ("-", "+", "*" or up to nine digits and "." or ")") ends in the
// line's content, or none.
std::optional<std::size_t> list_marker_end(std::string_view content) {
  if (content.empty()) {
    return std::nullopt;
  }
  if (content[0] == '-' || content[0] == '+' || content[0] == '*') {
    return 1;
  }
  std::size_t digits = content.find_first_not_of("0123456789");
  if (digits == 0 || digits == std::string_view::npos || digits > 9 ||
      (content[digits] != '.' && content[digits] != ')')) {
    return std::nullopt;
  }
  return digits + 1;
}

// Whether the line's content starts a list item: a marker followed by a blank or the end of the
// line. Undecided while a line still arriving could yet become one.
ListItemStart list_item_start(std::string_view content, bool complete) {
  std::optional<std::size_t> end = list_marker_end(content);
  if (!end) {
    bool digits_only = !content.empty() && content.size() <= 9 &&
                       content.find_first_not_of("0123456789") == std::string_view::npos;
    return digits_only && !complete ? ListItemStart::Undecided : ListItemStart::No;
  }
  if (*end == content.size()) {
    return complete ? ListItemStart::Yes : ListItemStart::Undecided;
  }
  return content[*end] == ' ' || content[*end] == '\t' ? ListItemStart::Yes : ListItemStart::No;
}

// The column where a list item's content starts, given its first line's indentation and content.
std::size_t list_item_content_column(std::size_t indentation, std::string_view content) {
  std::size_t marker = list_marker_end(content).value_or(1);
  Indentation after = indentation_of(content.substr(marker));
  bool spaced = after.columns >= 1 && after.columns <= 4 && after.content < content.size() - marker;
  return indentation + marker + (spaced ? after.columns : 1);
}

// Follows, line by line from the start of a block, the blocks that run on across blank lines:
// top-level fenced code and raw HTML that ends at a marker. Fences and HTML inside a list item
// are left alone, as they end with the item.
class OpenBlockTracker {
public:
  bool inside_open_block() const { return open_.has_value(); }
  // A new block starts at top level.
  void restart() {
    open_.reset();
    item_content_column_ = 0;
  }

  // One complete line; `after_blank` when the line before it was blank.
  void feed(std::string_view line, bool after_blank) {
    if (open_) {
      if (closes(*open_, line)) {
        open_.reset();
      }
      return;
    }
    if (is_blank(line)) {
      return;
    }
    Indentation indentation = indentation_of(line);
    if (item_content_column_ != 0) {
      if (indentation.columns >= item_content_column_) {
        return;
      }
      if (after_blank) {
        item_content_column_ = 0;
      }
    }
    if (indentation.columns > 3) {
      return;
    }
    std::string_view content = line.substr(indentation.content);
    if (list_item_start(content, true) == ListItemStart::Yes) {
      item_content_column_ = list_item_content_column(indentation.columns, content);
      return;
    }
    open_ = opener(content);
    if (open_) {
      item_content_column_ = 0;
    }
  }

private:
  std::optional<OpenBlock> open_;
  // Where the content of the last list item starts (at least column 2); 0 outside lists.
  std::size_t item_content_column_ = 0;
};

// Whether a line after a blank line can start a new top-level block: it starts in column 0 and
// does not start a list item. Nor does it start with a backtick or tilde: the parser lets a fence
// in column 0 close a fence still open inside a list item.
bool starts_fresh(const Line& line) {
  char first = line.text[0];
  return first != ' ' && first != '\t' && first != '`' && first != '~' &&
         list_item_start(line.text, line.complete) == ListItemStart::No;
}

// The parser's verdict on a candidate block: with a line "Z" after it, does "Z" become a top-level
// paragraph of its own (rather than code or raw HTML inside a block still open)?
class LastTopLevelBlock {
public:
  bool enter_block(MD_BLOCKTYPE type, const void*) {
    if (depth_ == 1) {
      last_ = type;
      text_.clear();
    }
    ++depth_;
    return true;
  }
  bool leave_block(MD_BLOCKTYPE, const void*) {
    --depth_;
    return true;
  }
  bool enter_span(MD_SPANTYPE, const void*) { return true; }
  bool leave_span(MD_SPANTYPE, const void*) { return true; }
  bool text(MD_TEXTTYPE, std::string_view text) {
    if (depth_ == 2 && text_.size() < 2) {
      text_ += text;
    }
    return true;
  }
  bool is_paragraph_z() const { return last_ == MD_BLOCK_P && text_ == "Z"; }

private:
  int depth_ = 0;
  MD_BLOCKTYPE last_ = MD_BLOCK_DOC;
  std::string text_;
};

bool closed_before_next_line(std::string_view block) {
  std::string probe(block);
  probe += "Z\n";
  LastTopLevelBlock last;
  return detail::parse_markdown(probe, last) && last.is_paragraph_z();
}

} // namespace

std::vector<std::size_t> finished_markdown_blocks(std::string_view text, std::size_t resume_at) {
  std::vector<std::size_t> ends;
  std::size_t block_begin = std::min(resume_at, text.size());
  OpenBlockTracker tracker;
  bool after_blank = false;
  bool block_has_content = false;
  int rejected = 0;

  for (std::size_t pos = block_begin; pos < text.size();) {
    Line line = line_at(text, pos);
    pos = line.next;
    bool blank = is_blank(line.text);
    if (!blank && !tracker.inside_open_block()) {
      bool candidate = after_blank && block_has_content && starts_fresh(line);
      if (candidate && rejected < kMaxRejectedCandidates) {
        if (closed_before_next_line(text.substr(block_begin, line.begin - block_begin))) {
          ends.push_back(line.begin);
          block_begin = line.begin;
          tracker.restart();
        } else {
          ++rejected;
        }
      }
      block_has_content = true;
    }
    if (!line.complete) {
      break;
    }
    tracker.feed(line.text, after_blank);
    after_blank = blank;
  }
  return ends;
}

} // namespace ui::chat::transcript
