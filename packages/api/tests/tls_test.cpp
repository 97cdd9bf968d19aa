// HTTPS verifies the peer's certificate chain and host name.

#include "api/server_functions.hpp"
#include "test_support/run_task.hpp"
#include "test_support/tls_authority.hpp"

#include <fake_service/stand_in.hpp>
#include <gtest/gtest.h>

namespace {

using test_support::run;

class TlsTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto certificate = authority.issue({}, {"127.0.0.1"});
    stand_in = std::make_unique<fake_service::StandIn>(fake_service::StandInOptions{
        .tls =
            fake_service::TlsIdentity{certificate.certificate_pem, certificate.private_key_pem}});
    ASSERT_TRUE(stand_in->start());
  }

  // Builds a client with the given trust options and calls "/api/realtime/ws-url" with an empty
  // body, waiting through run for either the string answer or the call's error.
  base::Result<std::string, api::ServiceCallError> ws_url(const std::string& base_url,
                                                          api::ClientOptions options) {
    api::ServiceClient client(base_url, std::move(options));
    return run(api::call<std::string>(client, "/api/realtime/ws-url", ""));
  }

  test_support::TestAuthority authority;
  std::unique_ptr<fake_service::StandIn> stand_in;
};

TEST_F(TlsTest, TheNamedHostWithATrustedChainPasses) {
  auto origin =
      ws_url(stand_in->origin(), {.certificate_authorities_pem = authority.certificate_pem()});
  ASSERT_TRUE(origin) << origin.error().display_text();
  EXPECT_EQ(*origin, stand_in->server().websocket_origin());
  EXPECT_EQ(origin->rfind("wss://", 0), 0u);
}

TEST_F(TlsTest, AnotherHostNameFails) {
  // Same port, but the host is "localhost", which the certificate issued in SetUp was not made
  // for.
  std::string other_host = "https://localhost:" + std::to_string(stand_in->server().port());
  auto origin = ws_url(other_host, {.certificate_authorities_pem = authority.certificate_pem()});
  ASSERT_FALSE(origin);
  EXPECT_EQ(origin.error().kind, api::ServiceCallErrorKind::Request);
  EXPECT_EQ(origin.error().display_text().rfind(
                "error reaching server to call server function: error sending request: ", 0),
            0u)
      << origin.error().display_text();
  EXPECT_TRUE(stand_in->requests().empty());
}

TEST_F(TlsTest, AnUnknownAuthorityFails) {
  test_support::TestAuthority stranger;
  // Neither option set lists the issuing authority: one trusts only an unrelated authority, the
  // other adds none, and both must fail.
  for (const auto& options :
       {api::ClientOptions{.certificate_authorities_pem = stranger.certificate_pem()},
        api::ClientOptions{}}) {
    auto origin = ws_url(stand_in->origin(), options);
    ASSERT_FALSE(origin);
    EXPECT_EQ(origin.error().display_text().rfind(
                  "error reaching server to call server function: error sending request: ", 0),
              0u)
        << origin.error().display_text();
  }
  EXPECT_TRUE(stand_in->requests().empty());
}

} // namespace
