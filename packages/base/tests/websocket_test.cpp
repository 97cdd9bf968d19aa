/*
 * Exercises base::websocket's client against a fake_service::Server on 127.0.0.1. It covers text
 * and binary exchange, Close frames and stream ends, hidden pings, cancelled waits, drop,
 * handshake headers, subprotocol checks, connect errors and TLS verification. Each test registers
 * a route whose accept function either picks a subprotocol or declines with an HTTP response, and
 * whose handler coroutine talks to the client. The client side runs as a coroutine through
 * test_support::run, which hands back what the coroutine returns. Assertions made after run may
 * also read server.requests() to see what the opening handshake sent.
 */
#include "base/websocket.hpp"
#include "fake_service/server.hpp"
#include "test_support/run_task.hpp"
#include "test_support/tls_authority.hpp"

#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>

namespace {

namespace asio = boost::asio;
namespace ws = base::websocket;
using fake_service::WebSocketAccept;
using fake_service::WebSocketConnection;
using fake_service::WebSocketRoute;
using namespace std::chrono_literals;
using test_support::run;
using testing::HasSubstr;

// Echoes text back with a prefix; "close" answers with a Close frame, "cut" drops the TCP
// connection.
WebSocketRoute echo_route(const std::optional<std::string>& subprotocol = std::nullopt) {
  // Every upgrade is accepted with the given subprotocol choice and no declining response, so one
  // route serves both the subprotocol cases and the plain ones.
  return WebSocketRoute{
      [subprotocol](const fake_service::HttpRequest&) {
        return WebSocketAccept{subprotocol, std::nullopt};
      },
      [](std::shared_ptr<WebSocketConnection> connection) -> asio::awaitable<void> {
        // An empty read ends the loop and with it the handler. Any other text that is neither
        // command is echoed with the "echo:" prefix.
        while (auto message = co_await connection->read()) {
          if (*message == "close") {
            co_await connection->close();
            co_return;
          }
          if (*message == "cut") {
            connection->cut();
            co_return;
          }
          co_await connection->write("echo:" + *message);
        }
      }};
}

// The path may carry a query string, which the header test relies on to see the target passed on
// unchanged.
std::string url_of(const fake_service::Server& server, const std::string& path = "/ws") {
  return server.websocket_origin() + path;
}

TEST(WebSocket, ExchangesTextAndSeesTheCloseFrame) {
  fake_service::Server server;
  server.websocket("/ws", echo_route());
  ASSERT_TRUE(server.start());

  auto frames = run([&]() -> asio::awaitable<std::vector<ws::Incoming>> {
    auto connection = co_await ws::connect(url_of(server));
    EXPECT_TRUE(connection.ok()) << (connection.ok() ? "" : connection.error());
    std::vector<ws::Incoming> seen;
    EXPECT_TRUE((co_await connection->send_text("hello")).ok());
    seen.push_back(co_await connection->next());
    EXPECT_TRUE((co_await connection->send_text("close")).ok());
    seen.push_back(co_await connection->next());
    seen.push_back(co_await connection->next()); // nothing after a final frame
    co_return seen;
  }());

  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0], ws::Incoming(ws::TextFrame{"echo:hello"}));
  ASSERT_TRUE(std::holds_alternative<ws::CloseFrame>(frames[1]));
  // 1000 is the normal-closure code; it is the code the handler's close() must produce.
  EXPECT_EQ(std::get<ws::CloseFrame>(frames[1]).code, 1000);
  EXPECT_TRUE(std::holds_alternative<ws::StreamEnd>(frames[2]));
}

