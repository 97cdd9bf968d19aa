#pragma once
// The part of the signed-in layout that provisions this machine's runner: once per mount, that is
// once per session token, it starts the provisioning task with the session. Its mount holds the
// session's runner: when it goes (sign-out, or a new token), the runner started for this session
// is stopped and the start guard released, so the next sign-in provisions again.
//
// UI thread only.

#include "framework/dom/node.hpp"

namespace trelm_chat {

// Renders nothing; needs `Session` from an ancestor.
struct RunnerProvisioner {
  bool operator==(const RunnerProvisioner&) const = default;
  framework::Node render() const;
};

} // namespace trelm_chat
