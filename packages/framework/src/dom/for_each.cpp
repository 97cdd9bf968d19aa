#include "framework/dom/for_each.hpp"

#include <unordered_map>

namespace framework::detail {
namespace {

// Every position below both sizes keeps its key: the plan lists only rows whose item changed and
// the new rows at the end. Fails (false) as soon as a key moved.
bool plan_in_place(const ListItems& items, std::vector<Key>& keys, ListPlan& plan) {
  const std::size_t common = std::min(items.size(), keys.size());
  for (std::size_t i = items.next_changed(0, common); i < common;
       i = items.next_changed(i + 1, common)) {
    if (items.key(i) != keys[i]) {
      plan.changed.clear();
      return false;
    }
    plan.changed.emplace_back(i, items.row(i));
  }
  keys.resize(common);
  for (std::size_t i = common; i < items.size(); ++i) {
    keys.push_back(items.key(i));
    plan.changed.emplace_back(i, items.row(i));
  }
  plan.positional = true;
  return true;
}

// Keys moved: rows are paired by key, in order for duplicates.
void plan_by_key(const ListItems& items, std::vector<Key>& keys, ListPlan& plan) {
  std::vector<Key> now;
  now.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    now.push_back(items.key(i));
  std::unordered_map<Key, std::vector<std::size_t>> old_by_key;
  for (std::size_t j = keys.size(); j-- > 0;)
    old_by_key[keys[j]].push_back(j);
  plan.rows.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    ListPlan::Row row;
    auto found = old_by_key.find(now[i]);
    if (found != old_by_key.end() && !found->second.empty()) {
      const std::size_t j = found->second.back();
      found->second.pop_back();
      row.old_position = j;
      const bool moved_matters = items.rows_take_position() && j != i;
      if (moved_matters || !items.same_as_before(i, j))
        row.node = items.row(i);
    } else {
      row.node = items.row(i);
    }
    plan.rows.push_back(std::move(row));
  }
  plan.positional = false;
  keys = std::move(now);
}

} // namespace

ListPlan plan_list(const ListItems& items, std::vector<Key>& keys) {
  ListPlan plan;
  plan.size = items.size();
  if (!plan_in_place(items, keys, plan))
    plan_by_key(items, keys, plan);
  return plan;
}

} // namespace framework::detail
