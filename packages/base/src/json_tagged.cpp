#include "base/json_tagged.hpp"

#include <algorithm>

namespace base::json::detail {

// --- The fields beside the tag.

bool find_tag(Members& members, std::string_view tag_key, std::optional<std::string>& tag) {
  Reader& reader = members.reader();
  return members.each([&](const std::string& key) {
    if (!same_text(key, tag_key)) {
      return reader.skip_value();
    }
    if (tag) {
      return reader.fail(duplicate_field_message(tag_key));
    }
    std::string text;
    if (!reader.read_string(text)) {
      return false;
    }
    tag = std::move(text);
    return true;
  });
}

std::string unknown_tag_message(std::string_view noun, std::string_view tag) {
  return "unknown " + std::string(noun) + " type `" + std::string(tag) + "`";
}

bool fail_empty_array(Reader& reader, std::string_view noun) {
  return reader.fail("an empty array names no " + std::string(noun));
}

bool fail_array_ends_before(Reader& reader, std::string_view key) {
  return reader.fail("the array ends before `" + std::string(key) + "`");
}

bool fail_array_goes_beyond(Reader& reader, std::string_view tag) {
  return reader.fail("the array has more elements than `" + std::string(tag) + "` has fields");
}

// --- The content under its own key.

namespace {

constexpr std::string_view kTagExpecting = "a message tag";
constexpr std::string_view kHeldExpecting = "a message content";
constexpr std::string_view kPairExpecting = "a tag and its content";

// One frame's reading: what has been found so far, and the steps that find the rest.
class ContentFrame {
public:
  ContentFrame(Reader& reader, TagAndContent layout, std::span<const std::string_view> tags,
               std::span<const ContentShape> shapes,
               FunctionRef<bool(Reader& content, std::size_t index)> read_content)
      : reader_(reader), layout_(layout), tags_(tags), shapes_(shapes),
        read_content_(read_content) {}

  bool members(Members& members) {
    return members.each([this](const std::string& key) {
      if (key == layout_.tag_key) {
        return tag_ ? reader_.fail(duplicate_field_message(layout_.tag_key)) : read_tag_member();
      }
      if (key == layout_.content_key) {
        return held_ || content_read_ ? reader_.fail(duplicate_field_message(layout_.content_key))
                                      : read_content_member();
      }
      return reader_.skip_value();
    });
  }

  // After the object: the member that is missing, if one is.
  std::optional<std::string_view> missing_key() const {
    if (!tag_) {
      return layout_.tag_key;
    }
    if (!content_read_) {
      return layout_.content_key;
    }
    return std::nullopt;
  }

  // The array form: exactly a tag string and its content.
  bool elements(Elements& elements) {
    bool present = false;
    if (!elements.next(present)) {
      return false;
    }
    if (!present) {
      return reader_.fail(invalid_length_message(0, kPairExpecting));
    }
    if (!read_tag_string()) {
      return false;
    }
    if (!elements.next(present)) {
      return false;
    }
    if (!present) {
      return reader_.fail(invalid_length_message(1, kPairExpecting));
    }
    if (!read_known_content() || !elements.next(present)) {
      return false;
    }
    return present ? reader_.fail("trailing element, expected " + std::string(kPairExpecting))
                   : true;
  }

private:
  bool find(std::string_view name) {
    const auto found = std::find(tags_.begin(), tags_.end(), name);
    if (found == tags_.end()) {
      return reader_.fail(unknown_variant_message(name, tags_));
    }
    tag_ = static_cast<std::size_t>(found - tags_.begin());
    return true;
  }

  bool read_tag_string() {
    std::string name;
    return reader_.read_string(name) && find(name);
  }

  // The tag as an object whose single member has the tag for its key and null for its value.
  bool read_tag_object() {
    return reader_.read_object(kTagExpecting, [this](Members& members) {
      std::optional<std::string> name;
      if (!members.next_key(name)) {
        return false;
      }
      if (!name) {
        return reader_.fail("invalid type: map with no entries, expected " +
                            std::string(kTagExpecting));
      }
      if (!find(*name) || !members.value() || !reader_.read_unit() || !members.next_key(name)) {
        return false;
      }
      return name ? reader_.fail("invalid type: map, expected a single message tag") : true;
    });
  }

  bool read_tag_member() {
    const char first = reader_.peek_value();
    const bool read = first == '"'   ? read_tag_string()
                      : first == '{' ? read_tag_object()
                                     : reader_.fail_invalid_type(kTagExpecting);
    if (!read) {
      return false;
    }
    if (held_) {
      return read_held_content();
    }
    return true;
  }

  bool read_content_member() {
    if (tag_) {
      return read_known_content();
    }
    held_ = reader_; // the content is read again from here once the tag is known
    return read_whole(kHeldExpecting, true, std::nullopt);
  }

  // A content whose variant is known: checked whole, then read as the variant's record.
  bool read_known_content() {
    const ContentShape& shape = shapes_[*tag_];
    Reader content = reader_;
    return read_whole(shape.name, shape.array_form, shape.keys) && read_as_variant(content);
  }

  bool read_held_content() {
    Reader content = *held_;
    return read_as_variant(content);
  }

  bool read_as_variant(Reader& content) {
    if (!read_content_(content, *tag_)) {
      // Where the frame's reading stands, as for every fault found after the content was read.
      return reader_.fail(content.error().message);
    }
    content_read_ = true;
    return true;
  }

  // Reads a content whole: the elements of an array, or the members of an object with `declared`
  // keys (all when none are given) while the others are skipped.
  bool read_whole(std::string_view expecting, bool array_form,
                  std::optional<std::span<const std::string_view>> declared) {
    // Checked as reading them would check them, not built: the content is read again as its
    // variant.
    if (array_form && reader_.peek_value() == '[') {
      CountedList<ValueExtent> elements;
      return read_into(reader_, elements);
    }
    return reader_.read_object(expecting, [&](Members& members) {
      return members.each([&](const std::string& key) {
        if (declared && std::find(declared->begin(), declared->end(), key) == declared->end()) {
          return reader_.skip_value();
        }
        ValueExtent value;
        return reader_.measure_value(value);
      });
    });
  }

  Reader& reader_;
  TagAndContent layout_;
  std::span<const std::string_view> tags_;
  std::span<const ContentShape> shapes_;
  FunctionRef<bool(Reader& content, std::size_t index)> read_content_;
  std::optional<std::size_t> tag_;
  std::optional<Reader> held_; // a content that came before the tag, where it starts
  bool content_read_ = false;
};

} // namespace

bool read_tag_and_content(Reader& reader, std::string_view name, TagAndContent layout,
                          bool array_form, std::span<const std::string_view> tags,
                          std::span<const ContentShape> shapes,
                          FunctionRef<bool(Reader& content, std::size_t index)> read_content) {
  ContentFrame frame(reader, layout, tags, shapes, read_content);
  bool ok = false;
  switch (reader.peek_value()) {
  case '{':
    ok = reader.read_object(name, [&](Members& members) { return frame.members(members); });
    if (ok) {
      if (auto missing = frame.missing_key()) {
        reader.fail(missing_field_message(*missing));
        ok = false;
      }
    }
    break;
  case '[':
    ok = array_form
             ? reader.read_array(name, [&](Elements& elements) { return frame.elements(elements); })
             : reader.fail_invalid_type(name);
    break;
  default:
    ok = reader.fail_invalid_type(name);
    break;
  }
  ok = ok && reader.finish();
  if (!ok) {
    reader.settle_position();
  }
  return ok;
}

} // namespace base::json::detail
