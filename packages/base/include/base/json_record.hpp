#pragma once
// Records read from JSON through a field table declared once per record.
//
// A record is a plain struct. Its table names the JSON key of each member and whether the key is
// required, defaulted (absent: the member keeps the value the struct gives it by default) or
// optional (a std::optional member: absent or null gives none). Declare the table as a function
// found by argument-dependent lookup, next to the struct:
//
//   struct TwoFactor { bool required = false; bool satisfied = false; ... };
//   constexpr auto json_record(std::type_identity<TwoFactor>) {
//     using namespace base::json::fields;
//     return base::json::record<TwoFactor>("struct TwoFactor",
//         required("required", &TwoFactor::required), ...);
//   }
//
// Then base::json::read<TwoFactor>(text) reads a whole text by these rules:
// - A record is an object; keys are compared byte for byte. Keys the table does not declare are
//   skipped with their values, whatever they hold. A declared key given twice fails
//   ("duplicate field `k`"); a required key that is absent fails ("missing field `k`", the first
//   absent one in table order). Null is a value like any other: only optional members take it.
// - A record may also come as an array of its values in table order. Values may be left off at the
//   end as long as every required member is given ("invalid length N, expected struct X with M
//   elements" otherwise); values beyond the last member fail ("trailing characters", or "trailing
//   comma"). A table declared `.objects_only()` refuses the array form as a value of the wrong
//   type; one declared `.reading_undeclared()` reads the values of undeclared keys whole instead
//   of skipping them, so that the nesting limit and every check of reading cover them too.
// - Members are read by their C++ type: std::string (a JSON string), bool, integers (exact range,
//   no fraction or exponent), double (any number), nlohmann::json (any value), std::optional<T>,
//   std::vector<T> (an array; one bad element fails the whole read), std::monostate (null), and
//   other records. A table can also measure what those would hold without building it: a
//   ValueExtent reads as any value does, a CountedList<T> as a std::vector<T>. A type may also
//   bring its own reader as `bool json_read(Reader&, T&)`, found by argument-dependent lookup
//   (UUIDs do, in json_uuid.hpp, and so do unions keyed by their variant's name). Unions tagged by
//   a member ("type") are declared once in json_tagged.hpp.
// - The first fault fails the whole read; nothing partly read is returned.

#include "base/json_reader.hpp"
#include "base/result.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace base::json {

enum class Presence { Required, Defaulted, Optional };

template <class Record, class Member> struct Field {
  std::string_view key;
  Member Record::*member;
  Presence presence;
};

// What becomes of the value of a key the table does not declare.
enum class Undeclared {
  Skip, // passed over, exempt from the nesting limit
  Read, // read whole and dropped, so that the nesting limit and every check of reading cover it
};

// The field table of a record: what errors call it ("struct AccountView"), its fields in order,
// and the rules for the forms it may take.
template <class Record, class... Members> struct RecordTable {
  std::string_view name;
  std::tuple<Field<Record, Members>...> fields;
  bool array_form = true; // whether it may also come as an array of its values
  Undeclared undeclared = Undeclared::Skip;
  static constexpr std::size_t size = sizeof...(Members);

  // Only the object form is accepted; an array fails as a value of the wrong type.
  constexpr RecordTable objects_only() const {
    RecordTable table = *this;
    table.array_form = false;
    return table;
  }
  constexpr RecordTable reading_undeclared() const {
    RecordTable table = *this;
    table.undeclared = Undeclared::Read;
    return table;
  }
};

template <class Record, class... Members>
constexpr RecordTable<Record, Members...> record(std::string_view name,
                                                 Field<Record, Members>... fields) {
  return {name, std::tuple<Field<Record, Members>...>(fields...)};
}

namespace fields {

template <class Record, class Member>
constexpr Field<Record, Member> required(std::string_view key, Member Record::*member) {
  return {key, member, Presence::Required};
}

// Absent: the member keeps the value the record gives it by default. Null fails like any other
// value of the wrong type.
template <class Record, class Member>
constexpr Field<Record, Member> defaulted(std::string_view key, Member Record::*member) {
  return {key, member, Presence::Defaulted};
}

// Absent or null: none.
template <class Record, class Member>
constexpr Field<Record, std::optional<Member>> optional(std::string_view key,
                                                        std::optional<Member> Record::*member) {
  return {key, member, Presence::Optional};
}

} // namespace fields

template <class T>
concept HasRecordTable = requires {
  json_record(std::type_identity<T>{});
};

template <class T>
concept HasOwnReader = requires(Reader& reader, T& value) {
  { json_read(reader, value) } -> std::same_as<bool>;
};

template <class T> struct Decoder;

// Reads one value of type T from where the reader stands.
template <class T> bool read_into(Reader& reader, T& out) {
  return Decoder<T>::read(reader, out);
}

