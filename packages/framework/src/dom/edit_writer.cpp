#include "dom/edit_writer.hpp"

#include "base/json_writer.hpp"

#include <charconv>

namespace framework::detail {

std::string EditWriter::take() {
  std::string message = "{\"t\":\"edits\",\"e\":[";
  message += out_;
  message += "]}";
  out_.clear();
  count_ = 0;
  return message;
}

void EditWriter::begin(std::string_view op) {
  if (count_++ > 0)
    out_ += ',';
  out_ += "[\"";
  out_ += op;
  out_ += '"';
}

void EditWriter::arg(std::uint32_t number) {
  char buffer[16];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
  out_ += ',';
  out_.append(buffer, end);
}

void EditWriter::arg(std::string_view text) {
  out_ += ',';
  base::json::append_string(out_, text);
}

void EditWriter::create_element(std::uint32_t id, std::string_view tag, bool svg) {
  begin(svg ? "cs" : "c");
  arg(id);
  arg(tag);
  end();
}
void EditWriter::create_text(std::uint32_t id, std::string_view text) {
  begin("ct");
  arg(id);
  arg(text);
  end();
}
void EditWriter::set_text(std::uint32_t id, std::string_view text) {
  begin("t");
  arg(id);
  arg(text);
  end();
}
void EditWriter::set_attribute(std::uint32_t id, std::string_view name, std::string_view value) {
  begin("a");
  arg(id);
  arg(name);
  arg(value);
  end();
}
void EditWriter::remove_attribute(std::uint32_t id, std::string_view name) {
  begin("ra");
  arg(id);
  arg(name);
  end();
}
void EditWriter::set_value(std::uint32_t id, std::string_view value) {
  begin("v");
  arg(id);
  arg(value);
  end();
}
void EditWriter::set_inner_html(std::uint32_t id, std::string_view html) {
  begin("h");
  arg(id);
  arg(html);
  end();
}
void EditWriter::insert(std::uint32_t parent, std::uint32_t id, std::uint32_t before) {
  begin("i");
  arg(parent);
  arg(id);
  arg(before);
  end();
}
void EditWriter::remove(std::uint32_t id) {
  begin("r");
  arg(id);
  end();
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
    break;
  }
  }
  end();
}
void EditWriter::unlisten(std::uint32_t id, EventName name) {
  begin("u");
  arg(id);
  arg(event_dom_name(name));
  end();
}

} // namespace framework::detail
