#pragma once
// The service's twenty server functions on the stand-in's server: they answer from a State, and
// tests can script the answer of any path.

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
// same once / always manner, so a test can see what happens while a call is in flight.
class ScriptedAnswers {
public:
  void once(const std::string& path, HttpResponse response);
  void always(const std::string& path, HttpResponse response);
  void delay_once(const std::string& path, std::chrono::milliseconds delay);
  void delay_always(const std::string& path, std::chrono::milliseconds delay);
  void clear();
  // The answer for the next request to `path`, if one is scripted.
  std::optional<HttpResponse> take(const std::string& path);
  // The delay of the next real answer of `path`, if one is scripted.
  std::optional<std::chrono::milliseconds> take_delay(const std::string& path);

private:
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