template <> struct Decoder<std::string> {
  static bool read(Reader& reader, std::string& out) { return reader.read_string(out); }
};

template <> struct Decoder<bool> {
  static bool read(Reader& reader, bool& out) { return reader.read_bool(out); }
};

template <> struct Decoder<double> {
  static bool read(Reader& reader, double& out) { return reader.read_f64(out); }
};

template <std::integral Int>
requires(!std::is_same_v<Int, bool>) struct Decoder<Int> {
  static bool read(Reader& reader, Int& out) { return reader.read_integer(out); }
};

template <> struct Decoder<nlohmann::json> {
  static bool read(Reader& reader, nlohmann::json& out) { return reader.read_value(out); }
};

// An any-value field measured instead of built (Reader::measure_value).
template <> struct Decoder<ValueExtent> {
  static bool read(Reader& reader, ValueExtent& out) { return reader.measure_value(out); }
};

template <> struct Decoder<std::monostate> {
  static bool read(Reader& reader, std::monostate&) { return reader.read_unit(); }
};

template <class T> struct Decoder<std::optional<T>> {
  static bool read(Reader& reader, std::optional<T>& out) {
    bool was_null = false;
    if (!reader.read_null(was_null)) {
      return false;
    }
    if (was_null) {
      out.reset();
      return true;
    }
    T value{};
    if (!read_into(reader, value)) {
      return false;
    }
    out = std::move(value);
    return true;
  }
};

template <class T> struct Decoder<std::vector<T>> {
  static bool read(Reader& reader, std::vector<T>& out) {
    out.clear();
    return reader.read_array("a sequence", [&](Elements& elements) {
      for (;;) {
        bool present = false;
        if (!elements.next(present)) {
          return false;
        }
        if (!present) {
          return true;
        }
        // Read in place: a failed read fails the whole value, so no half-read element is kept.
        if (!read_into(reader, out.emplace_back())) {
          return false;
        }
      }
    });
  }
};

// A list read for what it would hold, and not kept: each element is read as std::vector<T> reads
// it, with the same checks and faults, and then dropped.
template <class T> struct CountedList {
  std::size_t size = 0;
  std::size_t bytes = 0; // what the vector would allocate at its peak, its elements' own included
  bool operator==(const CountedList&) const = default;
};

// What an element read into a CountedList holds of its own.
inline std::size_t owned_bytes(const std::string& text) {
  return text.capacity() > std::string().capacity() ? allocation_bytes(text.capacity() + 1) : 0;
}
inline std::size_t owned_bytes(const ValueExtent& value) {
  return value.cost.bytes();
}
template <class T>
requires std::is_trivially_destructible_v<T> std::size_t owned_bytes(const T&) {
  return 0;
}

template <class T> struct Decoder<CountedList<T>> {
  static bool read(Reader& reader, CountedList<T>& out) {
    out = {};
    return reader.read_array("a sequence", [&](Elements& elements) {
      for (;;) {
        bool present = false;
        if (!elements.next(present)) {
          return false;
        }
        if (!present) {
          out.bytes += grown_vector_bytes(out.size, sizeof(T));
          return true;
        }
        T element{};
        if (!read_into(reader, element)) {
          return false;
        }
        ++out.size;
        out.bytes += owned_bytes(element);
      }
    });
  }
};

template <HasOwnReader T> struct Decoder<T> {
  static bool read(Reader& reader, T& out) { return json_read(reader, out); }
};

namespace detail {

template <class T> inline constexpr auto table_of = json_record(std::type_identity<T>{});

template <class Record, class Table, std::size_t... I>
bool read_field_at(Reader& reader, const Table& table, std::size_t index, Record& out,
                   std::index_sequence<I...>) {
  // Visits the one field whose position is `index`; the fold stops at it.
  bool ok = false;
  (void)((index == I && (ok = read_into(reader, out.*(std::get<I>(table.fields).member)), true)) ||
         ...);
  return ok;
}

template <class Table> constexpr auto field_keys(const Table& table) {
  return std::apply(
      [](const auto&... field) {
        return std::array<std::string_view, sizeof...(field)>{field.key...};
      },
      table.fields);
}

template <class Table> constexpr auto field_presences(const Table& table) {
  return std::apply(
      [](const auto&... field) {
        return std::array<Presence, sizeof...(field)>{field.presence...};
      },
      table.fields);
}

template <class Table> constexpr bool keys_are_distinct(const Table& table) {
  const auto keys = field_keys(table);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    for (std::size_t j = i + 1; j < keys.size(); ++j) {
      if (keys[i] == keys[j]) {
        return false;
      }
    }
  }
  return true;
}

