#pragma once
// A private certificate authority made at run time for TLS tests: a CA certificate and a
// server certificate it signed for the given subject alternative names (by default 127.0.0.1
// and localhost; EC P-256, valid for a day).

#include <string>

namespace testsupport {

struct TestCertificates {
  std::string caPem;
  std::string serverCertificatePem;
  std::string serverKeyPem;
};

TestCertificates MakeTestCertificates(const std::string& altNames = "IP:127.0.0.1,DNS:localhost");

}  // namespace testsupport
