#pragma once
// Certificates made for a test run with OpenSSL itself, when the command
// line cannot make them (one that expired yesterday).
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <string>

namespace testing_support {

struct CertificateFiles {
    std::string cert, key;
};

// A self-signed certificate for `host` (an IP address or a DNS name), valid
// from `fromDays` to `toDays` days from now.
inline CertificateFiles MakeCertificate(const std::string& folder, const std::string& name, const std::string& host,
                                        long fromDays, long toDays) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), fromDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(x), toDays * 86400);
    X509_set_pubkey(x, key);
    X509_NAME* subject = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(host.c_str()), -1,
                               -1, 0);
    X509_set_issuer_name(x, subject);
    const bool ip = host.find_first_not_of("0123456789.") == std::string::npos;
    const std::string san = (ip ? "IP:" : "DNS:") + host;
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, x, x, nullptr, nullptr, 0);
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, san.c_str())) {
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_sign(x, key, EVP_sha256());
    CertificateFiles files{folder + "/" + name + "-cert.pem", folder + "/" + name + "-key.pem"};
    if (FILE* f = std::fopen(files.cert.c_str(), "w")) {
        PEM_write_X509(f, x);
        std::fclose(f);
    }
    if (FILE* f = std::fopen(files.key.c_str(), "w")) {
        PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(f);
    }
    X509_free(x);
    EVP_PKEY_free(key);
    return files;
}

}  // namespace testing_support
