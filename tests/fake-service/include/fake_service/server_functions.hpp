#pragma once
// The service's twenty server functions on the stand-in's server: they answer from a State, and
// tests can script the answer of any path.

#include "fake_service/server.hpp"
#include "fake_service/state.hpp"

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace fake_service {

// Answers that replace what a path would answer. Queued once-answers serve one request each, in
// order; an always-answer serves every request while no once-answer is queued. A scripted answer
// may carry a delay or cut the connection (HttpResponse).
class ScriptedAnswers {
public:
  void once(const std::string& path, HttpResponse response);
  void always(const std::string& path, HttpResponse response);
  void clear();
  // The answer for the next request to `path`, if one is scripted.
  std::optional<HttpResponse> take(const std::string& path);

private:
  std::mutex mutex_;
  std::map<std::string, std::deque<HttpResponse>> once_;
  std::map<std::string, HttpResponse> always_;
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
