#pragma once

#include <string>

namespace vesko::test {

// A certificate authority and a server certificate for 127.0.0.1 and localhost, made at run time
// with libcrypto and written as PEM files to a fresh temporary folder (removed with the object).
class TestCertificates {
public:
    TestCertificates();
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    bool ok() const { return m_ok; }
    const std::string& folder() const { return m_folder; }
    const std::string& caCertPath() const { return m_caCertPath; }
    const std::string& serverCertPath() const { return m_serverCertPath; }
    const std::string& serverKeyPath() const { return m_serverKeyPath; }

private:
    bool m_ok = false;
    std::string m_folder;
    std::string m_caCertPath;
    std::string m_serverCertPath;
    std::string m_serverKeyPath;
};

} // namespace vesko::test
