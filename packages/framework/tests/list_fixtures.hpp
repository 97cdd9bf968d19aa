#pragma once
// Lists of rows for the list tests and the benchmarks: one row changes, whatever the length.
//
// Shape "own signals": every row reads a signal of its own, and one of them is written.
// Shape "one signal": one signal holds every row (as a transcript's turns), rows are memoised
// components compared by their properties, and one element of the list is replaced.

#include "framework/framework.hpp"

#include <string>
#include <vector>

namespace list_fixtures {

using namespace framework;

struct OwnRow {
  Signal<std::string> text;
  bool operator==(const OwnRow&) const = default;
  Node render() const {
    return html::div().cls("row").child(html::span().cls("who").text("row"),
                                        html::span().cls("text").text(text.get()));
  }
};

struct OwnSignals {
  std::size_t rows;
  std::vector<Signal<std::string>>* out;
  bool operator==(const OwnSignals&) const = default;
  Node render() const {
    auto& signals = use_hook([n = rows] {
      std::vector<Signal<std::string>> made;
      for (std::size_t i = 0; i < n; ++i)
        made.push_back(Signal<std::string>::create("row " + std::to_string(i)));
      return made;
    });
    *out = signals;
    return html::div().cls("list").child(for_each(
        signals, [](const Signal<std::string>&, std::size_t i) { return std::to_string(i); },
        [](const Signal<std::string>& s) { return Node(OwnRow{s}); }));
  }
};

struct RowData {
  std::string text;
  bool operator==(const RowData&) const = default;
};

struct SharedRow {
  Shared<RowData> row;
  bool operator==(const SharedRow&) const = default;
  Node render() const {
    return html::div().cls("row").child(html::span().cls("who").text("row"),
                                        html::span().cls("text").text(row->text));
  }
};

struct OneSignal {
  std::size_t rows;
  Signal<std::vector<Shared<RowData>>>* out;
  bool operator==(const OneSignal&) const = default;
  Node render() const {
    auto list = use_signal([n = rows] {
      std::vector<Shared<RowData>> made;
      for (std::size_t i = 0; i < n; ++i)
        made.emplace_back(RowData{"row " + std::to_string(i)});
      return made;
    });
    *out = list;
    return html::div().cls("list").child(for_each(
        list, [](const Shared<RowData>&, std::size_t i) { return std::to_string(i); },
        [](const Shared<RowData>& row) { return Node(SharedRow{row}); }));
  }
};

} // namespace list_fixtures
