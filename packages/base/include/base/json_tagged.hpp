#pragma once
// Tagged unions read from JSON: a tag key names the variant, and each variant is a record with its
// own field table (json_record.hpp). Declare the union once, beside the type that holds the
// std::variant, as a function found by argument-dependent lookup; the tags follow the variant's
// order:
//
//   constexpr auto json_union(std::type_identity<ChatEvent>) {
//     return base::json::tagged_union("a chat event", &ChatEvent::kind,
//                                     base::json::tag_beside_fields("type", "chat event"),
//                                     {"token", "tool_call_started", ...});
//   }
//
// Then base::json::read<ChatEvent>(text) reads one whole text (a message or a frame) by one of two
// layouts. Both accept the object form and an array form, and nothing but white space after it;
// a union declared `.objects_only()` refuses the array form as a value of the wrong type.
//
// The fields beside the tag: {"type":"token","text":"Hi"} or ["token","Hi",null].
// - Object: the tag key exactly once, anywhere ("missing field `type`", "duplicate field `type`"),
//   holding a string that names a variant ("unknown chat event type `x`", from the noun). The
//   object is read twice: first the whole text is checked and the tag found, undeclared values
//   skipped; then the variant's fields are read by its table (to which the tag is an undeclared
//   key). So a fault of the text's form comes before a fault of the variant's fields.
// - Array: the tag, then the variant's fields by position. Every field must be given, null
//   standing for none, except defaulted fields at the end; nothing may follow the last ("an empty
//   array names no chat event", "the array ends before `sub`", "the array has more elements than
//   `token` has fields").
//
// The content under its own key: {"type":"denied","data":{"reason":"r"}} or ["denied",{...}].
// - Object: the tag key and the content key exactly once each, in either order, other keys
//   skipped ("missing field", "duplicate field"). The tag is a string, or an object whose single
//   member's key is the tag and holds null ("unknown variant `x`, expected one of ...").
// - Array: exactly the tag (a string) and the content ("invalid length 1, expected a tag and its
//   content", "trailing element, expected a tag and its content").
// - The content is read whole first, then as the variant's record. Read after the tag, its
//   declared members are read whole and the others skipped; read before the tag, all of it is read
//   whole (so the nesting limit covers all of it) and held until the tag names its variant. Either
//   way a fault of the record is reported where the reading of the frame stood when it was found:
//   after the content, or after the tag of a held content.
//
// The first fault fails the whole read; nothing partly read is returned.

#include "base/json_reader.hpp"
#include "base/json_record.hpp"
#include "base/result.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace base::json {

// The variant's fields stand in the object beside the tag key; `noun` names the union in faults.
struct TagBesideFields {
  std::string_view tag_key;
  std::string_view noun;
};

// The variant's record stands under its own key beside the tag key.
struct TagAndContent {
  std::string_view tag_key;
  std::string_view content_key;
};

constexpr TagBesideFields tag_beside_fields(std::string_view tag_key, std::string_view noun) {
  return {tag_key, noun};
}

constexpr TagAndContent tag_and_content(std::string_view tag_key, std::string_view content_key) {
  return {tag_key, content_key};
}

// A union's table: what errors call it ("a chat event"), the member that holds its std::variant,
// the layout, the tag of each alternative in the variant's order, and whether the array form is
// accepted.
template <class Union, class Variant, class Layout> struct UnionTable {
  static constexpr std::size_t size = std::variant_size_v<Variant>;
  std::string_view name;
  Variant Union::*alternatives;
  Layout layout;
  std::array<std::string_view, size> tags;
  bool array_form = true;

  // Only the object form is accepted; an array fails as a value of the wrong type.
  constexpr UnionTable objects_only() const {
    UnionTable table = *this;
    table.array_form = false;
    return table;
  }

  // The position of the alternative `tag` names; none when it names none.
  std::optional<std::size_t> index_of(std::string_view tag) const {
    for (std::size_t index = 0; index < size; ++index) {
      if (detail::same_text(tags[index], tag)) {
        return index;
      }
    }
    return std::nullopt;
  }
};

