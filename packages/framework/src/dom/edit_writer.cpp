/*
 * Turns DOM edits into the text of one JSON batch, kept in out_. Each edit method goes through
 * write, which opens the edit's array with begin, adds each argument through the matching arg
 * overload, and closes it with end. take wraps what has built up in the batch envelope and leaves
 * the writer empty for the next flush.
 */
#include "dom/edit_writer.hpp"

#include "base/json_writer.hpp"

#include <charconv>

namespace framework::detail {

std::string EditWriter::take(std::uint64_t number, std::uint64_t answered) {
  std::string message = "{\"t\":\"edits\",\"n\":" + std::to_string(number);
  // "s" is written only when answered is nonzero, so take(7, 0) gives
  // {"t":"edits","n":7,"e":[...]} with no "s" key.
  if (answered > 0)
    message += ",\"s\":" + std::to_string(answered);
  message += ",\"e\":[";
  message += out_;
  message += "]}";
  clear();
  return message;
}

void EditWriter::clear() {
  out_.clear();
  count_ = 0;
}

void EditWriter::begin(std::string_view op) {
  // A comma goes before every edit but the first; count_ also drives empty().
  if (count_++ > 0)
    out_ += ',';
  out_ += "[\"";
  out_ += op;
  out_ += '"';
}

void EditWriter::arg(std::uint64_t number) {
  // 24 chars is more than the 20 digits of the largest uint64, so to_chars always has room here.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
  out_ += ',';
  out_.append(buffer, end);
}

void EditWriter::arg(std::string_view text) {
  out_ += ',';
  base::json::append_string(out_, text);
}

void EditWriter::create_element(std::uint32_t id, std::string_view tag, bool svg) {
  write(svg ? "cs" : "c", id, tag);
}
void EditWriter::create_text(std::uint32_t id, std::string_view text) {
  write("ct", id, text);
}
void EditWriter::set_text(std::uint32_t id, std::string_view text) {
  write("t", id, text);
}
void EditWriter::append_text(std::uint32_t id, std::string_view text) {
  write("ta", id, text);
}
void EditWriter::set_attribute(std::uint32_t id, std::string_view name, std::string_view value) {
  write("a", id, name, value);
}
void EditWriter::remove_attribute(std::uint32_t id, std::string_view name) {
  write("ra", id, name);
}
void EditWriter::set_value(std::uint32_t id, std::string_view value, std::uint64_t input_seq) {
  write("v", id, value, input_seq);
}
void EditWriter::set_inner_html(std::uint32_t id, std::string_view html) {
  write("h", id, html);
}
void EditWriter::insert(std::uint32_t parent, std::uint32_t id, std::uint32_t before) {
  write("i", parent, id, before);
}
void EditWriter::remove(std::uint32_t id) {
  write("r", id);
}
void EditWriter::listen(std::uint32_t id, EventName name, const PreventDefault& prevent) {
  begin("l");
  arg(id);
  arg(event_dom_name(name));
  switch (prevent.mode) {
  case PreventDefault::Mode::Never:
    break;
  case PreventDefault::Mode::Always:
    out_ += ",1";
    break;
  case PreventDefault::Mode::OnKeys: {
    // Mode 2 writes the keys as a JSON string array, then the shift letter. The flags string
    // follows only when at least one flag is set: "p", "h", or "ph" when both are set.
    out_ += ",2,[";
    bool first = true;
    for (const auto& key : prevent.keys) {
      if (!first)
        out_ += ',';
      first = false;
      base::json::append_string(out_, key);
    }
    out_ += ']';
    arg(prevent.shift == PreventDefault::Shift::Any       ? "a"
        : prevent.shift == PreventDefault::Shift::NotHeld ? "n"
                                                          : "h");
    if (prevent.prevented_only || prevent.holds_field)
      arg(std::string(prevent.prevented_only ? "p" : "") + (prevent.holds_field ? "h" : ""));
    break;
  }
  }
  end();
}
void EditWriter::unlisten(std::uint32_t id, EventName name) {
  write("u", id, event_dom_name(name));
}

} // namespace framework::detail
