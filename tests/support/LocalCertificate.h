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
    static std::string CertFile() { return Rsa().File("cert.pem"); }
    static std::string KeyFile() { return Rsa().File("key.pem"); }
    // The same on an ECDSA P-256 key: a handshake signs far faster than with RSA-2048.
    static std::string EcCertFile() { return Ec().File("cert.pem"); }
    static std::string EcKeyFile() { return Ec().File("key.pem"); }

private:
    static TempDir& Rsa() {
        static TempDir dir;
        static const bool made = Make(dir, "rsa:2048");
        return Made(dir, made);
    }
    static TempDir& Ec() {
        static TempDir dir;
        static const bool made = Make(dir, "ec -pkeyopt ec_paramgen_curve:prime256v1");
        return Made(dir, made);
    }
    static bool Make(TempDir& dir, const std::string& newKey) {
        const std::string command = "openssl req -x509 -newkey " + newKey + " -nodes -keyout " + dir.File("key.pem") +
                                    " -out " + dir.File("cert.pem") +
                                    " -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:localhost"
                                    " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
    static TempDir& Made(TempDir& dir, bool made) {
        if (!made) {
            std::fprintf(stderr, "LocalCertificate: openssl could not make the test certificate\n");
            std::abort();
        }
        return dir;
    }
};

}  // namespace testing_support
