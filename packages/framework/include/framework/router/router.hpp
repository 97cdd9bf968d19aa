#pragma once
// Typed routes. A route type `R` comes with these functions:
//
//   base::Result<R, E> parse_route(std::string_view path); // or anything with `!r` and `*r`
//   Node render_route(const R& route, int level);           // found by argument-dependent lookup
//
// `Router<parse_route>{.initial = "/"}` (the route type is what `parse_route` gives) renders
// `render_route(route, 0)`, usually a layout the same for every route, so it stays mounted across
// route changes (a component with equal properties is not rendered again). An `Outlet<R>{}` inside
// it renders the next level, `render_route(route, 1)`, and so on for nested outlets.
// `use_navigator()` gives the `Navigator`: `push` a path (never rendering inside the call),
// `go_back` (with nothing earlier: nothing changes), `go_forward`; its `history()` is the current
// path and the paths around it. The history is kept in memory only. Programs build their paths with
// their own typed helpers (e.g. ui's `conversation_path`), so a pushed path always reads back as a
// route.
//
// UI thread only.

#include "framework/dom/node.hpp"
#include "framework/reactive/hooks.hpp"
#include "framework/router/history.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace framework {

class Navigator {
public:
  Navigator() = default;
  Navigator(Signal<History> history, std::function<bool(std::string_view)> accepts)
      : history_(std::move(history)),
        accepts_(std::make_shared<std::function<bool(std::string_view)>>(std::move(accepts))) {}

  // A path the routes do not accept is refused (and logged); the history stays as it is.
  void push(std::string path) const;
  void go_back() const;
  void go_forward() const;

  std::string current_path() const { return history_.peek().current; }
  bool can_go_back() const { return !history_.peek().back.empty(); }
  ReadSignal<History> history() const { return history_; }

  friend bool operator==(const Navigator& a, const Navigator& b) {
    return a.history_ == b.history_;
  }

private:
  Signal<History> history_;
  std::shared_ptr<std::function<bool(std::string_view)>> accepts_;
};

// The navigator of the nearest router.
Navigator use_navigator();

namespace detail {
struct OutletLevel {
  int level = 1;
};
template <class R> struct CurrentRoute { Memo<R> route; };
// Stops the program: the router was started on a path its routes do not accept.
[[noreturn]] void fatal_unparsable_initial_path(std::string_view path);
} // namespace detail

template <auto Parse> struct Router {
  using R = std::decay_t<decltype(*Parse(std::string_view()))>;
  std::string initial = "/";
  bool operator==(const Router&) const = default;

  Node render() const {
    auto history = use_signal([&] { return History{{}, initial, {}}; });
    provide_context(
        Navigator(history, [](std::string_view path) { return static_cast<bool>(Parse(path)); }));
    auto route = use_memo([history] {
      auto parsed = Parse(history.read().current);
      if (!parsed)
        detail::fatal_unparsable_initial_path(history.peek().current);
      return R(*parsed);
    });
    provide_context(detail::CurrentRoute<R>{route});
    provide_context(detail::OutletLevel{1});
    return render_route(route.get(), 0);
  }
};

template <class R> struct Outlet {
  bool operator==(const Outlet&) const = default;

  Node render() const {
    // Looked up once, before this outlet provides the next level to its own subtree.
    int level = use_hook([] { return use_context<detail::OutletLevel>().level; });
    provide_context(detail::OutletLevel{level + 1});
    auto route = use_context<detail::CurrentRoute<R>>().route;
    return render_route(route.get(), level);
  }
};

} // namespace framework
