#pragma once
// Shared by the sign-in tests: the program's stand-in service (stand_in_support.hpp), the requests
// it received, and a page below the guard that counts its mounts.

#include "framework/reactive/hooks.hpp"
#include "stand_in_support.hpp"
#include "ui/console/session.hpp"

#include <memory>
#include <optional>
#include <string>

namespace auth_test {

using namespace std::chrono_literals;
using console_test::run_until;
using console_test::settle;
using console_test::stand_in;

// The requests the stand-in received for `path`.
std::size_t requests_to(const std::string& path);

// What a test sees of the signed-in area: the session it found and how often it was mounted.
struct Probe {
  std::optional<ui::console::auth::Session> session;
  int mounts = 0;
};

// Stands for the routed page below the guard: shows "signed in", records the session and counts
// its mounts.
struct SignedInPage {
  std::shared_ptr<Probe> probe;

  bool operator==(const SignedInPage&) const = default;
  framework::Node render() const;
};

} // namespace auth_test
