#pragma once
// What tests set up on the stand-in beyond its ordinary data: a blocked billing state, many
// conversations, and (for runs of the stand-in as a program) a control route through which an
// e2e test scripts the same, together with failed and held answers of any server function,
// records added to an organisation's lists and the chat's next answers.
//
// The control route is not one of the service's paths: POST "/_stand-in/control" with one JSON
// object, installed only when the stand-in is started for tests (`--test-control`). Its commands:
//   {"op":"fail","path":"/api/...","status":500,"message":"...","times":1}   error answers
//   {"op":"hold","path":"/api/..."}       every answer of the server function (scripted or real,
//                                         computed when its request arrives) waits from now on
//   {"op":"hold","event":"done"}          every chat event of that type an answer sends waits from
//                                         now on; what the answer sent before it has gone out
//   {"op":"held","path"|"event":...}      answers {"ok":true,"held":N}: the answers waiting now
//   {"op":"release","path"|"event":...}   lets them go and ends the hold; answers
//                                         {"ok":true,"released":N}, or 404 when nothing held it
//   {"op":"billing","email":"...","blocked":true}                            blocked billing
//   {"op":"conversations","email":"...","count":5000}                       N more conversations
//   {"op":"append","email":"...","list":"knowledge","records":[{...}]}       records added to the
//                                                  organisation's "knowledge" or "models" list
//   {"op":"account","email":"...","org_name":"...","new_email":"..."}  the account's organisation
//                                                  renamed and its address changed (either one)
//   {"op":"answer","frames":[{...},...]}     the next chat message is answered with these events,
//                                            sent in order as compact JSON, where {"pause_ms":N}
//                                            waits and {"await_approval":"<id>"} waits for the
//                                            member's decision; without a "done" the answer stays
//                                            open (each command scripts one more message)
//   {"op":"requests","path":"/chat/*/..."}  answers {"ok":true,"count":N}: the requests received
//                                            so far whose path matches ("*": any one segment),
//                                            WebSocket upgrades (refused ones too) included
//   {"op":"runner_calls","tool":"fs.glob","args":{...},"count":16,"approved":false}
//                                            sends that many "tool_call" frames to the newest
//                                            connected runner (with an approval id when
//                                            "approved"); 404 when no runner is connected
//   {"op":"runner_results"}                  answers {"ok":true,"count":N}: the "tool_result"
//                                            frames the newest connected runner has sent
//   {"op":"clear"}                           no scripted answer of either kind, nothing held
// "times" left out: every request from then on. Each answers {"ok":true} or an error body.
//
// A test that means "while the history loads" or "while the answer is still open" holds it, waits
// until "held" counts it (or the page shows it), checks, then releases it: no guessed delay.

#include "fake_service/chat_socket.hpp"
#include "fake_service/runner_control.hpp"
#include "fake_service/server.hpp"
#include "fake_service/server_functions.hpp"
#include "fake_service/state.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace fake_service {

// Sets the billing state of the organisation of `email`; false when there is no such account.
bool set_billing_blocked(State& state, const std::string& email, bool blocked);

// Adds `count` conversations of the account of `email`, spread over today, yesterday and older
// days, with titles and models of several kinds; false when there is no such account.
bool add_generated_conversations(State& state, const std::string& email, std::size_t count);

// Renames the organisation of the account of `email` and gives the account another address (each
// when given); false when there is no such account or the new address is taken.
bool change_account(State& state, const std::string& email,
                    const std::optional<std::string>& org_name,
                    const std::optional<std::string>& new_email);

// Installs the control route on `server`; it scripts `chat`'s answers and sends tool calls
// through `runners`.
void install_test_control(Server& server, State& state, ScriptedAnswers& scripts, ChatSocket& chat,
                          RunnerControl& runners);

} // namespace fake_service
