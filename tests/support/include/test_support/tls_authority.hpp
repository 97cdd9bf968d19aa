#pragma once
// A certificate authority made at test time, and server certificates it signs, as PEM text.

#include <string>
#include <vector>

namespace test_support {

struct TestCertificate {
  std::string certificate_pem; // the leaf followed by the authority's certificate
  std::string private_key_pem;
};

class TestAuthority {
public:
  TestAuthority();
  ~TestAuthority();
  TestAuthority(const TestAuthority&) = delete;
  TestAuthority& operator=(const TestAuthority&) = delete;

  const std::string& certificate_pem() const { return certificate_pem_; }
  // A server certificate naming these DNS names and IP addresses.
  TestCertificate issue(const std::vector<std::string>& dns_names,
                        const std::vector<std::string>& ip_addresses) const;

private:
  struct Keys;
  Keys* keys_;
  std::string certificate_pem_;
};

} // namespace test_support
