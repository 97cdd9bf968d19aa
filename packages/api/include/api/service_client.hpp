#pragma once
// The HTTP client behind the server functions: POSTs to one base URL, with one in-memory cookie
// store for every call made through the client (cookies an answer sets go back with later calls),
// the "X-Request-Client" header on every call, TLS that verifies the peer's chain and host name,
// redirects followed (at most 10, http and https only), no time-out of its own, and no retry:
// each call has a connection of its own, so a lost answer is never sent for again.
//
// Transfers run on the client's own I/O thread. A call may be awaited from a coroutine on any
// Asio executor and completes on that coroutine's executor. Cancelling the awaiting coroutine
// (its cancellation slot, e.g. through a parallel group or a cancellable spawn) aborts the
// transfer; the co_await then throws boost::system::system_error with
// boost::asio::error::operation_aborted. When the awaiting executor's execution context is shut
// down first, pending transfers are aborted and their coroutines destroyed with the context.
//
// Every member function may be called from any thread.

#include "api/service_call_error.hpp"

#include <base/result.hpp>
#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace api {

struct ClientOptions {
  std::string client_name = "trelm-chat"; // the value of "X-Request-Client"
  // Trust only these certificate authorities (PEM); none: the system's store.
  std::optional<std::string> certificate_authorities_pem;
};

struct HttpAnswer {
  unsigned status = 0;
  std::string body;
  bool operator==(const HttpAnswer&) const = default;
};

class ServiceClient {
public:
  // `base_url`: scheme, host and port, no trailing "/".
  explicit ServiceClient(std::string base_url, ClientOptions options = {});
  // Calls still in flight keep the client's I/O thread until they end.
  ~ServiceClient();
  ServiceClient(const ServiceClient&) = delete;
  ServiceClient& operator=(const ServiceClient&) = delete;

  const std::string& base_url() const;

  // POSTs to the base URL followed by `path`. An empty `body` sends no body and no Content-Type;
  // otherwise the body goes with Content-Type "application/json". Fails with a "Request" error
  // when no answer arrives.
  boost::asio::awaitable<base::Result<HttpAnswer, ServiceCallError>> post(std::string path,
                                                                          std::string body);

  // Empties the cookie store (sign-out), so no cookie of one member goes with the next member's
  // calls.
  void clear_cookies();

  // Calls started and not yet handed back: a call counts until its outcome has been posted to
  // the awaiting executor (or dropped with it), so once this reads 0, running that executor
  // until idle handles every answer. Lets tests wait for the calls a page made instead of for
  // a guessed time.
  std::size_t calls_in_flight() const;

private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

} // namespace api