// The server pings before it sends anything else. next() must return nothing for the ping, so the
// first frame the client sees is the binary one.
TEST(WebSocket, KeepsPingsOutOfSightAndPassesBinaryMessagesOn) {
  fake_service::Server server;
  server.websocket(
      "/ws",
      WebSocketRoute{nullptr,
                     [](std::shared_ptr<WebSocketConnection> connection) -> asio::awaitable<void> {
                       co_await connection->ping("are you there");
                       // The explicit length 2 keeps the leading zero byte, at which a C string
                       // would end.
                       co_await connection->write_binary(std::string("\0\1", 2));
                       co_await connection->write("after the ping");
                       while (co_await connection->read()) {
                       }
                     }});
  ASSERT_TRUE(server.start());

  auto frames = run([&]() -> asio::awaitable<std::vector<ws::Incoming>> {
    auto connection = co_await ws::connect(url_of(server));
    EXPECT_TRUE(connection.ok());
    std::vector<ws::Incoming> seen;
    seen.push_back(co_await connection->next());
    seen.push_back(co_await connection->next());
    co_return seen;
  }());
  EXPECT_EQ(frames[0], ws::Incoming(ws::BinaryFrame{std::string("\0\1", 2)}));
  EXPECT_EQ(frames[1], ws::Incoming(ws::TextFrame{"after the ping"}));
}

TEST(WebSocket, ACutConnectionEndsTheStream) {
  fake_service::Server server;
  server.websocket("/ws", echo_route());
  ASSERT_TRUE(server.start());

  auto last = run([&]() -> asio::awaitable<ws::Incoming> {
    auto connection = co_await ws::connect(url_of(server));
    EXPECT_TRUE(connection.ok());
    // The handler drops TCP instead of closing, so next() must report the stream end with no Close
    // frame before it.
    co_await connection->send_text("cut");
    co_return co_await connection->next();
  }());
  EXPECT_TRUE(std::holds_alternative<ws::StreamEnd>(last));
}

