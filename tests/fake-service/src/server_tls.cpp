// The stand-in server over TLS (https, wss). Asio's own TLS stream, without the write-coalescing
// layer of Beast's: it compiles markedly lighter, and the stand-in needs no speed.
#include "server_connection.hpp"

#include <boost/asio/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace fake_service::detail {

struct TlsServerContext {
  asio::ssl::context context{asio::ssl::context::tls_server};
};

std::shared_ptr<TlsServerContext> make_tls_server_context(const TlsIdentity& identity) {
  auto tls = std::make_shared<TlsServerContext>();
  tls->context.use_certificate_chain(asio::buffer(identity.certificate_chain_pem));
  tls->context.use_private_key(asio::buffer(identity.private_key_pem), asio::ssl::context::pem);
  return tls;
}

asio::awaitable<void> serve_tls(RouteTable& routes, std::shared_ptr<TlsServerContext> tls,
                                tcp::socket socket) {
  asio::ssl::stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), tls->context);
  auto [error] = co_await stream.async_handshake(asio::ssl::stream_base::server, use_tuple);
  if (!error) {
    co_await serve(routes, std::move(stream));
  }
}

} // namespace fake_service::detail
