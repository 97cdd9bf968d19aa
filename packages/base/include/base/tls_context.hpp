#pragma once
// The TLS client settings that every TLS connection of the program starts from: peer
// certificates are verified against a set of trusted roots, by default the system's public
// certificate authorities. A context is immutable once made and may be shared by connections on
// any thread.

#include "base/result.hpp"

#include <memory>
#include <string>
#include <string_view>

struct ssl_st;

namespace boost::asio::ssl {
class context;
} // namespace boost::asio::ssl

namespace base::tls {

class ClientContext {
public:
  // Trusts the system's certificate authorities.
  static Result<std::shared_ptr<const ClientContext>> system();
  // Trusts the certificates of a PEM bundle (tests make their own authority), and the system's
  // authorities too when `also_system` holds.
  static Result<std::shared_ptr<const ClientContext>> with_roots(std::string_view pem,
                                                                 bool also_system = false);

  ~ClientContext();
  ClientContext(const ClientContext&) = delete;
  ClientContext& operator=(const ClientContext&) = delete;

  // The context a stream is built from. OpenSSL allows connections on several threads to be
  // created from one context; its settings are not changed after construction.
  boost::asio::ssl::context& native() const;

private:
  struct Impl;
  explicit ClientContext(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Prepares one client connection to `host` (a name or an IP literal, without brackets): sends the
// name as SNI (never an IP literal, which SNI does not carry), requires a verified peer, and
// requires the certificate to name that host or address. Returns an error text when OpenSSL
// refuses the settings.
Result<void> prepare_client_connection(ssl_st* connection, std::string_view host);

} // namespace base::tls
