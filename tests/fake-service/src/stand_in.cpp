#include "fake_service/stand_in.hpp"

#include "fake_service/browser_sign_in.hpp"
#include "fake_service/demo_data.hpp"
#include "fake_service/test_control.hpp"

namespace fake_service {

// chat_ is built from server_, state_ and runner_control_, and runner_control_ from server_, so
// those must already be constructed when chat_ is.
StandIn::StandIn(StandInOptions options)
    : options_(std::move(options)), functions_(state_, scripts_),
      server_(ServerOptions{options_.port, options_.tls}), runner_control_(server_),
      chat_(server_, state_, runner_control_) {
  functions_.install(server_);
  install_browser_sign_in_page(server_, state_);
  link_runner_control(runner_control_, state_);
  if (options_.demo) {
    seed_demo(state_);
  }
  if (options_.test_control) {
    install_test_control(server_, state_, scripts_, chat_, runner_control_);
  }
}

StandIn::~StandIn() {
  server_.stop();
}

bool StandIn::start(std::string* error) {
  if (!server_.start(error)) {
    return false;
  }
  std::string gateway = server_.websocket_origin();
  state_.update([&](Data& data) {
    // Only fills an empty origin, so an origin already present in the data survives start.
    if (data.gateway_origin.empty()) {
      data.gateway_origin = gateway;
    }
  });
  return true;
}

void StandIn::reset() {
  state_.reset();
  if (options_.demo) {
    seed_demo(state_);
  }
  scripts_.clear();
  chat_.reset();
  server_.clear_requests();
  std::string gateway = server_.websocket_origin();
  // Unlike start, this overwrites unconditionally, because reset has just replaced the data.
  state_.update([&](Data& data) { data.gateway_origin = gateway; });
}

} // namespace fake_service
