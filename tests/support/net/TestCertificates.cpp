/*
 * Creates a throwaway certificate authority and a server certificate it signs, both with P-256
 * keys, and writes the CA certificate, server certificate and server key as PEM files in a fresh
 * temporary folder that the destructor deletes. The constructor stops at the first failure and
 * leaves m_ok false; paths set before that point may name files that were never written.
 */
#include "tests/support/net/TestCertificates.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace vesko::test {

namespace {

// The deleters let unique_ptr free the OpenSSL objects on every early return.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

Key makeKey()
{
    return Key(EVP_EC_gen("P-256"));
}

// The extension is built from its text form in a context naming issuer and subject, which values
// such as "hash" and "keyid:always" need because they are derived from keys; the certificate keeps
// its own copy, so the built one is freed either way.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    bool ok = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return ok;
}

Cert makeCert(
    EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey, bool isCa)
{
    Cert cert(X509_new());
    if (!cert)
        return nullptr;
    // Version value 2 means X.509 v3, which extensions need.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from one hour before now until seven days after.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // With no issuer the certificate is self-signed: its issuer name is its own subject and it is
    // signed with its own key.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    bool ok = true;
    if (isCa) {
        ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        ok = ok && addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        ok = ok && addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        ok = ok && addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        ok = ok && addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // Copies the signer's subject key identifier, which the CA gets through "hash" above.
        ok = ok && addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    }
    if (!ok || X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0)
        return nullptr;
    return cert;
}

bool writeCert(const std::string& path, X509* cert)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = PEM_write_X509(file, cert) == 1;
    return std::fclose(file) == 0 && ok;
}

bool writeKey(const std::string& path, EVP_PKEY* key)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    return std::fclose(file) == 0 && ok;
}

} // namespace

TestCertificates::TestCertificates()
{
    // mkdtemp replaces the XXXXXX in place, so the string needs writable storage.
    std::string pattern = (std::filesystem::temp_directory_path() / "vesko-certs-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return;
    m_folder = pattern;
    m_caCertPath = m_folder + "/ca.pem";
    m_serverCertPath = m_folder + "/server.pem";
    m_serverKeyPath = m_folder + "/server-key.pem";

    Key caKey = makeKey();
    Key serverKey = makeKey();
    if (!caKey || !serverKey)
        return;
    // Serials 1 and 2 keep the two certificates distinct under the same issuer.
    Cert ca = makeCert(caKey.get(), "Vesko Test CA", 1, nullptr, nullptr, true);
    if (!ca)
        return;
    Cert server = makeCert(serverKey.get(), "127.0.0.1", 2, ca.get(), caKey.get(), false);
    if (!server)
        return;
    m_ok = writeCert(m_caCertPath, ca.get()) && writeCert(m_serverCertPath, server.get())
        && writeKey(m_serverKeyPath, serverKey.get());
}

TestCertificates::~TestCertificates()
{
    // Skipped when mkdtemp failed and no folder was made.
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

} // namespace vesko::test
