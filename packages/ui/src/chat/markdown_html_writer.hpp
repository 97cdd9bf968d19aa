#pragma once
// Writes HTML for the Markdown parser's events, byte for byte as md4c's own HTML renderer does
// (which offers no way to rewrite events before it writes), except that:
// - it has no raw output: every text, raw HTML included, is escaped;
// - its output is always balanced and properly nested, even where the parser's events are not
//   (md4c 0.4.8 leaves emphasis, strikethrough and links open, or closes them twice, when their
//   marker also occurs inside a link destination): a browser would carry an element left open
//   into every later block of the answer. Inline elements still open when a block starts or ends
//   are closed there, a close that matches no open element is dropped, a close that cuts across
//   elements opened after its own closes those and opens them again, and a link inside a link
//   is left out (its text stays in the outer one);
// - an image's alt attribute is always closed, even when the parser's image events do not pair
//   up, and an image without a source (the event filter withholds one it must not load) is
//   written without a src attribute.
// The output is bounded: once it would pass the limit the writer stops the parse.

#include <array>
#include <cstddef>
#include <md4c.h>
#include <string>
#include <string_view>
#include <vector>

namespace ui::chat::transcript::detail {

class MarkdownHtmlWriter {
public:
  explicit MarkdownHtmlWriter(std::size_t limit) : limit_(limit) {}

  // Parser events; each returns false once the output has passed the limit.
  bool enter_block(MD_BLOCKTYPE type, const void* detail);
  bool leave_block(MD_BLOCKTYPE type, const void* detail);
  bool enter_span(MD_SPANTYPE type, const void* detail);
  bool leave_span(MD_SPANTYPE type, const void* detail);
  bool text(MD_TEXTTYPE type, std::string_view text);

  void reserve(std::size_t bytes) { out_.reserve(bytes); }
  bool overflowed() const { return out_.size() > limit_; }
  std::string take() && { return std::move(out_); }

private:
  // An inline element opened and not yet closed, and where its opening tag lies in the output
  // (none for a link inside a link, which is not written).
  struct OpenInline {
    MD_SPANTYPE type;
    std::size_t tag_begin;
    std::size_t tag_size;
  };

  void open_inline(MD_SPANTYPE type, const void* detail);
  void close_inline(MD_SPANTYPE type);
  void close_open_inlines();
  void write_inline_tag(MD_SPANTYPE type, const void* detail);
  void write_inline_close(const OpenInline& element);
  void open_list_item(const MD_BLOCK_LI_DETAIL& detail);
  void open_code_block(const MD_BLOCK_CODE_DETAIL& detail);
  void open_cell(std::string_view tag, const MD_BLOCK_TD_DETAIL& detail);
  void open_link(const MD_SPAN_A_DETAIL& detail);
  void open_image(const MD_SPAN_IMG_DETAIL& detail);
  void close_image(const MD_SPAN_IMG_DETAIL& detail);
  void close_unfinished_image();
  void html_escaped(std::string_view text);
  void url_escaped(std::string_view text);
  void html_escaped_attribute(const MD_ATTRIBUTE& attribute);
  void url_escaped_attribute(const MD_ATTRIBUTE& attribute);
  bool within_limit() const { return !overflowed(); }

  std::string out_;
  std::size_t limit_;
  // Inside an image only plain text is written, into its alt attribute.
  int image_depth_ = 0;
  // The inline elements open, innermost last, and how many of each span type are among them.
  std::vector<OpenInline> open_inlines_;
  std::array<int, MD_SPAN_U + 1> open_counts_{};
};

} // namespace ui::chat::transcript::detail
