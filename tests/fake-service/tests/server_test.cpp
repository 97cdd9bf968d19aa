/*
 * Checks fake_service::Server directly with Beast clients. HTTP routes match by pattern, where "*"
 * stands for one segment; unmatched paths answer 404; and every request is recorded. A websocket
 * route's accept callback picks the subprotocol while its handler echoes messages. Each test
 * builds its own server, starts it, and then reads the listening port from port().
 */
#include "fake_service/server.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct Answer {
  unsigned status;
  std::string body;
};

Answer post(std::uint16_t port, const std::string& target, const std::string& body) {
  asio::io_context context;
  tcp::socket socket(context);
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  // The 11 stands for HTTP/1.1; prepare_payload sets Content-Length from the body.
  http::request<http::string_body> request{http::verb::post, target, 11};
  request.set(http::field::host, "127.0.0.1");
  request.set("X-Test", "yes");
  request.body() = body;
  request.prepare_payload();
  http::write(socket, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(socket, buffer, response);
  return {response.result_int(), response.body()};
}

TEST(FakeServer, RoutesByPatternAndRecordsRequests) {
  fake_service::Server server;
  server.http("/api/echo", [](const fake_service::HttpRequest& request) {
    return fake_service::HttpResponse::json(request.body);
  });
  server.http("/items/*/name", [](const fake_service::HttpRequest& request) {
    // For "/items/42/name", segment 0 is "items" and segment 1 is "42".
    return fake_service::HttpResponse::text(request.segments()[1]);
  });
  ASSERT_TRUE(server.start());

  EXPECT_EQ(post(server.port(), "/api/echo", "{\"a\":1}").body, "{\"a\":1}");
  EXPECT_EQ(post(server.port(), "/items/42/name", "").body, "42");
  EXPECT_EQ(post(server.port(), "/nowhere", "").status, 404u);

  // The unmatched 404 request is recorded as well, which makes three.
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "POST");
  // Header lookup ignores case, so "x-test" finds the "X-Test" header sent by post().
  EXPECT_EQ(requests[0].header("x-test"), "yes");
  EXPECT_EQ(requests[1].path, "/items/42/name");
}

TEST(FakeServer, WebSocketAnswersWithTheChosenSubprotocol) {
  fake_service::Server server;
  server.websocket("/ws", fake_service::WebSocketRoute{
                              [](const fake_service::HttpRequest&) {
                                // The accept callback chooses "chosen.v1", and the handshake
                                // response carries it.
                                return fake_service::WebSocketAccept{"chosen.v1", std::nullopt};
                              },
                              [](std::shared_ptr<fake_service::WebSocketConnection> connection)
                                  -> asio::awaitable<void> {
                                // read() gives an empty optional when the connection ends, which
                                // ends the echo loop.
                                while (auto message = co_await connection->read()) {
                                  co_await connection->write("echo:" + *message);
                                }
                              }});
  ASSERT_TRUE(server.start());

  asio::io_context context;
  beast::websocket::stream<tcp::socket> socket(context);
  socket.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.port()));
  socket.set_option(beast::websocket::stream_base::decorator([](beast::websocket::request_type& r) {
    // The client offers two subprotocols, and only the chosen one comes back.
    r.set(http::field::sec_websocket_protocol, "chosen.v1, other");
  }));
  beast::websocket::response_type handshake;
  socket.handshake(handshake, "127.0.0.1", "/ws");
  EXPECT_EQ(handshake[http::field::sec_websocket_protocol], "chosen.v1");
  socket.write(asio::buffer(std::string("hi")));
  beast::flat_buffer buffer;
  socket.read(buffer);
  EXPECT_EQ(beast::buffers_to_string(buffer.data()), "echo:hi");
}

} // namespace
