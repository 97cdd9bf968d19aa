#pragma once
// The Markdown parser (md4c) with the dialect of the chat: CommonMark with tables, strikethrough
// and task lists; bare web addresses stay text. Raw HTML is parsed as such, so that the event
// filter can show it as text.

#include <cstdint>
#include <md4c.h>
#include <string>
#include <string_view>

namespace ui::chat::transcript::detail {

inline constexpr unsigned kMarkdownDialect =
    MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS;

// Parses `text`, handing each event to the handler's members enter_block, leave_block,
// enter_span, leave_span (type and detail) and text (type and text); each returns false to stop
// the parse. True when the parse ran to the end.
//
// The parser (md4c 0.4.8) reads one byte past the end of its input in some constructs, an
// unclosed link at the very end among them, and goes on with what it finds there: with a view
// into a longer text it would read the rest. It gets a copy ending in a NUL byte, which stops it.
template <class Handler> bool parse_markdown(std::string_view view, Handler& handler) {
  if (view.size() > UINT32_MAX) {
    return false;
  }
  const std::string text(view);
  MD_PARSER parser{};
  parser.flags = kMarkdownDialect;
  parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* self) {
    return static_cast<Handler*>(self)->enter_block(type, detail) ? 0 : 1;
  };
  parser.leave_block = [](MD_BLOCKTYPE type, void* detail, void* self) {
    return static_cast<Handler*>(self)->leave_block(type, detail) ? 0 : 1;
  };
  parser.enter_span = [](MD_SPANTYPE type, void* detail, void* self) {
    return static_cast<Handler*>(self)->enter_span(type, detail) ? 0 : 1;
  };
  parser.leave_span = [](MD_SPANTYPE type, void* detail, void* self) {
    return static_cast<Handler*>(self)->leave_span(type, detail) ? 0 : 1;
  };
  parser.text = [](MD_TEXTTYPE type, const MD_CHAR* data, MD_SIZE size, void* self) {
    return static_cast<Handler*>(self)->text(type, std::string_view(data, size)) ? 0 : 1;
  };
  return md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &handler) == 0;
}

} // namespace ui::chat::transcript::detail
