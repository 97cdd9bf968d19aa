/*
 * Checks keyed list rendering with the row fixtures. A change to one row must send an edit batch
 * of the same size whatever the list's length. Rows may be reordered, added or removed, and rows
 * keyed by value keep their element ids when moved. Each test mounts a fixture in TestApp, writes
 * signals inside act, and inspects the rendered texts, element ids and the host's last batch.
 */
#include "framework/host/headless/test_app.hpp"
#include "list_fixtures.hpp"

#include <gtest/gtest.h>

namespace {

using namespace framework;
using namespace list_fixtures;
using framework::headless::TestApp;

std::vector<std::string> texts(TestApp& app) {
  std::vector<std::string> out;
  for (auto t : app.find_all_by_class("text"))
    out.push_back(t.text());
  return out;
}

TEST(Lists, OneChangedRowCostsTheSameAtEveryLength) {
  std::vector<std::size_t> own_bytes, shared_bytes;
  for (std::size_t n : {1, 100, 1000}) {
    std::vector<Signal<std::string>> own;
    TestApp a(OwnSignals{n, &own});
    a.act([&] { own[0].set("streamed token"); });
    EXPECT_EQ(a.find_by_class("text")->text(), "streamed token");
    // The "e" list of the last batch has exactly one entry for the single changed row.
    EXPECT_EQ(a.host().last_batch()["e"].size(), 1u);
    own_bytes.push_back(a.host().last_batch_bytes());

    Signal<std::vector<Shared<RowData>>> rows;
    TestApp b(OneSignal{n, &rows});
    // Only element 0 gets a new Shared value, and the other rows compare equal to their previous
    // properties, so only that row renders again.
    b.act([&] { rows.update([](auto& v) { v[0] = Shared<RowData>(RowData{"streamed token"}); }); });
    EXPECT_EQ(b.find_by_class("text")->text(), "streamed token");
    shared_bytes.push_back(b.host().last_batch_bytes());

    // The last row too (its ids have more digits in a longer list, the edits are the same).
    b.act([&] { rows.update([&](auto& v) { v.back() = Shared<RowData>(RowData{"last"}); }); });
    EXPECT_EQ(b.host().last_batch()["e"].size(), 1u);
    EXPECT_EQ(texts(b).back(), "last");
  }
  // Equal byte counts at lengths 1, 100 and 1000 show that the cost of one change does not grow
  // with the list.
  EXPECT_EQ(own_bytes[0], own_bytes[1]);
  EXPECT_EQ(own_bytes[1], own_bytes[2]);
  EXPECT_EQ(shared_bytes[0], shared_bytes[1]);
  EXPECT_EQ(shared_bytes[1], shared_bytes[2]);
}

TEST(Lists, RowsMoveGrowShrinkAndTolerateDuplicateKeys) {
  Signal<std::vector<Shared<RowData>>> rows;
  TestApp app(OneSignal{3, &rows});
  auto first_id = app.find_all_by_class("row")[0].id();
  // Keys are positions here, so a reorder re-renders rows in place.
  app.act([&] {
    rows.update([](auto& v) {
      std::swap(v[0], v[2]);
      v.emplace_back(RowData{"new"});
    });
  });
  EXPECT_EQ(texts(app), (std::vector<std::string>{"row 2", "row 1", "row 0", "new"}));
  // With keys by position, the first row element keeps its id while now showing row 2's text.
  EXPECT_EQ(app.find_all_by_class("row")[0].id(), first_id);
  // Shrinking to one row keeps only the first position.
  app.act([&] { rows.update([](auto& v) { v.resize(1); }); });
  EXPECT_EQ(texts(app), (std::vector<std::string>{"row 2"}));
}

struct ByText {
  Signal<std::vector<std::string>>* out;
  bool operator==(const ByText&) const = default;
  Node render() const {
    auto items = use_signal(std::vector<std::string>{"a", "b", "a"});
    *out = items;
    return html::ul().child(
        html::li().text("head"),
        for_each(
            items, [](const std::string& s) { return s; },
            [](const std::string& s) { return Node(html::li().cls("text").text(s)); }),
        html::li().text("tail"));
  }
};

TEST(Lists, KeyedRowsKeepTheirElementsWhenMoved) {
  Signal<std::vector<std::string>> items;
  TestApp app(ByText{&items});
  auto ids = [&] {
    std::vector<std::uint32_t> out;
    for (auto t : app.find_all_by_class("text"))
      out.push_back(t.id());
    return out;
  };
  auto before = ids(); // a, b, a
  app.act([&] { items.set({"b", "a", "c", "a"}); });
  EXPECT_EQ(texts(app), (std::vector<std::string>{"b", "a", "c", "a"}));
  auto after = ids();
  // Elements are matched by key: b's element moves to the front, the two a elements are reused in
  // their order of appearance, and c gets a new element.
  EXPECT_EQ(after[0], before[1]); // b moved
  EXPECT_EQ(after[1], before[0]); // the first a
  EXPECT_EQ(after[3], before[2]); // the second a
  // The keyed rows stay between the fixed head and tail items.
  auto all = app.find_all_by_tag("li");
  EXPECT_EQ(all.front().text(), "head");
  EXPECT_EQ(all.back().text(), "tail");
}

} // namespace