template <class Union, class Variant, class Layout>
constexpr UnionTable<Union, Variant, Layout>
tagged_union(std::string_view name, Variant Union::*alternatives, Layout layout,
             std::array<std::string_view, std::variant_size_v<Variant>> tags) {
  return {name, alternatives, layout, tags};
}

template <class T>
concept HasUnionTable = requires {
  json_union(std::type_identity<T>{});
};

namespace detail {

template <class T> inline constexpr auto union_table = json_union(std::type_identity<T>{});

template <class Table> constexpr bool tags_are_distinct_and_named(const Table& table) {
  for (std::size_t i = 0; i < Table::size; ++i) {
    if (table.tags[i].empty()) {
      return false;
    }
    for (std::size_t j = i + 1; j < Table::size; ++j) {
      if (table.tags[i] == table.tags[j]) {
        return false;
      }
    }
  }
  return true;
}

// Makes alternative `index` of `out` current, default-constructed, and reads it with `read`.
template <class Variant, class Read>
bool read_alternative(Variant& out, std::size_t index, Read&& read) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    bool ok = false;
    (void)((index == I && (ok = read(out.template emplace<I>()), true)) || ...);
    return ok;
  }
  (std::make_index_sequence<std::variant_size_v<Variant>>{});
}

// --- The fields beside the tag.

// The first reading of the object: its tag member, which must occur exactly once.
bool find_tag(Members& members, std::string_view tag_key, std::optional<std::string>& tag);
std::string unknown_tag_message(std::string_view noun, std::string_view tag);
bool fail_empty_array(Reader& reader, std::string_view noun);
bool fail_array_ends_before(Reader& reader, std::string_view key);
bool fail_array_goes_beyond(Reader& reader, std::string_view tag);

// The array form after its tag: the record's fields by position.
template <class Record>
bool read_values_after_tag(Elements& elements, std::string_view tag, Record& out) {
  static constexpr auto& table = table_of<Record>;
  constexpr std::size_t count = std::remove_cvref_t<decltype(table)>::size;
  static constexpr auto keys = field_keys(table);
  static constexpr auto presences = field_presences(table);
  Reader& reader = elements.reader();
  bool present = true;
  for (std::size_t index = 0; index < count; ++index) {
    if (present && !elements.next(present)) {
      return false;
    }
    if (!present) {
      if (presences[index] != Presence::Defaulted) {
        return fail_array_ends_before(reader, keys[index]);
      }
      continue;
    }
    if (!read_field_at(reader, table, index, out, std::make_index_sequence<count>{})) {
      return false;
    }
  }
  if (present && !elements.next(present)) {
    return false;
  }
  return present ? fail_array_goes_beyond(reader, tag) : true;
}

template <class Table, class Variant>
bool read_tag_and_values(Elements& elements, const Table& table, Variant& out) {
  Reader& reader = elements.reader();
  bool present = false;
  if (!elements.next(present)) {
    return false;
  }
  if (!present) {
    return fail_empty_array(reader, table.layout.noun);
  }
  std::string tag;
  if (!reader.read_string(tag)) {
    return false;
  }
  const auto index = table.index_of(tag);
  if (!index) {
    return reader.fail(unknown_tag_message(table.layout.noun, tag));
  }
  return read_alternative(out, *index,
                          [&](auto& value) { return read_values_after_tag(elements, tag, value); });
}