// With no subprotocols offered, the request must carry exactly the five required handshake
// headers, with no Sec-WebSocket-Protocol among them. The query string must reach the server
// unchanged.
TEST(WebSocket, SendsOnlyTheStandardHandshakeHeadersWhenNothingIsOffered) {
  fake_service::Server server;
  server.websocket("/chat/runners/connect", echo_route());
  ASSERT_TRUE(server.start());

  run([&]() -> asio::awaitable<void> {
    auto connection = co_await ws::connect(url_of(server, "/chat/runners/connect?x=1"));
    EXPECT_TRUE(connection.ok());
    // An empty subprotocol() means none was agreed.
    EXPECT_EQ(connection->subprotocol(), "");
  }());

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/chat/runners/connect?x=1");
  std::vector<std::string> names;
  for (const auto& [name, value] : requests[0].headers) {
    names.push_back(name);
  }
  EXPECT_THAT(names, testing::UnorderedElementsAre("Host", "Upgrade", "Connection",
                                                   "Sec-WebSocket-Key", "Sec-WebSocket-Version"));
  // Host must carry the port, because the server listens on a port picked at start and not on the
  // scheme's default.
  EXPECT_EQ(requests[0].header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(requests[0].header("Sec-WebSocket-Version"), "13");
}

TEST(WebSocket, ChecksTheServersChoiceOfSubprotocol) {
  struct Case {
    std::vector<std::string> offered;
    std::optional<std::string> answered;
    bool connects;
  };
  // The client may accept only a subprotocol it offered. Having offered some, it must refuse an
  // answer of none; having offered none, it must refuse any answer. For example, offering the two
  // entries and getting "other" back fails with a text containing "subprotocol".
  const Case cases[] = {
      {{"trelm.session.v1", "tok-123"}, "trelm.session.v1", true},
      {{"trelm.session.v1", "tok-123"}, "tok-123", true},
      {{"trelm.session.v1", "tok-123"}, std::nullopt, false},
      {{"trelm.session.v1", "tok-123"}, "other", false},
      {{}, "unasked", false},
      {{}, std::nullopt, true},
  };
  for (const auto& c : cases) {
    fake_service::Server server;
    // Each case gets a fresh server, so requests() holds only this case's handshake.
    server.websocket("/ws", echo_route(c.answered));
    ASSERT_TRUE(server.start());
    auto result = run([&]() -> asio::awaitable<base::Result<std::string>> {
      ws::ConnectOptions options{.subprotocols = c.offered};
      auto connection = co_await ws::connect(url_of(server), options);
      if (!connection) {
        co_return base::Err{connection.error()};
      }
      co_return connection->subprotocol();
    }());
    EXPECT_EQ(result.ok(), c.connects) << c.answered.value_or("(none)");
    if (c.connects) {
      EXPECT_EQ(*result, c.answered.value_or(""));
    } else {
      EXPECT_THAT(result.error(), HasSubstr("subprotocol"));
    }
    if (!c.offered.empty()) {
      auto requests = server.requests();
      ASSERT_EQ(requests.size(), 1u);
      // Both offers go out as one comma-separated header value in offered order, whether the
      // connection is then accepted or refused.
      EXPECT_EQ(requests[0].header("Sec-WebSocket-Protocol"), "trelm.session.v1, tok-123");
    }
  }
}

TEST(WebSocket, RefusesBeforeConnectingWhatItCannotSend) {
  fake_service::Server server;
  server.websocket("/ws", echo_route());
  ASSERT_TRUE(server.start());
  struct Case {
    std::string url;
    std::vector<std::string> offered;
    std::string error;
  };
  const std::string origin = server.websocket_origin();
  // Each case must fail before a request reaches the server, which the check after the loop
  // confirms. A newline or DEL (0x7f) cannot stand in a header value, "http" is not a WebSocket
  // scheme, and the last text is not a URL at all.
  const Case cases[] = {
      {origin + "/ws", {"trelm.session.v1", "line\nbreak"}, "header value"},
      {origin + "/ws", {"trelm.session.v1", "del\x7f"}, "header value"},
      {server.origin() + "/ws", {}, "unsupported URL scheme \"http\""},
      {"not a url", {}, "invalid WebSocket URL"},
  };
  for (const auto& c : cases) {
    auto result = run([&]() -> asio::awaitable<base::Result<void>> {
      ws::ConnectOptions options{.subprotocols = c.offered};
      auto connection = co_await ws::connect(c.url, options);
      if (!connection) {
        co_return base::Err{connection.error()};
      }
      co_return base::Result<void>{};
    }());
    ASSERT_FALSE(result.ok()) << c.url;
    EXPECT_THAT(result.error(), HasSubstr(c.error));
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST(WebSocket, ReportsADeclinedUpgradeAndARefusedConnection) {
  fake_service::Server server;
  server.websocket(
      "/ws",
      WebSocketRoute{
          [](const fake_service::HttpRequest&) {
            return WebSocketAccept{std::nullopt, fake_service::HttpResponse::text("no", 403)};
          },
          nullptr});
  ASSERT_TRUE(server.start());
  // A server that starts and is destroyed in this block leaves a port that is no longer served,
  // which the second connect then uses.
  std::string unused_port_url;
  {
    fake_service::Server closed;
    ASSERT_TRUE(closed.start());
    unused_port_url = closed.websocket_origin() + "/ws";
  }

  auto errors = run([&]() -> asio::awaitable<std::vector<std::string>> {
    std::vector<std::string> texts;
    for (const auto& url : {url_of(server), unused_port_url}) {
      auto connection = co_await ws::connect(url);
      texts.push_back(connection.ok() ? "connected" : connection.error());
    }
    co_return texts;
  }());
  // The 403 from the accept function must be reported as a declined handshake carrying its status,
  // not as a transport error.
  EXPECT_EQ(errors[0], "WebSocket handshake declined with HTTP status 403");
  // A refused TCP connection names the address it tried.
  EXPECT_THAT(errors[1], HasSubstr("connect to 127.0.0.1:"));
}

// The server writes only after 200 ms, so the client's 20 ms timer wins the race. The cancelled
// next() must consume nothing, so the following next() still gets "late".
TEST(WebSocket, ACancelledWaitTakesNoFrame) {
  fake_service::Server server;
  server.websocket(
      "/ws",
      WebSocketRoute{nullptr,
                     [](std::shared_ptr<WebSocketConnection> connection) -> asio::awaitable<void> {
                       asio::steady_timer timer(co_await asio::this_coro::executor, 200ms);
                       co_await timer.async_wait(asio::use_awaitable);
                       co_await connection->write("late");
                       while (co_await connection->read()) {
                       }
                     }});
  ASSERT_TRUE(server.start());

  auto frame = run([&]() -> asio::awaitable<ws::Incoming> {
    using namespace asio::experimental::awaitable_operators;
    auto connection = co_await ws::connect(url_of(server));
    EXPECT_TRUE(connection.ok());
    asio::steady_timer timer(co_await asio::this_coro::executor, 20ms);
    // operator|| cancels whichever operation loses, here the wait for a frame.
    auto first = co_await (connection->next() || timer.async_wait(asio::use_awaitable));
    // The timer won (the operator flattens the frame's variant); the wait for a frame was
    // cancelled.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(first));
    co_return co_await connection->next();
  }());
  EXPECT_EQ(frame, ws::Incoming(ws::TextFrame{"late"}));
}

TEST(WebSocket, DropEndsTheConnectionWithoutACloseFrame) {
  fake_service::Server server;
  std::promise<std::optional<std::string>> server_saw;
  server.websocket(
      "/ws",
      WebSocketRoute{nullptr,
                     [&](std::shared_ptr<WebSocketConnection> connection) -> asio::awaitable<void> {
                       // The handler reads once and hands the result to the test thread through
                       // the promise.
                       server_saw.set_value(co_await connection->read());
                     }});
  ASSERT_TRUE(server.start());

  auto after = run([&]() -> asio::awaitable<ws::Incoming> {
    auto connection = co_await ws::connect(url_of(server));
    EXPECT_TRUE(connection.ok());
    // After drop(), sends must fail and next() must report the stream end.
    connection->drop();
    EXPECT_FALSE((co_await connection->send_text("x")).ok());
    co_return co_await connection->next();
  }());
  EXPECT_TRUE(std::holds_alternative<ws::StreamEnd>(after));
  // get() blocks until the handler has read, so the test also waits for the server side to see the
  // connection end without a message.
  EXPECT_EQ(server_saw.get_future().get(), std::nullopt);
}

// Frames that nobody takes: one waits in the connection, the reader waits to hand over the next.
// Dropping the connection lets both go, so that nothing of it is left on the executor.
TEST(WebSocket, DropLetsGoOfFramesNobodyTook) {
  fake_service::Server server;
  server.websocket(
      "/ws",
      WebSocketRoute{nullptr,
                     [](std::shared_ptr<WebSocketConnection> connection) -> asio::awaitable<void> {
                       for (const char* text : {"one", "two", "three"}) {
                         co_await connection->write(text);
                       }
                       while (co_await connection->read()) {
                       }
                     }});
  ASSERT_TRUE(server.start());

  // Its own io_context is used instead of run(), so that run_for can show whether any work is left
  // once the coroutine returns. The context stops only when nothing is queued or waiting.
  asio::io_context context;
  asio::co_spawn(
      context,
      [&]() -> asio::awaitable<void> {
        auto connection = co_await ws::connect(url_of(server));
        EXPECT_TRUE(connection.ok());
        // Time for the reader to read what was sent; a slower one leaves less waiting.
        asio::steady_timer timer(co_await asio::this_coro::executor, 200ms);
        co_await timer.async_wait(asio::use_awaitable);
        // At least one of the three frames must already be waiting untaken, because that is the
        // state drop has to clear.
        EXPECT_TRUE(connection->frames().ready());
        connection->drop();
      },
      asio::detached);
  // 10 s is a ceiling. A context that still has work by then is not stopped, and the check below
  // fails.
  context.run_for(10s);
  EXPECT_TRUE(context.stopped()) << "the connection's reader was left waiting";
}

// Each test issues server certificates from its own test authority. exchange connects with a
// client context trusting a given root, sends one text and returns the echo or the connect error.
class WebSocketTls : public testing::Test {
protected:
  test_support::TestAuthority authority;

  std::unique_ptr<fake_service::Server> serve(const test_support::TestCertificate& certificate) {
    auto server = std::make_unique<fake_service::Server>(
        fake_service::ServerOptions{.tls = fake_service::TlsIdentity{certificate.certificate_pem,
                                                                     certificate.private_key_pem}});
    server->websocket("/ws", echo_route());
    EXPECT_TRUE(server->start());
    return server;
  }

  base::Result<std::string> exchange(const std::string& url,
                                     std::shared_ptr<const base::tls::ClientContext> tls) {
    return run([&]() -> asio::awaitable<base::Result<std::string>> {
      ws::ConnectOptions options{.tls = tls};
      auto connection = co_await ws::connect(url, options);
      if (!connection) {
        co_return base::Err{connection.error()};
      }
      co_await connection->send_text("over tls");
      auto frame = co_await connection->next();
      // std::get throws if the answer is not a text frame.
      co_return std::get<ws::TextFrame>(frame).text;
    }());
  }

  std::shared_ptr<const base::tls::ClientContext> trusting(const std::string& pem) {
    return *base::tls::ClientContext::with_roots(pem);
  }
};

TEST_F(WebSocketTls, ConnectsWhenTheChainAndTheNameCheckOut) {
  // The certificate names both the DNS name and the IP address, so both URL forms must verify.
  auto server = serve(authority.issue({"localhost"}, {"127.0.0.1"}));
  auto port = std::to_string(server->port());
  auto context = trusting(authority.certificate_pem());
  EXPECT_EQ(exchange("wss://127.0.0.1:" + port + "/ws", context).value_or("failed"),
            "echo:over tls");
  EXPECT_EQ(exchange("wss://localhost:" + port + "/ws", context).value_or("failed"),
            "echo:over tls");
}

TEST_F(WebSocketTls, RefusesAPeerItCannotVerify) {
  auto named_elsewhere = serve(authority.issue({"gateway.example.org"}, {}));
  auto port = std::to_string(named_elsewhere->port());
  auto wrong_name =
      exchange("wss://127.0.0.1:" + port + "/ws", trusting(authority.certificate_pem()));
  ASSERT_FALSE(wrong_name.ok());
  EXPECT_THAT(wrong_name.error(), HasSubstr("TLS handshake"));

  auto proper = serve(authority.issue({"localhost"}, {"127.0.0.1"}));
  // A second authority, whose root the proper server's chain does not lead to.
  test_support::TestAuthority stranger;
  auto untrusted = exchange("wss://127.0.0.1:" + std::to_string(proper->port()) + "/ws",
                            trusting(stranger.certificate_pem()));
  ASSERT_FALSE(untrusted.ok());
  EXPECT_THAT(untrusted.error(), HasSubstr("TLS handshake"));

  // A null context means the system's certificate authorities, which do not include the test
  // authority.
  auto system_roots =
      exchange("wss://localhost:" + std::to_string(proper->port()) + "/ws", nullptr);
  EXPECT_FALSE(system_roots.ok());
}

// A DNS name must go out as SNI, while an IPv4 or IPv6 address must not. Every case must also ask
// for peer verification.
TEST(TlsClientConnection, SendsTheHostNameAsSniButNeverAnAddress) {
  auto context = base::tls::ClientContext::system();
  ASSERT_TRUE(context.ok()) << context.error();
  struct Case {
    std::string host;
    const char* sni;
  };
  const Case cases[] = {
      {"gateway.example.org", "gateway.example.org"}, {"127.0.0.1", nullptr}, {"::1", nullptr}};
  for (const auto& c : cases) {
    // No handshake runs: the test only reads back what prepare_client_connection set on a fresh
    // SSL object made from the system context.
    SSL* connection = SSL_new((*context)->native().native_handle());
    ASSERT_TRUE(base::tls::prepare_client_connection(connection, c.host).ok());
    const char* sent = SSL_get_servername(connection, TLSEXT_NAMETYPE_host_name);
    if (c.sni) {
      EXPECT_STREQ(sent, c.sni);
    } else {
      EXPECT_EQ(sent, nullptr);
    }
    EXPECT_EQ(SSL_get_verify_mode(connection) & SSL_VERIFY_PEER, SSL_VERIFY_PEER);
    SSL_free(connection);
  }
}

} // namespace
