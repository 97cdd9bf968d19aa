#pragma once
// What an answer of the stand-in's assistant does on its chat connection, and the two kinds of
// answer: a test's scripted steps and the keyword answers. Server thread only.

#include "fake_service/chat_socket.hpp"

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

namespace fake_service {

class ChatAnswerContext {
public:
  virtual ~ChatAnswerContext() = default;

  // Queues a frame; waits only while the connection's outbox is full.
  virtual boost::asio::awaitable<void> send(std::string text) = 0;
  virtual boost::asio::awaitable<void> send_binary(std::string data) = 0;
  // Drops the connection without a close frame, or closes it with one, after what is queued.
  virtual boost::asio::awaitable<void> cut() = 0;
  virtual boost::asio::awaitable<void> close() = 0;
  virtual boost::asio::awaitable<void> pause(std::chrono::milliseconds duration) = 0;
  // The member's decision on the approval (true: approved); none once the connection has ended.
  virtual boost::asio::awaitable<std::optional<bool>> await_approval(std::string approval_id) = 0;

  virtual const ChatPace& pace() const = 0;
  virtual bool conversation_untitled() = 0;
  virtual std::string new_id(std::string_view prefix) = 0;
  // Runs a tool that the member approved on one of their runners that is online; none when no
  // runner is online or it did not answer in time. The runner's tunnel names an approval by a
  // UUID of the service's own (the chat's approval ids are free text, which a runner refuses).
  virtual boost::asio::awaitable<std::optional<nlohmann::json>>
  call_approved_tool_on_runner(std::string tool, nlohmann::json args) = 0;
};

// Plays a test's steps in order; a cut or a close ends them.
boost::asio::awaitable<void> play_chat_steps(ChatAnswerContext& context,
                                             std::vector<ChatStep> steps);

// The demo assistant: answers by keywords in the message.
boost::asio::awaitable<void> keyword_answer(ChatAnswerContext& context, ChatRequest request);

} // namespace fake_service
