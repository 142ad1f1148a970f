#pragma once
// One self-signed certificate for 127.0.0.1 and localhost, made by openssl
// once per test run: what a local HTTPS collector in a test presents, and
// what its clients are told to trust.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/TempDir.h"

namespace testing_support {

class LocalCertificate {
public:
    static std::string CertFile() { return Folder().File("cert.pem"); }
    static std::string KeyFile() { return Folder().File("key.pem"); }

private:
    static TempDir& Folder() {
        static TempDir dir;
        static const bool made = [] {
            const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + dir.File("key.pem") +
                                        " -out " + dir.File("cert.pem") +
                                        " -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:localhost"
                                        " >/dev/null 2>&1";
            return std::system(command.c_str()) == 0;
        }();
        if (!made) {
            std::fprintf(stderr, "LocalCertificate: openssl could not make the test certificate\n");
            std::abort();
        }
        return dir;
    }
};

}  // namespace testing_support
