#pragma once
// Records and tagged unions written by the tables they are read by: the field table of a record
// (json_record.hpp) and the tag table of a union (json_tagged.hpp) are declared once and serve both
// ways. The output is compact JSON by the rules of json_writer.hpp, text that is not UTF-8
// included, so writing never fails:
//
//   base::json::write(RunnerUpMsg(up::Heartbeat{"0.1.0"}))  ->
//   {"type":"heartbeat","version":"0.1.0"}
//
// - A record is an object of all its fields in table order. An optional field that holds none is
//   written as null; defaulted fields are written like any other.
// - A union whose fields stand beside its tag is an object whose first member is the tag key with
//   the variant's tag, then the variant's fields. (Unions with their content under its own key are
//   only read.)
// - Members are written by their C++ type: std::string, bool, integers, double (format_number),
//   nlohmann::json (append_value: object members in ascending order of their keys), std::optional,
//   std::vector (an array) and other records. A type may bring its own writer as
//   `void json_write(std::string& out, const T&)`, found by argument-dependent lookup (UUIDs do, in
//   json_uuid.hpp).

#include "base/json_record.hpp"
#include "base/json_tagged.hpp"
#include "base/json_writer.hpp"

#include <concepts>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

namespace base::json {

template <class T>
concept HasOwnWriter = requires(std::string& out, const T& value) {
  json_write(out, value);
};

template <class T> struct Encoder;

// Appends one value of type T.
template <class T> void write_into(std::string& out, const T& value) {
  Encoder<T>::write(out, value);
}

template <> struct Encoder<std::string> {
  static void write(std::string& out, const std::string& value) { append_string(out, value); }
};

template <> struct Encoder<bool> {
  static void write(std::string& out, bool value) { out += value ? "true" : "false"; }
};

template <> struct Encoder<double> {
  static void write(std::string& out, double value) { out += format_number(value); }
};

template <std::integral Int>
requires(!std::is_same_v<Int, bool>) struct Encoder<Int> {
  static void write(std::string& out, Int value) { out += std::to_string(value); }
};

template <> struct Encoder<nlohmann::json> {
  static void write(std::string& out, const nlohmann::json& value) { append_value(out, value); }
};

template <class T> struct Encoder<std::optional<T>> {
  static void write(std::string& out, const std::optional<T>& value) {
    if (value) {
      write_into(out, *value);
    } else {
      out += "null";
    }
  }
};

template <class T> struct Encoder<std::vector<T>> {
  static void write(std::string& out, const std::vector<T>& values) {
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) {
        out += ',';
      }
      write_into(out, values[i]);
    }
    out += ']';
  }
};

template <HasOwnWriter T> struct Encoder<T> {
  static void write(std::string& out, const T& value) { json_write(out, value); }
};

namespace detail {

// Every field of the record, in table order.
template <class Record> void write_fields(ObjectWriter& object, const Record& record) {
  std::apply(
      [&](const auto&... field) {
        (object.member(field.key,
                       [&](std::string& out) { write_into(out, record.*(field.member)); }),
         ...);
      },
      table_of<Record>.fields);
}

} // namespace detail

template <HasRecordTable T>
requires(!HasOwnWriter<T>) struct Encoder<T> {
  static void write(std::string& out, const T& value) {
    ObjectWriter object;
    detail::write_fields(object, value);
    out += object.finish();
  }
};

// One record, union or other value as compact JSON text.
template <class T> std::string write(const T& value) {
  if constexpr (HasUnionTable<T>) {
    static constexpr auto& table = detail::union_table<T>;
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(table.layout)>, TagBesideFields>,
                  "only unions whose fields stand beside their tag are written");
    const auto& alternatives = value.*(table.alternatives);
    ObjectWriter object;
    object.string(table.layout.tag_key, table.tags[alternatives.index()]);
    std::visit([&](const auto& fields) { detail::write_fields(object, fields); }, alternatives);
    return object.finish();
  } else {
    std::string out;
    write_into(out, value);
    return out;
  }
}

} // namespace base::json
