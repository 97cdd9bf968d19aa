/*
 * Turns the Markdown parser's block, span and text events into HTML in `out_`. Block events first
 * flush any unfinished image and close every open inline element, so no inline element outlives
 * its block. Inline elements are kept on the `open_inlines_` stack with the position of their
 * opening tag, so a close that cuts across later elements can close them and copy their tags to
 * reopen them. Inside an image, only text is written, into its alt attribute. Every event ends by
 * checking the size limit, and it returns false once the limit has been passed so that the parse
 * stops.
 */
#include "chat/markdown_html_writer.hpp"

#include "base/url_encoding.hpp"
#include "base/utf8.hpp"
#include "chat/markdown_entities.hpp"

#include <array>
#include <boost/url/grammar/alnum_chars.hpp>
#include <string>

namespace ui::chat::transcript::detail {
namespace {

// Characters a URL attribute keeps as they are; every other byte is percent-encoded, except "&",
// which the URL keeps and the attribute writes as "&amp;".
constexpr base::url::KeptBytes kUrlAttributeKeeps =
    base::url::KeptBytes(boost::urls::grammar::alnum_chars) + "~-_.+!*(),%#@?=;:/$";

// Indexed by heading level minus one, so level 1 maps to `<h1>`. `at()` throws for any index
// outside 0 to 5.
constexpr std::array<std::string_view, 6> kHeadingOpen{"<h1>", "<h2>", "<h3>",
                                                       "<h4>", "<h5>", "<h6>"};
constexpr std::array<std::string_view, 6> kHeadingClose{"</h1>\n", "</h2>\n", "</h3>\n",
                                                        "</h4>\n", "</h5>\n", "</h6>\n"};

// The span types written as elements; the others belong to extensions the dialect leaves off.
bool is_written_inline(MD_SPANTYPE type) {
  return type == MD_SPAN_EM || type == MD_SPAN_STRONG || type == MD_SPAN_A ||
         type == MD_SPAN_CODE || type == MD_SPAN_DEL;
}

std::size_t heading_index(const void* detail) {
  return static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level - 1;
}

} // namespace

// Closing the image and the inlines first keeps an open alt attribute or emphasis from running
// into the new block's markup.
bool MarkdownHtmlWriter::enter_block(MD_BLOCKTYPE type, const void* detail) {
  close_unfinished_image();
  close_open_inlines();
  switch (type) {
  case MD_BLOCK_QUOTE:
    out_ += "<blockquote>\n";
    break;
  case MD_BLOCK_UL:
    out_ += "<ul>\n";
    break;
  case MD_BLOCK_OL: {
    unsigned start = static_cast<const MD_BLOCK_OL_DETAIL*>(detail)->start;
    // A list starting at 1 gets a plain tag. One starting at 3 becomes `<ol start="3">`.
    out_ += start == 1 ? std::string("<ol>\n") : "<ol start=\"" + std::to_string(start) + "\">\n";
    break;
  }
  case MD_BLOCK_LI:
    open_list_item(*static_cast<const MD_BLOCK_LI_DETAIL*>(detail));
    break;
  case MD_BLOCK_HR:
    out_ += "<hr>\n";
    break;
  case MD_BLOCK_H:
    out_ += kHeadingOpen.at(heading_index(detail));
    break;
  case MD_BLOCK_CODE:
    open_code_block(*static_cast<const MD_BLOCK_CODE_DETAIL*>(detail));
    break;
  case MD_BLOCK_P:
    out_ += "<p>";
    break;
  case MD_BLOCK_TABLE:
    out_ += "<table>\n";
    break;
  case MD_BLOCK_THEAD:
    out_ += "<thead>\n";
    break;
  case MD_BLOCK_TBODY:
    out_ += "<tbody>\n";
    break;
  case MD_BLOCK_TR:
    out_ += "<tr>\n";
    break;
  case MD_BLOCK_TH:
    open_cell("th", *static_cast<const MD_BLOCK_TD_DETAIL*>(detail));
    break;
  case MD_BLOCK_TD:
    open_cell("td", *static_cast<const MD_BLOCK_TD_DETAIL*>(detail));
    break;
  // Raw HTML writes no tag of its own. Its content arrives through `text()` and is escaped there.
  case MD_BLOCK_DOC:
  case MD_BLOCK_HTML:
    break;
  }
  return within_limit();
}

bool MarkdownHtmlWriter::leave_block(MD_BLOCKTYPE type, const void* detail) {
  close_unfinished_image();
  close_open_inlines();
  switch (type) {
  case MD_BLOCK_QUOTE:
    out_ += "</blockquote>\n";
    break;
  case MD_BLOCK_UL:
    out_ += "</ul>\n";
    break;
  case MD_BLOCK_OL:
    out_ += "</ol>\n";
    break;
  case MD_BLOCK_LI:
    out_ += "</li>\n";
    break;
  case MD_BLOCK_H:
    out_ += kHeadingClose.at(heading_index(detail));
    break;
  case MD_BLOCK_CODE:
    out_ += "</code></pre>\n";
    break;
  case MD_BLOCK_P:
    out_ += "</p>\n";
    break;
  case MD_BLOCK_TABLE:
    out_ += "</table>\n";
    break;
  case MD_BLOCK_THEAD:
    out_ += "</thead>\n";
    break;
  case MD_BLOCK_TBODY:
    out_ += "</tbody>\n";
    break;
  case MD_BLOCK_TR:
    out_ += "</tr>\n";
    break;
  case MD_BLOCK_TH:
    out_ += "</th>\n";
    break;
  case MD_BLOCK_TD:
    out_ += "</td>\n";
    break;
  case MD_BLOCK_DOC:
  // A rule is written whole as a void element on entering, so leaving it adds nothing.
  case MD_BLOCK_HR:
  case MD_BLOCK_HTML:
    break;
  }
  return within_limit();
}

bool MarkdownHtmlWriter::enter_span(MD_SPANTYPE type, const void* detail) {
  // Whether the span is inside an image is decided before a new image is counted. The outermost
  // image opens the alt attribute, while nested images and every other span inside it only adjust
  // the depth.
  bool inside_image = image_depth_ > 0;
  if (type == MD_SPAN_IMG) {
    ++image_depth_;
  }
  if (inside_image) {
    return true;
  }
  if (type == MD_SPAN_IMG) {
    open_image(*static_cast<const MD_SPAN_IMG_DETAIL*>(detail));
  } else if (is_written_inline(type)) {
    open_inline(type, detail);
  }
  return within_limit();
}

bool MarkdownHtmlWriter::leave_span(MD_SPANTYPE type, const void* detail) {
  if (type == MD_SPAN_IMG) {
    if (image_depth_ == 0) {
      return true; // the parser leaves some nested images twice
    }
    // Only the outermost image's close writes its title and ends the alt attribute.
    if (--image_depth_ == 0) {
      close_image(*static_cast<const MD_SPAN_IMG_DETAIL*>(detail));
    }
    return within_limit();
  }
  if (image_depth_ == 0 && is_written_inline(type)) {
    close_inline(type);
  }
  return within_limit();
}

bool MarkdownHtmlWriter::text(MD_TEXTTYPE type, std::string_view text) {
  switch (type) {
  case MD_TEXT_NULLCHAR:
    out_ += base::utf8::kReplacementCharacterUtf8;
    break;
  case MD_TEXT_BR:
    // Inside alt text, breaks become spaces, since an attribute holds no markup.
    out_ += image_depth_ == 0 ? "<br>\n" : " ";
    break;
  case MD_TEXT_SOFTBR:
    out_ += image_depth_ == 0 ? "\n" : " ";
    break;
  case MD_TEXT_ENTITY: {
    // The reference is decoded and then escaped again. For example, "&lt;" becomes "<" and then
    // "&lt;", and "&eacute;" becomes the UTF-8 character itself.
    std::string decoded;
    append_decoded_entity(decoded, text);
    html_escaped(decoded);
    break;
  }
  default: // normal text, code and raw HTML alike
    html_escaped(text);
    break;
  }
  return within_limit();
}

void MarkdownHtmlWriter::open_inline(MD_SPANTYPE type, const void* detail) {
  // The tag's position is recorded so that `close_inline` can copy these exact bytes to reopen the
  // element later.
  std::size_t begin = out_.size();
  // The parser lets an autolink stand inside a reference link's text; a browser would end the
  // outer link there. The inner one is kept on the stack, unwritten, so that its close pairs up.
  bool link_in_link = type == MD_SPAN_A && open_counts_.at(MD_SPAN_A) > 0;
  if (!link_in_link) {
    write_inline_tag(type, detail);
  }
  // A link inside a link is pushed with `tag_size` 0, so its close writes nothing.
  open_inlines_.push_back({type, begin, out_.size() - begin});
  ++open_counts_.at(type);
}

void MarkdownHtmlWriter::close_inline(MD_SPANTYPE type) {
  // A zero count means no element of this type is on the stack, so the close is dropped.
  if (open_counts_.at(type) == 0) {
    return; // it closes nothing that is open
  }
  std::size_t match = open_inlines_.size() - 1;
  // This search always stops, because a nonzero count guarantees a matching entry.
  while (open_inlines_[match].type != type) {
    --match;
  }
  // Closes from the innermost element down to and including the match. With `em` then `strong`
  // open, closing `em` writes `</strong></em>` and then `<strong>` again.
  for (std::size_t i = open_inlines_.size(); i-- > match;) {
    write_inline_close(open_inlines_[i]);
  }
  --open_counts_.at(type);
  // The elements opened inside it go on after it: each is opened again with its own tag.
  std::vector<OpenInline> inner(open_inlines_.begin() + static_cast<std::ptrdiff_t>(match) + 1,
                                open_inlines_.end());
  open_inlines_.resize(match);
  for (const OpenInline& element : inner) {
    // Each reopened element records its new tag position, so a later cut can copy it again. An
    // unwritten inner link copies an empty tag and stays unwritten.
    std::string tag = out_.substr(element.tag_begin, element.tag_size);
    open_inlines_.push_back({element.type, out_.size(), tag.size()});
    out_ += tag;
  }
}

void MarkdownHtmlWriter::close_open_inlines() {
  while (!open_inlines_.empty()) {
    write_inline_close(open_inlines_.back());
    open_inlines_.pop_back();
  }
  // The stack is now empty, so every count returns to zero with it.
  open_counts_.fill(0);
}

void MarkdownHtmlWriter::write_inline_tag(MD_SPANTYPE type, const void* detail) {
  switch (type) {
  case MD_SPAN_EM:
    out_ += "<em>";
    break;
  case MD_SPAN_STRONG:
    out_ += "<strong>";
    break;
  case MD_SPAN_A:
    open_link(*static_cast<const MD_SPAN_A_DETAIL*>(detail));
    break;
  case MD_SPAN_CODE:
    out_ += "<code>";
    break;
  case MD_SPAN_DEL:
    out_ += "<del>";
    break;
  default:
    break;
  }
}

void MarkdownHtmlWriter::write_inline_close(const OpenInline& element) {
  // A zero size marks a link inside a link, whose opening tag was never written.
  if (element.tag_size == 0) {
    return; // never written
  }
  switch (element.type) {
  case MD_SPAN_EM:
    out_ += "</em>";
    break;
  case MD_SPAN_STRONG:
    out_ += "</strong>";
    break;
  case MD_SPAN_A:
    out_ += "</a>";
    break;
  case MD_SPAN_CODE:
    out_ += "</code>";
    break;
  case MD_SPAN_DEL:
    out_ += "</del>";
    break;
  default:
    break;
  }
}

void MarkdownHtmlWriter::open_list_item(const MD_BLOCK_LI_DETAIL& detail) {
  if (!detail.is_task) {
    out_ += "<li>";
    return;
  }
  out_ += "<li class=\"task-list-item\">"
          "<input type=\"checkbox\" class=\"task-list-item-checkbox\" disabled";
  // Only "x" or "X" checks the box, and any other task mark leaves it unchecked.
  if (detail.task_mark == 'x' || detail.task_mark == 'X') {
    out_ += " checked";
  }
  out_ += ">";
}

void MarkdownHtmlWriter::open_code_block(const MD_BLOCK_CODE_DETAIL& detail) {
  out_ += "<pre><code";
  if (detail.lang.text != nullptr) {
    out_ += " class=\"";
    // The prefix is not doubled: "cpp" gives `class="language-cpp"`, and "language-cpp" stays as
    // written.
    if (!std::string_view(detail.lang.text, detail.lang.size).starts_with("language-")) {
      out_ += "language-";
    }
    html_escaped_attribute(detail.lang);
    out_ += "\"";
  }
  out_ += ">";
}

void MarkdownHtmlWriter::open_cell(std::string_view tag, const MD_BLOCK_TD_DETAIL& detail) {
  out_ += "<";
  out_ += tag;
  // Cells with no alignment get a bare tag.
  switch (detail.align) {
  case MD_ALIGN_LEFT:
    out_ += " align=\"left\">";
    break;
  case MD_ALIGN_CENTER:
    out_ += " align=\"center\">";
    break;
  case MD_ALIGN_RIGHT:
    out_ += " align=\"right\">";
    break;
  default:
    out_ += ">";
    break;
  }
}

void MarkdownHtmlWriter::open_link(const MD_SPAN_A_DETAIL& detail) {
  // The `href` quote is closed either by the title's `" title="` or by the final `">`.
  out_ += "<a href=\"";
  url_escaped_attribute(detail.href);
  if (detail.title.text != nullptr) {
    out_ += "\" title=\"";
    html_escaped_attribute(detail.title);
  }
  out_ += "\">";
}

void MarkdownHtmlWriter::open_image(const MD_SPAN_IMG_DETAIL& detail) {
  // The alt attribute is left open here. Text events fill it until `close_image` or
  // `close_unfinished_image` write the closing `">`.
  out_ += "<img ";
  if (detail.src.text != nullptr) {
    out_ += "src=\"";
    url_escaped_attribute(detail.src);
    out_ += "\" ";
  }
  out_ += "alt=\"";
}

void MarkdownHtmlWriter::close_image(const MD_SPAN_IMG_DETAIL& detail) {
  if (detail.title.text != nullptr) {
    out_ += "\" title=\"";
    html_escaped_attribute(detail.title);
  }
  out_ += "\">";
}

void MarkdownHtmlWriter::close_unfinished_image() {
  // Resetting the depth to zero makes a later image leave take the early return in `leave_span`.
  if (image_depth_ > 0) {
    out_ += "\">";
    image_depth_ = 0;
  }
}

void MarkdownHtmlWriter::html_escaped(std::string_view text) {
  // Only these four characters are replaced. A single quote stays as it is, since every attribute
  // here is double-quoted.
  for (char c : text) {
    switch (c) {
    case '&':
      out_ += "&amp;";
      break;
    case '<':
      out_ += "&lt;";
      break;
    case '>':
      out_ += "&gt;";
      break;
    case '"':
      out_ += "&quot;";
      break;
    default:
      out_ += c;
      break;
    }
  }
}

void MarkdownHtmlWriter::url_escaped(std::string_view text) {
  for (;;) {
    // The URL is split at each "&". `substr(0, npos)` takes the whole rest once no "&" is left.
    // For example, "?a=1&b=2" is written as "?a=1&amp;b=2".
    const std::size_t ampersand = text.find('&');
    base::url::append_percent_encoded(out_, text.substr(0, ampersand), kUrlAttributeKeeps);
    if (ampersand == std::string_view::npos) {
      return;
    }
    out_ += "&amp;";
    text.remove_prefix(ampersand + 1);
  }
}

void MarkdownHtmlWriter::html_escaped_attribute(const MD_ATTRIBUTE& attribute) {
  // References in the attribute are decoded before escaping, so "&amp;" in a title is written once
  // as "&amp;" and is not doubled.
  html_escaped(decode_attribute(attribute));
}

void MarkdownHtmlWriter::url_escaped_attribute(const MD_ATTRIBUTE& attribute) {
  url_escaped(decode_attribute(attribute));
}

} // namespace ui::chat::transcript::detail
