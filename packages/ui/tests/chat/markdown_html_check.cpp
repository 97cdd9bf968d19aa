/*
 * Checks HTML in one left-to-right pass. Checker alternates between runs of text and tags:
 * read_tag parses each tag into a name and attributes, open() checks the element against the name
 * and parent tables and attribute_fault, and a stack of open elements must be popped in order by
 * the closing tags. The first fault stops the scan and is returned with the byte offset of its
 * tag. Only the exact tag syntax the writer emits is accepted: lower-case names, one space before
 * each attribute, and double-quoted values.
 */
#include "markdown_html_check.hpp"

#include <algorithm>
#include <vector>

namespace markdown_check {
namespace {

using Fault = std::optional<std::string>;

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_heading(std::string_view name) {
  // Exactly two characters, h1 to h6; "h7" and "h10" are not headings.
  return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

bool is_void(std::string_view name) {
  // Void elements are never pushed on the open stack, so a closing tag for one faults in close().
  return one_of(name, {"hr", "br", "img", "input"});
}

bool is_block(std::string_view name) {
  return is_heading(name) || one_of(name, {"p", "blockquote", "ul", "ol", "li", "pre", "table",
                                           "thead", "tbody", "tr", "th", "td", "hr"});
}

bool is_inline(std::string_view name) {
  return one_of(name, {"em", "strong", "del", "code", "a", "br", "img", "input"});
}

// Elements whose content is phrasing only: a block inside one would be moved by the parser.
bool holds_phrasing_only(std::string_view name) {
  // open() tests every open ancestor, not only the parent: <li><p> passes, but <p><em><ul> faults
  // at the ul.
  return is_heading(name) || one_of(name, {"p", "pre", "em", "strong", "del", "code", "a"});
}

// Elements in which text is moved out of the table by the parser.
bool is_table_frame(std::string_view name) {
  return one_of(name, {"table", "thead", "tbody", "tr"});
}

// Whether the element may stand in `parent` (empty at the top level): list items in lists, a
// table's parts in their places, task checkboxes in list items, anything else anywhere.
bool parent_allowed(std::string_view name, std::string_view parent) {
  // At the top level the parent is empty, so an li, tr or input there faults.
  if (name == "li") {
    return one_of(parent, {"ul", "ol"});
  }
  if (name == "thead" || name == "tbody") {
    return parent == "table";
  }
  if (name == "tr") {
    return one_of(parent, {"thead", "tbody"});
  }
  if (name == "th" || name == "td") {
    return parent == "tr";
  }
  if (name == "input") {
    return parent == "li";
  }
  return true;
}

struct Attribute {
  std::string_view name;
  std::optional<std::string_view> value; // none for a bare attribute ("disabled")
};

// name and the attribute views point into the checked HTML, so a Tag must not outlive that string.
struct Tag {
  std::string_view name;
  bool closing = false;
  std::vector<Attribute> attributes;
};

bool is_name_character(char c) {
  // Lower-case letters, digits and '-' only, so "<P>" reads an empty name and counts as malformed.
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// A character reference the writer uses, at the start of `text` (which begins with "&").
std::size_t reference_length(std::string_view text) {
  // Only these four count; "&#39;" or "&nbsp;" return 0 and so fault as a bare '&'.
  for (std::string_view reference : {"&amp;", "&lt;", "&gt;", "&quot;"}) {
    if (text.starts_with(reference)) {
      return reference.size();
    }
  }
  return 0;
}

// Text and attribute values hold no markup characters but through the writer's references.
Fault escaping_fault(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '<' || c == '>' || c == '"') {
      return "unescaped '" + std::string(1, c) + "' in \"" + std::string(text) + "\"";
    }
    if (c == '&') {
      std::size_t length = reference_length(text.substr(i));
      if (length == 0) {
        return "unescaped '&' in \"" + std::string(text) + "\"";
      }
      // Jumps to the reference's last character, and the loop's ++i then lands after it: in
      // "a&lt;b", i goes from 1 to 4, and the next pass reads 'b' at 5.
      i += length - 1;
    }
  }
  return std::nullopt;
}

std::string decoded(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    std::size_t length = value[i] == '&' ? reference_length(value.substr(i)) : 0;
    if (length == 0) {
      out += value[i];
      continue;
    }
    std::string_view reference = value.substr(i, length);
    // Only &quot; can reach the last branch, because reference_length matched one of the four.
    out += reference == "&amp;" ? '&' : reference == "&lt;" ? '<' : reference == "&gt;" ? '>' : '"';
    i += length - 1;
  }
  return out;
}

// The scheme a browser's URL parser finds in an attribute value, lower-cased; empty for none.
std::string browser_scheme(std::string_view value) {
  std::string url = decoded(value);
  std::size_t begin = 0;
  // The cast keeps bytes at 0x80 and above from reading as negative and being skipped like control
  // characters.
  while (begin < url.size() && static_cast<unsigned char>(url[begin]) <= 0x20) {
    ++begin;
  }
  std::string cleaned;
  for (char c : std::string_view(url).substr(begin)) {
    // Tab, LF and CR are dropped anywhere, so " Ma\niLto:x" yields "mailto".
    if (c != '\t' && c != '\n' && c != '\r') {
      cleaned += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  // A value that does not start with a letter has no scheme: "/path", "#top" and "" all give "".
  if (cleaned.empty() || cleaned[0] < 'a' || cleaned[0] > 'z') {
    return "";
  }
  std::size_t end = 1;
  auto in_scheme = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  };
  while (end < cleaned.size() && in_scheme(cleaned[end])) {
    ++end;
  }
  // The scheme characters must run up to a ':'; "http" alone or "a b:c" give "".
  return end < cleaned.size() && cleaned[end] == ':' ? cleaned.substr(0, end) : "";
}

Fault attribute_fault(std::string_view element, const Attribute& attribute) {
  const std::string where = std::string(element) + " " + std::string(attribute.name);
  const std::string_view name = attribute.name;
  // Bare attributes pass only as disabled or checked on input.
  if (!attribute.value) {
    return element == "input" && one_of(name, {"disabled", "checked"})
               ? Fault()
               : Fault("bare attribute " + where);
  }
  const std::string_view value = *attribute.value;
  if (Fault fault = escaping_fault(value)) {
    return where + ": " + *fault;
  }
  auto expect = [&](bool ok) {
    return ok ? Fault() : Fault("attribute " + where + "=\"" + std::string(value) + "\"");
  };
  if (element == "ol" && name == "start") {
    // One or more digits: "3" and "0" pass, while "" and "-1" fail.
    return expect(!value.empty() && value.find_first_not_of("0123456789") == std::string::npos);
  }
  if (element == "li" && name == "class") {
    return expect(value == "task-list-item");
  }
  if (element == "input" && name == "type") {
    return expect(value == "checkbox");
  }
  if (element == "input" && name == "class") {
    return expect(value == "task-list-item-checkbox");
  }
  if (element == "code" && name == "class") {
    return expect(value.starts_with("language-"));
  }
  if ((element == "th" || element == "td") && name == "align") {
    return expect(one_of(value, {"left", "center", "right"}));
  }
  if (element == "a" && name == "href") {
    // An empty scheme, as in a relative path or "#x", is allowed for links but not for image
    // sources.
    return expect(one_of(browser_scheme(value), {"", "http", "https", "mailto"}));
  }
  if (element == "img" && name == "src") {
    return expect(one_of(browser_scheme(value), {"http", "https"}));
  }
  // Titles and alt text are free text; only the escaping check above applies to them.
  if ((element == "a" && name == "title") || (element == "img" && one_of(name, {"alt", "title"}))) {
    return std::nullopt;
  }
  return "attribute the writer never writes: " + where;
}

Fault tag_attributes_fault(const Tag& tag) {
  // Each attribute is checked on its own, then compared with the ones before it, so a duplicate is
  // reported at its second occurrence.
  for (std::size_t i = 0; i < tag.attributes.size(); ++i) {
    if (Fault fault = attribute_fault(tag.name, tag.attributes[i])) {
      return fault;
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (tag.attributes[j].name == tag.attributes[i].name) {
        return "attribute twice: " + std::string(tag.name) + " " +
               std::string(tag.attributes[i].name);
      }
    }
  }
  auto has = [&](std::string_view name) {
    return std::any_of(tag.attributes.begin(), tag.attributes.end(),
                       [&](const Attribute& a) { return a.name == name; });
  };
  // Closing tags never reach this check, because only open() calls it.
  if ((tag.name == "a" && !has("href")) || (tag.name == "img" && !has("alt"))) {
    return "required attribute missing on " + std::string(tag.name);
  }
  return std::nullopt;
}

// run() advances pos_ and fills open_, so a Checker checks its string once.
class Checker {
public:
  explicit Checker(std::string_view html) : html_(html) {}

  Fault run() {
    while (pos_ < html_.size()) {
      std::size_t next = html_.find('<', pos_);
      // With no further '<', next - pos_ wraps to a huge count and substr takes the rest of the
      // string.
      std::string_view text = html_.substr(pos_, next - pos_);
      if (Fault fault = text_fault(text)) {
        return fault;
      }
      if (next == std::string_view::npos) {
        break;
      }
      pos_ = next;
      std::optional<Tag> tag = read_tag();
      if (!tag) {
        // Reports the offset of the '<' and up to 40 bytes from it.
        return "malformed tag at " + std::to_string(next) + ": " +
               std::string(html_.substr(next, 40));
      }
      if (Fault fault = tag->closing ? close(*tag) : open(*tag)) {
        return *fault + " (at " + std::to_string(next) + ")";
      }
    }
    if (!open_.empty()) {
      return "<" + std::string(open_.back()) + "> left open";
    }
    return std::nullopt;
  }

private:
  Fault text_fault(std::string_view text) {
    if (text.empty()) {
      return std::nullopt;
    }
    // Only spaces and newlines may sit directly in a table frame; a tab or a letter there faults.
    if (!open_.empty() && is_table_frame(open_.back()) &&
        text.find_first_not_of(" \n") != std::string_view::npos) {
      return "text directly inside <" + std::string(open_.back()) + ">";
    }
    return escaping_fault(text);
  }

  Fault open(const Tag& tag) {
    // The checks run in this order, so an unknown element is reported before its attributes, and a
    // block inside phrasing before the parent rule.
    if (!is_block(tag.name) && !is_inline(tag.name)) {
      return "element the writer never writes: <" + std::string(tag.name) + ">";
    }
    if (Fault fault = tag_attributes_fault(tag)) {
      return fault;
    }
    if (is_block(tag.name)) {
      for (std::string_view outer : open_) {
        if (holds_phrasing_only(outer)) {
          return "<" + std::string(tag.name) + "> inside <" + std::string(outer) + ">";
        }
      }
    }
    // Any open ancestor counts, so <a><em><a> faults too.
    if (tag.name == "a" && std::find(open_.begin(), open_.end(), "a") != open_.end()) {
      return "link inside a link";
    }
    std::string_view parent = open_.empty() ? std::string_view() : open_.back();
    if (!parent_allowed(tag.name, parent)) {
      return "<" + std::string(tag.name) + "> inside <" + std::string(parent) + ">";
    }
    if (!is_void(tag.name)) {
      open_.push_back(tag.name);
    }
    return std::nullopt;
  }

  Fault close(const Tag& tag) {
    if (open_.empty()) {
      return "</" + std::string(tag.name) + "> closes nothing";
    }
    // Nothing is closed implicitly: "<p><em></p>" faults because em is still open.
    if (open_.back() != tag.name) {
      return "</" + std::string(tag.name) + "> while <" + std::string(open_.back()) + "> is open";
    }
    open_.pop_back();
    return std::nullopt;
  }

  // A tag at pos_ ("<name attr=\"value\" bare>" or "</name>"), or none when it is malformed.
  std::optional<Tag> read_tag() {
    Tag tag;
    ++pos_;
    if (pos_ < html_.size() && html_[pos_] == '/') {
      tag.closing = true;
      ++pos_;
    }
    tag.name = read_name();
    if (tag.name.empty()) {
      return std::nullopt;
    }
    // Attributes are read only on opening tags, each after exactly one space. "</p >" or a double
    // space leave a character other than '>' or an empty name, and so fail.
    while (!tag.closing && pos_ < html_.size() && html_[pos_] == ' ') {
      ++pos_;
      Attribute attribute{read_name(), std::nullopt};
      if (attribute.name.empty()) {
        return std::nullopt;
      }
      if (html_.substr(pos_, 2) == "=\"") {
        pos_ += 2;
        // The value ends at the next '"' without stopping at '>', so a '>' inside a value is kept
        // and then caught by escaping_fault.
        std::size_t end = html_.find('"', pos_);
        if (end == std::string_view::npos) {
          return std::nullopt;
        }
        attribute.value = html_.substr(pos_, end - pos_);
        pos_ = end + 1;
      }
      tag.attributes.push_back(attribute);
    }
    // A malformed read leaves pos_ in the middle of the tag, but run() returns at once.
    if (pos_ >= html_.size() || html_[pos_] != '>') {
      return std::nullopt;
    }
    ++pos_;
    return tag;
  }

  std::string_view read_name() {
    std::size_t begin = pos_;
    while (pos_ < html_.size() && is_name_character(html_[pos_])) {
      ++pos_;
    }
    return html_.substr(begin, pos_ - begin);
  }

  // A view, so the caller's string must outlive the Checker.
  std::string_view html_;
  std::size_t pos_ = 0;
  // Names of the open non-void elements, innermost last.
  std::vector<std::string_view> open_;
};

} // namespace

std::optional<std::string> markdown_html_fault(std::string_view html) {
  // A fresh Checker for each call, so no state carries over between calls.
  return Checker(html).run();
}

} // namespace markdown_check
