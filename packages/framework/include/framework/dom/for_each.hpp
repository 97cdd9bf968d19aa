#pragma once
// Keyed lists whose rows are memoised on their item.
//
//   for_each(turns, [](const Shared<Turn>&, std::size_t i) { return std::to_string(i); },
//            [](const Shared<Turn>& turn) { return Node(TurnRow{.turn = turn}); })
//
// `items` is a signal of a vector, or any list source whose `read()` gives a vector and subscribes
// what renders it (a store's part): the list then re-renders by itself when it changes, without
// its parent. Or a plain vector. A row is rendered again only when its item differs from the one it
// was last rendered with (`==`; `Shared` items compare by pointer first), or when it moved and
// `row` takes the position. So a change of one item costs one row, whatever the length of the list:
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
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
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

// What planning a list needs to know of its items, for one render. The planning itself is not a
// template (it is the same for every list), so a component that shows a list compiles quickly.
class ListItems {
public:
  virtual std::size_t size() const = 0;
  // Whether item `i` equals the one the row at old position `j` was last rendered with.
  virtual bool same_as_before(std::size_t i, std::size_t j) const = 0;
  // The first position in [from, end) whose item differs from the one last rendered there, or
  // `end`: one call for the whole scan, so that a long list with one changed row costs a tight
  // loop of comparisons rather than a virtual call per row.
  virtual std::size_t next_changed(std::size_t from, std::size_t end) const = 0;
  virtual Key key(std::size_t i) const = 0;
  virtual Node row(std::size_t i) const = 0;
  // Whether rows render their position too: a row that moved then renders again.
  virtual bool rows_take_position() const = 0;

protected:
  ~ListItems() = default;
};

// Plans the rows for `items` against `keys`, the keys of the last render, which become the keys
// of this one.
ListPlan plan_list(const ListItems& items, std::vector<Key>& keys);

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

  // The items are a source's (the list re-renders by itself) or given.
  ForEach(std::function<const std::vector<T>&()> source, KeyOf key_of, Row row)
      : source_(std::move(source)), key_of_(std::move(key_of)), row_(std::move(row)) {}
  ForEach(std::vector<T> items, KeyOf key_of, Row row)
      : items_(std::move(items)), key_of_(std::move(key_of)), row_(std::move(row)) {}

  Node render() const { return Node(); }

  ListPlan plan() const override {
    struct Snapshot {
      std::vector<T> items; // what each row was last rendered with
      std::vector<Key> keys;
    };
    Snapshot& last = use_hook([] { return Snapshot{}; });
    const std::vector<T>* items = source_ ? &source_() : &items_;

    const Items view(*this, *items, last.items);
    ListPlan plan = plan_list(view, last.keys);
    if (!plan.positional) {
      last.items = *items;
      return plan;
    }
    // Only changed and new rows are copied: an update of one row of a long list stays cheap.
    const std::size_t kept = last.items.size() < items->size() ? last.items.size() : items->size();
    last.items.resize(kept);
    for (const auto& [i, node] : plan.changed) {
      if (i < kept)
        last.items[i] = (*items)[i];
    }
    last.items.insert(last.items.end(), items->begin() + static_cast<std::ptrdiff_t>(kept),
                      items->end());
    return plan;
  }

private:
  static constexpr bool takes_position = std::is_invocable_v<const Row&, const T&, std::size_t>;

  // Final and owned by value only, so no delete through the base.
  // NOLINTNEXTLINE(cppcoreguidelines-virtual-class-destructor)
  class Items final : public ListItems {
  public:
    Items(const ForEach& list, const std::vector<T>& now, const std::vector<T>& before)
        : list_(list), now_(now), before_(before) {}
    std::size_t size() const override { return now_.size(); }
    bool same_as_before(std::size_t i, std::size_t j) const override {
      return same_item(now_[i], before_[j]);
    }
    std::size_t next_changed(std::size_t from, std::size_t end) const override {
      while (from < end && same_item(now_[from], before_[from]))
        ++from;
      return from;
    }
    Key key(std::size_t i) const override {
      return Key(call_with_position(list_.key_of_, now_[i], i));
    }
    Node row(std::size_t i) const override {
      return Node(call_with_position(list_.row_, now_[i], i));
    }
    bool rows_take_position() const override { return takes_position; }

  private:
    const ForEach& list_;
    const std::vector<T>& now_;
    const std::vector<T>& before_;
  };

  std::function<const std::vector<T>&()> source_;
  std::vector<T> items_;
  KeyOf key_of_;
  Row row_;
};

} // namespace detail

// A list source: a signal of a vector, or anything whose `read()` does the same.
template <class S>
concept ListSource = requires(const S& source) {
  typename std::decay_t<decltype(source.read())>::value_type;
};

template <ListSource Source, class KeyOf, class Row>
Node for_each(Source items, KeyOf key_of, Row row) {
  using List = std::decay_t<decltype(items.read())>;
  using T = typename List::value_type;
  std::function<const List&()> source = [items = std::move(items)]() -> const List& {
    return items.read();
  };
  return Node(detail::ForEach<T, KeyOf, Row>(std::move(source), std::move(key_of), std::move(row)));
}
template <class T, class KeyOf, class Row>
Node for_each(std::vector<T> items, KeyOf key_of, Row row) {
  return Node(detail::ForEach<T, KeyOf, Row>(std::move(items), std::move(key_of), std::move(row)));
}

} // namespace framework
