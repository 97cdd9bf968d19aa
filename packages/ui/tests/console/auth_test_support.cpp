#include "auth_test_support.hpp"

namespace auth_test {

std::size_t requests_to(const std::string& path) {
  std::size_t count = 0;
  for (const auto& request : stand_in().requests()) {
    if (request.path == path)
      ++count;
  }
  return count;
}

framework::Node SignedInPage::render() const {
  auto session = ui::console::auth::use_session();
  // The tests read mounts as the number of mounts, so this body is relied on to run once per
  // mount, not on every render.
  framework::use_hook([&] {
    probe->session = session;
    ++probe->mounts;
    return 0;
  });
  return framework::html::p().cls("signed-in").text("signed in");
}

} // namespace auth_test
