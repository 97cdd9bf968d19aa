/*
 * Navigation commands applied to a shared History through history_.update, with peek used to skip
 * steps that would change nothing. use_navigator fetches the Navigator from the component context.
 */
#include "framework/router/router.hpp"

#include <base/log.hpp>

namespace framework {

void Navigator::push(std::string path) const {
  // A push is refused only when a predicate is present, non-empty and returns false; with none
  // set, every path is pushed.
  if (accepts_ && *accepts_ && !(*accepts_)(path)) {
    base::log::warn("framework", "navigation to a path no route accepts was refused",
                    {{"path", path}});
    return;
  }
  history_.update([&](History& h) { h.push(std::move(path)); });
}

void Navigator::go_back() const {
  if (history_.peek().back.empty())
    return; // nothing earlier: nothing changes, nothing renders
  history_.update([](History& h) { h.go_back(); });
}

void Navigator::go_forward() const {
  if (history_.peek().forward.empty())
    return;
  history_.update([](History& h) { h.go_forward(); });
}

Navigator use_navigator() {
  return use_context<Navigator>();
}

namespace detail {
void fatal_unparsable_initial_path(std::string_view path) {
  fatal("the router's path is not accepted by its routes: " + std::string(path));
}
} // namespace detail

} // namespace framework
