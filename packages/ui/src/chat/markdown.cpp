#include "ui/chat/transcript/markdown.hpp"

#include "chat/markdown_entities.hpp"
#include "chat/markdown_html_writer.hpp"
#include "chat/markdown_parser.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace ui::chat::transcript {
namespace {

using detail::MarkdownHtmlWriter;

// The converter's events on their way to the writer: link destinations go through the allow-list,
// an image keeps only an http(s) source, raw HTML (blocks and inline) becomes plain text.
// Everything else passes unchanged.
class SanitizedMarkdownEvents {
public:
  explicit SanitizedMarkdownEvents(MarkdownHtmlWriter& writer) : writer_(writer) {}

  bool enter_block(MD_BLOCKTYPE type, const void* detail) {
    return writer_.enter_block(type, detail);
  }
  bool leave_block(MD_BLOCKTYPE type, const void* detail) {
    return writer_.leave_block(type, detail);
  }
  bool enter_span(MD_SPANTYPE type, const void* detail) {
    if (type == MD_SPAN_A) {
      MD_SPAN_A_DETAIL link = *static_cast<const MD_SPAN_A_DETAIL*>(detail);
      PlainAttribute href(sanitize_markdown_link(detail::decode_attribute(link.href)));
      link.href = href.attribute();
      return writer_.enter_span(type, &link);
    }
    if (type == MD_SPAN_IMG) {
      MD_SPAN_IMG_DETAIL image = *static_cast<const MD_SPAN_IMG_DETAIL*>(detail);
      PlainAttribute src(sanitize_markdown_image_source(detail::decode_attribute(image.src)));
      image.src = src.attribute();
      return writer_.enter_span(type, &image);
    }
    return writer_.enter_span(type, detail);
  }
  bool leave_span(MD_SPANTYPE type, const void* detail) { return writer_.leave_span(type, detail); }
  bool text(MD_TEXTTYPE type, std::string_view text) {
    return writer_.text(type == MD_TEXT_HTML ? MD_TEXT_NORMAL : type, text);
  }

private:
  // A destination, decoded as the browser would read it and passed through the allow-list, handed
  // on as plain text; none becomes an attribute without text, which the writer leaves out.
  class PlainAttribute {
  public:
    explicit PlainAttribute(std::optional<std::string> text)
        : text_(std::move(text)), offsets_{0, static_cast<MD_OFFSET>(text_ ? text_->size() : 0)} {}
    MD_ATTRIBUTE attribute() const {
      if (!text_) {
        return {nullptr, 0, nullptr, nullptr};
      }
      return {text_->data(), static_cast<MD_SIZE>(text_->size()), kTypes.data(), offsets_.data()};
    }

  private:
    static constexpr std::array<MD_TEXTTYPE, 1> kTypes{MD_TEXT_NORMAL};
    std::optional<std::string> text_;
    std::array<MD_OFFSET, 2> offsets_;
  };

  MarkdownHtmlWriter& writer_;
};

// How much HTML a text may become: 20 times its size, at least 64 KiB, at most 1 MiB. Ordinary
// Markdown stays far below; a 100-column table header over thousands of one-word rows, or
// thousands of nested quotes, would not.
std::size_t output_limit(std::size_t input_size) {
  constexpr std::size_t kFloor = std::size_t{64} << 10;
  constexpr std::size_t kCeiling = std::size_t{1} << 20;
  constexpr std::size_t kGrowth = 20;
  return std::clamp(input_size > kCeiling ? kCeiling : input_size * kGrowth, kFloor, kCeiling);
}

// The text shown as it stands, line breaks kept.
std::string escaped_text(std::string_view markdown) {
  MarkdownHtmlWriter writer(SIZE_MAX);
  writer.text(MD_TEXT_NORMAL, markdown);
  return "<pre>" + std::move(writer).take() + "</pre>\n";
}

} // namespace

std::string markdown_to_html(std::string_view markdown) {
  std::size_t limit = output_limit(markdown.size());
  MarkdownHtmlWriter writer(limit);
  // Ordinary Markdown's HTML is a little longer than its text: one allocation covers it.
  writer.reserve(std::min(limit, 2 * markdown.size() + 256));
  SanitizedMarkdownEvents events(writer);
  bool complete = detail::parse_markdown(markdown, events);
  if (!complete || writer.overflowed()) {
    return escaped_text(markdown);
  }
  return std::move(writer).take();
}

} // namespace ui::chat::transcript
