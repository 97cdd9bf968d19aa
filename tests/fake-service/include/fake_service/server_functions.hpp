#pragma once
// The service's twenty server functions on the stand-in's server: they answer from a State, and
// tests can script the answer of any path.

#include "fake_service/holds.hpp"
#include "fake_service/server.hpp"
#include "fake_service/state.hpp"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace fake_service {

// Answers that replace what a path would answer. Queued once-answers serve one request each, in
// order; an always-answer serves every request while no once-answer is queued. A scripted answer
// may carry a delay or cut the connection (HttpResponse).
//
// Delays hold back the path's real answer (computed when the request arrives) for a while, in the
// same once / always manner. A hold keeps every answer of the path (scripted or real, computed
// when its request arrives) back until the test releases it: a test that means "while the call is
// in flight" holds it, waits until `held` counts it, checks, then releases it.
class ScriptedAnswers {
public:
  void once(const std::string& path, HttpResponse response);
  void always(const std::string& path, HttpResponse response);
  void delay_once(const std::string& path, std::chrono::milliseconds delay);
  void delay_always(const std::string& path, std::chrono::milliseconds delay);
  void hold(const std::string& path) { holds_.hold(path); }
  // Lets the held answers go; how many there were, none when the path was not held.
  std::optional<std::size_t> release(const std::string& path) { return holds_.release(path); }
  std::size_t held(const std::string& path) const { return holds_.held(path); }
  // Everything scripted removed and every held answer let go.
  void clear();
  // The answer for the next request to `path`, if one is scripted.
  std::optional<HttpResponse> take(const std::string& path);
  // The delay of the next real answer of `path`, if one is scripted.
  std::optional<std::chrono::milliseconds> take_delay(const std::string& path);
  // The gate an answer of `path` must pass now, if the path is held.
  std::shared_ptr<AnswerGate> gate(const std::string& path) const { return holds_.gate(path); }

private:
  Holds holds_;
  std::mutex mutex_;
  std::map<std::string, std::deque<HttpResponse>> once_;
  std::map<std::string, HttpResponse> always_;
  std::map<std::string, std::deque<std::chrono::milliseconds>> delay_once_;
  std::map<std::string, std::chrono::milliseconds> delay_always_;
};

// The error body the service answers a failed call with: {"message":..,"code":status}.
HttpResponse error_answer(unsigned status, const std::string& message);

// The routes under "/api/". The object must outlive the server it is installed on.
class ServerFunctions {
public:
  ServerFunctions(State& state, ScriptedAnswers& scripts) : state_(state), scripts_(scripts) {}
  ServerFunctions(const ServerFunctions&) = delete;
  ServerFunctions& operator=(const ServerFunctions&) = delete;

  void install(Server& server);

private:
  struct Routes;
  State& state_;
  ScriptedAnswers& scripts_;
};

} // namespace fake_service