template <class T> std::optional<ReadError> read_beside_tag(std::string_view text, T& out) {
  static constexpr auto& table = union_table<T>;
  Reader reader(text);
  Reader fields = reader; // reads the object again once its tag is known
  auto& alternatives = out.*(table.alternatives);
  std::optional<std::string> tag;
  bool array_form = false;
  auto visit_members = [&](Members& members) {
    return find_tag(members, table.layout.tag_key, tag);
  };
  const bool read =
      table.array_form
          ? reader.read_record(table.name, visit_members,
                               [&](Elements& elements) {
                                 array_form = true;
                                 return read_tag_and_values(elements, table, alternatives);
                               })
          : reader.read_object(table.name, visit_members);
  if (read && reader.finish() && !array_form && !tag) {
    reader.fail(missing_field_message(table.layout.tag_key));
  }
  if (reader.failed()) {
    reader.settle_position();
    return reader.error();
  }
  if (array_form) {
    return std::nullopt;
  }
  auto read_fields = [&](auto& value) {
    using Record = std::remove_cvref_t<decltype(value)>;
    static_assert(keys_are_distinct(table_of<Record>), "a record's keys must differ");
    return fields.read_object(table.name, [&](Members& members) {
      return read_record_members(members, table_of<Record>, value);
    });
  };
  const auto index = table.index_of(*tag);
  if (!index) {
    fields.fail(unknown_tag_message(table.layout.noun, *tag));
  }
  if (!index || !read_alternative(alternatives, *index, read_fields)) {
    fields.settle_position();
    return fields.error();
  }
  return std::nullopt;
}

// --- The content under its own key.

// What the first, whole reading of a content needs to know of its variant's record.
struct ContentShape {
  std::string_view name;
  bool array_form = true;
  std::span<const std::string_view> keys; // the declared keys
};

template <class Record> inline constexpr auto record_keys = field_keys(table_of<Record>);

template <class Variant>
constexpr auto content_shapes = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<ContentShape, sizeof...(I)>{
      ContentShape{table_of<std::variant_alternative_t<I, Variant>>.name,
                   table_of<std::variant_alternative_t<I, Variant>>.array_form,
                   record_keys<std::variant_alternative_t<I, Variant>>}...};
}
(std::make_index_sequence<std::variant_size_v<Variant>>{});

// Reads a whole frame of this layout. `read_content(content, index)` reads the content as
// alternative `index` with `content`, a reader standing before it.
bool read_tag_and_content(Reader& reader, std::string_view name, TagAndContent layout,
                          bool array_form, std::span<const std::string_view> tags,
                          std::span<const ContentShape> shapes,
                          FunctionRef<bool(Reader& content, std::size_t index)> read_content);

template <class T> std::optional<ReadError> read_tag_and_content(std::string_view text, T& out) {
  static constexpr auto& table = union_table<T>;
  using Variant = std::remove_cvref_t<decltype(out.*(table.alternatives))>;
  Reader reader(text);
  auto& alternatives = out.*(table.alternatives);
  const bool ok =
      read_tag_and_content(reader, table.name, table.layout, table.array_form, table.tags,
                           content_shapes<Variant>, [&](Reader& content, std::size_t index) {
                             return read_alternative(alternatives, index, [&](auto& value) {
                               return read_into(content, value);
                             });
                           });
  if (!ok) {
    return reader.error();
  }
  return std::nullopt;
}

} // namespace detail

// Reads one whole text as the tagged union T into `out`; the fault when it fails, and then `out`
// holds no meaning.
template <HasUnionTable T> std::optional<ReadError> read_union(std::string_view text, T& out) {
  static_assert(detail::tags_are_distinct_and_named(detail::union_table<T>),
                "a union's tags must be given and differ");
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(detail::union_table<T>.layout)>,
                               TagBesideFields>) {
    return detail::read_beside_tag(text, out);
  } else {
    return detail::read_tag_and_content(text, out);
  }
}

// Reads one whole text as the tagged union T.
template <HasUnionTable T> base::Result<T, ReadError> read(std::string_view text) {
  T out{};
  if (auto fault = read_union(text, out)) {
    return base::Err{std::move(*fault)};
  }
  return out;
}

} // namespace base::json
