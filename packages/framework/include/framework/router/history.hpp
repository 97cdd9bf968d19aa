#pragma once
// The router's history, in memory only: a back list, the current path and a forward list.

#include <string>
#include <vector>

namespace framework {

struct History {
  std::vector<std::string> back; // oldest first
  std::string current;
  std::vector<std::string> forward; // nearest last

  // A new entry: the current one goes to the back list, the forward list is dropped.
  void push(std::string path);
  // To the previous entry; false (and nothing changes) when there is none.
  bool go_back();
  // To the entry that `go_back` left; false when there is none.
  bool go_forward();

  bool operator==(const History&) const = default;
};

} // namespace framework
