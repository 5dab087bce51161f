#pragma once

#include <string>

namespace tallyhour::test {

struct CertificateSet {
  std::string authorityPem;
  // The server's certificate, issued by the authority for one DNS name, and its private key.
  std::string certificatePem;
  std::string keyPem;
};

// A fresh certificate authority and a server certificate for `dnsName`, made for one test.
CertificateSet makeCertificates(const std::string& dnsName);

} // namespace tallyhour::test