// Keys and tags are short: compared a few bytes at a time in place, they cost much less than a
// call to memcmp.
inline bool same_text(std::string_view a, std::string_view b) {
  const std::size_t size = a.size();
  if (size != b.size()) {
    return false;
  }
  auto load = [](const char* bytes) {
    std::uint32_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
  };
  const char* x = a.data();
  const char* y = b.data();
  if (size < sizeof(std::uint32_t)) {
    for (std::size_t i = 0; i < size; ++i) {
      if (x[i] != y[i]) {
        return false;
      }
    }
    return true;
  }
  // Whole words from the start, then the last word, which may overlap the one before it.
  for (std::size_t i = 0; i + sizeof(std::uint32_t) < size; i += sizeof(std::uint32_t)) {
    if (load(x + i) != load(y + i)) {
      return false;
    }
  }
  const std::size_t last = size - sizeof(std::uint32_t);
  return load(x + last) == load(y + last);
}

// The position of `key` among distinct `keys`, searched from `start` round to the one before it;
// the count of keys when it is none of them.
template <std::size_t N>
std::size_t find_key(const std::array<std::string_view, N>& keys, std::string_view key,
                     std::size_t start) {
  for (std::size_t k = 0, index = start; k < N; ++k, index = index + 1 == N ? 0 : index + 1) {
    if (same_text(keys[index], key)) {
      return index;
    }
  }
  return N;
}

inline bool pass_undeclared(Reader& reader, Undeclared undeclared) {
  if (undeclared == Undeclared::Skip) {
    return reader.skip_value();
  }
  ValueExtent checked; // checked as reading it would, never built
  return reader.measure_value(checked);
}

template <class Record, class Table>
bool read_record_members(Members& members, const Table& table, Record& out) {
  constexpr std::size_t count = Table::size;
  const auto keys = field_keys(table);
  const auto presences = field_presences(table);
  std::array<bool, count> seen{};
  Reader& reader = members.reader();
  std::optional<std::string> key;
  // Members mostly come in the table's order: the search for a key starts after the last found.
  std::size_t expected = 0;
  for (;;) {
    if (!members.next_key(key)) {
      return false;
    }
    if (!key) {
      break;
    }
    const std::size_t index = find_key(keys, *key, expected);
    if (index == count) {
      if (!members.value() || !pass_undeclared(reader, table.undeclared)) {
        return false;
      }
      continue;
    }
    if (seen[index]) {
      return reader.fail(duplicate_field_message(*key));
    }
    seen[index] = true;
    expected = index + 1 == count ? 0 : index + 1;
    if (!members.value() ||
        !read_field_at(reader, table, index, out, std::make_index_sequence<count>{})) {
      return false;
    }
  }
  for (std::size_t index = 0; index < count; ++index) {
    if (!seen[index] && presences[index] == Presence::Required) {
      return reader.fail(missing_field_message(keys[index]));
    }
  }
  return true;
}

template <class Record, class Table>
bool read_record_elements(Elements& elements, const Table& table, Record& out) {
  constexpr std::size_t count = Table::size;
  const auto presences = field_presences(table);
  Reader& reader = elements.reader();
  for (std::size_t index = 0; index < count; ++index) {
    bool present = false;
    if (!elements.next(present)) {
      return false;
    }
    if (!present) {
      if (presences[index] == Presence::Required) {
        std::string expected(table.name);
        expected += " with " + std::to_string(count) + (count == 1 ? " element" : " elements");
        return reader.fail(invalid_length_message(index, expected));
      }
      continue;
    }
    if (!read_field_at(reader, table, index, out, std::make_index_sequence<count>{})) {
      return false;
    }
  }
  return true;
}

} // namespace detail

// Reads a record by a field table into `out`, which holds the defaults beforehand.
template <class Record, class Table>
bool read_record_into(Reader& reader, const Table& table, Record& out) {
  auto visit_members = [&](Members& members) {
    return detail::read_record_members(members, table, out);
  };
  if (!table.array_form) {
    return reader.read_object(table.name, visit_members);
  }
  return reader.read_record(table.name, visit_members, [&](Elements& elements) {
    return detail::read_record_elements(elements, table, out);
  });
}

template <HasRecordTable T> struct Decoder<T> {
  static bool read(Reader& reader, T& out) {
    static_assert(detail::keys_are_distinct(detail::table_of<T>), "a record's keys must differ");
    return read_record_into(reader, detail::table_of<T>, out);
  }
};

// Reads one whole text as a T: one value, then only white space.
template <class T> base::Result<T, ReadError> read(std::string_view text) {
  Reader reader(text);
  T value{};
  if (!read_into(reader, value) || !reader.finish()) {
    reader.settle_position();
    return base::Err{reader.error()};
  }
  return value;
}

} // namespace base::json
