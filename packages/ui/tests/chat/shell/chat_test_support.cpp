#include "chat_test_support.hpp"

namespace chat_test {

std::vector<std::string> bodies_of(const std::string& path) {
  std::vector<std::string> bodies;
  for (const auto& request : stand_in().requests()) {
    if (request.path == path) {
      bodies.push_back(request.body);
    }
  }
  return bodies;
}

} // namespace chat_test
