/*
 * Builds read-only TLS client contexts, shared through shared_ptr, that verify the peer against
 * the system's certificate authorities, against given PEM roots, or against both. ClientContext
 * owns the Boost.Asio context through Impl and lends it out with native().
 * prepare_client_connection then readies each OpenSSL connection for one host. An IP literal is
 * matched against the certificate's addresses, while a name is sent as SNI and matched against the
 * certificate's names.
 */
#include "base/tls_context.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/context.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <string>

namespace base::tls {
namespace {

std::string openssl_error_text(std::string_view what) {
  std::string text(what);
  // Only the oldest queued OpenSSL error is named. Clearing the thread's queue afterwards stops
  // leftover errors from being reported by a later call.
  if (unsigned long code = ERR_get_error(); code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text.append(": ").append(buffer);
  }
  ERR_clear_error();
  return text;
}

bool is_ip_literal(std::string_view host) {
  boost::system::error_code error;
  // Any text that make_address cannot read as an IPv4 or IPv6 address is treated as a host name.
  boost::asio::ip::make_address(std::string(host), error);
  return !error;
}

} // namespace

struct ClientContext::Impl {
  boost::asio::ssl::context context{boost::asio::ssl::context::tls_client};
};

ClientContext::ClientContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ClientContext::~ClientContext() = default;

boost::asio::ssl::context& ClientContext::native() const {
  return impl_->context;
}

Result<std::shared_ptr<const ClientContext>> ClientContext::system() {
  auto impl = std::make_unique<Impl>();
  boost::system::error_code error;
  impl->context.set_default_verify_paths(error);
  if (error) {
    return Err{"load system certificate authorities: " + error.message()};
  }
  // Without verify_peer, the handshake would go on whatever certificate the server presents.
  impl->context.set_verify_mode(boost::asio::ssl::verify_peer);
  return std::shared_ptr<const ClientContext>(new ClientContext(std::move(impl)));
}

Result<std::shared_ptr<const ClientContext>> ClientContext::with_roots(std::string_view pem,
                                                                       bool also_system) {
  auto impl = std::make_unique<Impl>();
  boost::system::error_code error;
  // With also_system false, only the given PEM roots are trusted.
  if (also_system) {
    impl->context.set_default_verify_paths(error);
    if (error) {
      return Err{"load system certificate authorities: " + error.message()};
    }
  }
  impl->context.add_certificate_authority(boost::asio::buffer(pem.data(), pem.size()), error);
  if (error) {
    return Err{"load certificate authorities: " + error.message()};
  }
  impl->context.set_verify_mode(boost::asio::ssl::verify_peer);
  return std::shared_ptr<const ClientContext>(new ClientContext(std::move(impl)));
}

Result<void> prepare_client_connection(ssl_st* connection, std::string_view host) {
  std::string name(host);
  // Verification is also required on the connection itself, so it holds even when the context it
  // came from did not ask for it.
  SSL_set_verify(connection, SSL_VERIFY_PEER, nullptr);
  X509_VERIFY_PARAM* param = SSL_get0_param(connection);
  // Refuses wildcards that cover only part of a label, such as f*.example.com.
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (is_ip_literal(name)) {
    // An address gets no SNI, since the server name extension carries host names only.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) != 1) {
      return Err{openssl_error_text("set the expected peer address")};
    }
    return {};
  }
  // Beast and Asio send no SNI and check no name of their own accord.
  if (SSL_set_tlsext_host_name(connection, name.c_str()) != 1) {
    return Err{openssl_error_text("set the server name")};
  }
  // Sets the one expected name, replacing any set before.
  if (X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size()) != 1) {
    return Err{openssl_error_text("set the expected peer name")};
  }
  return {};
}

} // namespace base::tls
