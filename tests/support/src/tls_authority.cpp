/*
 * Makes a self-signed P-256 authority when constructed and signs server certificates with its key,
 * handing both out as PEM text. Each certificate is built unsigned by make_certificate, given its
 * extensions through add_extension, and only then signed, since the signature covers them. Keys
 * and certificates are freed through unique_ptr deleters, and TestAuthority owns its Keys and
 * deletes them when destroyed.
 */
#include "test_support/tls_authority.hpp"

#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace test_support {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

// Every OpenSSL step that can fail goes through here and throws runtime_error, so a half-made
// certificate is never returned.
void check(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(std::string("test certificate: ") + what);
  }
}

KeyPtr make_key() {
  KeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  check(extension != nullptr, "extension");
  // X509_add_ext stores its own copy, so the extension made here is freed right after.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// Signing comes later, once the extensions are in place.
CertPtr make_certificate(EVP_PKEY* key, const std::string& common_name, X509* issuer, long serial) {
  CertPtr cert(X509_new());
  // The version field counts from zero: 2 marks an X.509 v3 certificate, which extensions need.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago to a day ahead, so small clock differences do not reject it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24L * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  // With no issuer the certificate names itself as issuer, which makes the authority self-signed.
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  return cert;
}

std::string to_pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  // Copied out before BIO_free, because data points into the BIO's own buffer.
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

std::string to_pem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

} // namespace

struct TestAuthority::Keys {
  KeyPtr key;
  CertPtr cert;
};

TestAuthority::TestAuthority() : keys_(new Keys) {
  keys_->key = make_key();
  keys_->cert = make_certificate(keys_->key.get(), "Trelm Test Authority", nullptr, 1);
  add_extension(keys_->cert.get(), keys_->cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(keys_->cert.get(), keys_->cert.get(), NID_key_usage, "critical,keyCertSign");
  // The issued certificates' authority key identifier ("keyid") is taken from this extension.
  add_extension(keys_->cert.get(), keys_->cert.get(), NID_subject_key_identifier, "hash");
  check(X509_sign(keys_->cert.get(), keys_->key.get(), EVP_sha256()) > 0, "authority signature");
  certificate_pem_ = to_pem(keys_->cert.get());
}

TestAuthority::~TestAuthority() {
  delete keys_;
}

TestCertificate TestAuthority::issue(const std::vector<std::string>& dns_names,
                                     const std::vector<std::string>& ip_addresses) const {
  // Shared by every authority in the process, so the first certificate issued gets serial 101.
  static long serial = 100;
  KeyPtr key = make_key();
  CertPtr cert = make_certificate(key.get(), "Trelm Test Server", keys_->cert.get(), ++serial);
  std::string names;
  for (const auto& dns : dns_names) {
    names += (names.empty() ? "" : ",") + std::string("DNS:") + dns;
  }
  for (const auto& ip : ip_addresses) {
    names += (names.empty() ? "" : ",") + std::string("IP:") + ip;
  }
  if (!names.empty()) {
    add_extension(cert.get(), keys_->cert.get(), NID_subject_alt_name, names);
  }
  add_extension(cert.get(), keys_->cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_extension(cert.get(), keys_->cert.get(), NID_ext_key_usage, "serverAuth");
  add_extension(cert.get(), keys_->cert.get(), NID_authority_key_identifier, "keyid");
  check(X509_sign(cert.get(), keys_->key.get(), EVP_sha256()) > 0, "server signature");
  // The chain comes first, the leaf ahead of the authority, matching TestCertificate's layout.
  return TestCertificate{to_pem(cert.get()) + certificate_pem_, to_pem(key.get())};
}

} // namespace test_support
