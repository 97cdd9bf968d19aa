#pragma once
// Keyed lists whose rows are memoised on their item.
//
//   for_each(turns, [](const Shared<Turn>&, std::size_t i) { return std::to_string(i); },
//            [](const Shared<Turn>& turn) { return Node(TurnRow{.turn = turn}); })
//
// `items` is a signal of a vector (the list then re-renders by itself when it changes, without its
// parent) or a vector. A row is rendered again only when its item differs from the one it was
// last rendered with (`==`; `Shared` items compare by pointer first), or when it moved and `row`
// takes the position. So a change of one item costs one row, whatever the length of the list:
// what else a row shows must come from signals or contexts the row reads itself.
//
// `key_of(item)` or `key_of(item, position)` gives each row's key; a changed key remounts the row.
// Duplicate keys are allowed (they pair up in order). `key_of` and `row` must depend only on their
// arguments.

#include "framework/dom/node.hpp"
#include "framework/reactive/hooks.hpp"
#include "framework/reactive/signal.hpp"

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace framework {

namespace detail {

struct ListPlan {
  std::size_t size = 0;
  // Every position below both the old and the new size keeps its key: only positions whose item
  // changed, and the new positions at the end, are listed in `changed`.
  bool positional = true;
  std::vector<std::pair<std::size_t, Node>> changed;
  // Otherwise, one entry per new position: the old position it continues (or none), and the node
  // to render into it (none: the row stays as it is).
  struct Row {
    std::optional<std::size_t> old_position;
    std::optional<Node> node;
  };
  std::vector<Row> rows;
};

class ListBase {
public:
  virtual ~ListBase() = default;
  // Runs inside the list's own instance (its hooks keep what the rows were rendered with).
  virtual ListPlan plan() const = 0;
};

template <class T> bool same_item(const T& a, const T& b) {
  if constexpr (std::equality_comparable<T>) {
    return a == b;
  } else {
    return false;
  }
}

template <class F, class T> auto call_with_position(const F& f, const T& item, std::size_t i) {
  if constexpr (std::is_invocable_v<const F&, const T&, std::size_t>) {
    return f(item, i);
  } else {
    return f(item);
  }
}

template <class T, class KeyOf, class Row> class ForEach final : public ListBase {
public:
  static constexpr Builtin builtin = Builtin::List;
  using Source = std::variant<ReadSignal<std::vector<T>>, std::vector<T>>;

  ForEach(Source source, KeyOf key_of, Row row)
      : source_(std::move(source)), key_of_(std::move(key_of)), row_(std::move(row)) {}

  Node render() const { return Node(); }

  ListPlan plan() const override {
    struct Snapshot {
      std::vector<T> items;
      std::vector<Key> keys;
    };
    Snapshot& last = use_hook([] { return Snapshot{}; });
    const std::vector<T>& items = std::visit(
        [](const auto& s) -> const std::vector<T>& {
          if constexpr (std::is_same_v<std::decay_t<decltype(s)>, std::vector<T>>) {
            return s;
          } else {
            return s.read();
          }
        },
        source_);

    ListPlan plan;
    plan.size = items.size();
    if (try_positional(items, last.items, last.keys, plan))
      return plan;

    // Keys moved: pair rows by key, in order for duplicates.
    std::vector<Key> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
      keys.push_back(Key(call_with_position(key_of_, items[i], i)));
    std::unordered_map<Key, std::vector<std::size_t>> old_by_key;
    for (std::size_t j = last.keys.size(); j-- > 0;)
      old_by_key[last.keys[j]].push_back(j);
    plan.rows.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      ListPlan::Row row;
      auto found = old_by_key.find(keys[i]);
      if (found != old_by_key.end() && !found->second.empty()) {
        std::size_t j = found->second.back();
        found->second.pop_back();
        row.old_position = j;
        bool moved_matters = takes_position && j != i;
        if (moved_matters || !same_item(items[i], last.items[j]))
          row.node = make_row(items[i], i);
      } else {
        row.node = make_row(items[i], i);
      }
      plan.rows.push_back(std::move(row));
    }
    plan.positional = false;
    last.items = items;
    last.keys = std::move(keys);
    return plan;
  }

private:
  static constexpr bool takes_position = std::is_invocable_v<const Row&, const T&, std::size_t>;

  Node make_row(const T& item, std::size_t i) const {
    return Node(call_with_position(row_, item, i));
  }

  bool try_positional(const std::vector<T>& items, std::vector<T>& last_items,
                      std::vector<Key>& last_keys, ListPlan& plan) const {
    std::size_t common = std::min(items.size(), last_items.size());
    std::vector<std::pair<std::size_t, Key>> new_keys;
    for (std::size_t i = 0; i < common; ++i) {
      if (same_item(items[i], last_items[i]))
        continue;
      Key key(call_with_position(key_of_, items[i], i));
      if (key != last_keys[i]) {
        plan.changed.clear();
        return false;
      }
      plan.changed.emplace_back(i, make_row(items[i], i));
    }
    for (std::size_t i = common; i < items.size(); ++i) {
      new_keys.emplace_back(i, Key(call_with_position(key_of_, items[i], i)));
      plan.changed.emplace_back(i, make_row(items[i], i));
    }
    for (const auto& [i, _] : plan.changed) {
      if (i < common)
        last_items[i] = items[i];
    }
    last_items.resize(std::min(last_items.size(), items.size()));
    last_keys.resize(last_items.size());
    for (auto& [i, key] : new_keys) {
      last_items.push_back(items[i]);
      last_keys.push_back(std::move(key));
    }
    plan.positional = true;
    return true;
  }

  Source source_;
  KeyOf key_of_;
  Row row_;
};

} // namespace detail

template <class T, class KeyOf, class Row>
Node for_each(ReadSignal<std::vector<T>> items, KeyOf key_of, Row row) {
  return Node(detail::ForEach<T, KeyOf, Row>(std::move(items), std::move(key_of), std::move(row)));
}
template <class T, class KeyOf, class Row>
Node for_each(Signal<std::vector<T>> items, KeyOf key_of, Row row) {
  return for_each(items.read_only(), std::move(key_of), std::move(row));
}
template <class T, class KeyOf, class Row>
Node for_each(std::vector<T> items, KeyOf key_of, Row row) {
  return Node(detail::ForEach<T, KeyOf, Row>(std::move(items), std::move(key_of), std::move(row)));
}

} // namespace framework
