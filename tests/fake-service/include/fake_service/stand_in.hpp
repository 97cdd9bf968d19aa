#pragma once
// The stand-in service as one object: the server, the shared in-memory state, scripted answers,
// the server functions, the browser sign-in page, the runner control WebSocket, which accepts
// the install tokens that "/api/chat/runners/create" hands out and reports runners online, and
// the chat WebSocket with its assistant.

#include "fake_service/chat_socket.hpp"
#include "fake_service/runner_control.hpp"
#include "fake_service/server.hpp"
#include "fake_service/server_functions.hpp"
#include "fake_service/state.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fake_service {

struct StandInOptions {
  std::uint16_t port = 0; // 0: the system picks one
  std::optional<TlsIdentity> tls;
  bool demo = false;         // seed the demo accounts and their data
  bool test_control = false; // install the control route of test_control.hpp
};

class StandIn {
public:
  explicit StandIn(StandInOptions options = {});
  ~StandIn(); // stops the server before the state goes
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  // Binds and starts serving. The gateway origin that "/api/realtime/ws-url" answers becomes this
  // server's WebSocket origin unless the state names one already.
  bool start(std::string* error = nullptr);

  Server& server() { return server_; }
  State& state() { return state_; }
  ScriptedAnswers& scripts() { return scripts_; }
  RunnerControl& runner_control() { return runner_control_; }
  ChatSocket& chat() { return chat_; }

  std::string origin() const { return server_.origin(); }
  std::vector<HttpRequest> requests() const { return server_.requests(); }

  // Between tests: the state emptied (demo data seeded again when asked for), scripts (the chat's
  // too) and recorded requests cleared, the gateway origin back to this server's.
  void reset();

private:
  StandInOptions options_;
  State state_;
  ScriptedAnswers scripts_;
  ServerFunctions functions_;
  Server server_; // stopped in the destructor, so no handler runs on a state that is gone
  RunnerControl runner_control_;
  ChatSocket chat_;
};

} // namespace fake_service
