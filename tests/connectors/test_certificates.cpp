/*
 * Builds a throwaway two-level certificate chain with OpenSSL: a self-signed authority and a
 * server certificate it signs for one DNS name, both on P-256 keys and returned as PEM text. issue
 * builds both levels, with addExtension marking each as authority or server, and the two pem
 * overloads serialise the results through a memory BIO. Each step passed to check throws a
 * runtime_error naming that step when it fails.
 */
#include "test_certificates.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace tallyhour::test {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

void check(bool ok, const char* what)
{
  if (!ok)
    throw std::runtime_error(std::string("certificate set-up failed: ") + what);
}

Key newKey()
{
  // Yields null on failure; makeCertificates checks both keys together before using them.
  return Key(EVP_EC_gen("P-256"), EVP_PKEY_free);
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "extension");
  // X509_add_ext stores its own copy, so the extension is freed here in either case.
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

Certificate issue(const std::string& commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                  bool authority)
{
  // Shared by every call; because of the pre-increment the first certificate gets serial 2 and the
  // next one 3.
  static long serial = 1;
  Certificate certificate(X509_new(), X509_free);
  // The value 2 means X.509 version 3, which the extensions added below require.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), ++serial);
  // Valid from one hour ago until one day ahead, so a clock that lags slightly behind still
  // accepts the certificate.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  // Without an issuer the certificate names itself as issuer, which makes it self-signed.
  X509_set_issuer_name(certificate.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509_set_pubkey(certificate.get(), key);
  X509* signer = issuer ? issuer : certificate.get();
  if (authority) {
    addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    // The subject alternative name carries the DNS name, which is what host name checks compare
    // against.
    addExtension(certificate.get(), signer, NID_subject_alt_name, ("DNS:" + commonName).c_str());
    addExtension(certificate.get(), signer, NID_ext_key_usage, "serverAuth");
  }
  // issuerKey signs, and for the authority that is its own key.
  check(X509_sign(certificate.get(), issuerKey, EVP_sha256()) > 0, "sign");
  return certificate;
}

std::string pem(X509* certificate)
{
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(out.get(), certificate);
  char* data = nullptr;
  // data points into the BIO's own memory, so it is copied into the string before the BIO is
  // freed.
  const long length = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

std::string pem(EVP_PKEY* key)
{
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
  // No cipher is given, so the private key is written unencrypted.
  PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long length = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

} // namespace

CertificateSet makeCertificates(const std::string& dnsName)
{
  const Key authorityKey = newKey();
  const Key serverKey = newKey();
  check(authorityKey && serverKey, "key");
  const Certificate authority =
      issue("Tallyhour Test Authority", authorityKey.get(), nullptr, authorityKey.get(), true);
  const Certificate server = issue(dnsName, serverKey.get(), authority.get(), authorityKey.get(), false);
  // Order follows CertificateSet: the authority, then the server certificate, then the server key.
  return {pem(authority.get()), pem(server.get()), pem(serverKey.get())};
}

} // namespace tallyhour::test
