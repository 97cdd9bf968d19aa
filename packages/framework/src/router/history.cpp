/*
 * Keeps a browser-style history as a current path between a back stack and a forward stack. Each
 * step moves the current path onto the opposite stack.
 */
#include "framework/router/history.hpp"

#include <utility>

namespace framework {

void History::push(std::string path) {
  back.push_back(std::move(current));
  current = std::move(path);
  // A new path pushed after going back drops every path that was ahead.
  forward.clear();
}

bool History::go_back() {
  if (back.empty())
    return false;
  forward.push_back(std::move(current));
  current = std::move(back.back());
  back.pop_back();
  return true;
}

bool History::go_forward() {
  if (forward.empty())
    return false;
  back.push_back(std::move(current));
  current = std::move(forward.back());
  forward.pop_back();
  return true;
}

} // namespace framework
