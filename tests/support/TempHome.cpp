#include "tests/support/TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

namespace vesko::test {

TempHome::TempHome()
    : m_previous(platform::Paths::home())
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vesko-home-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        ADD_FAILURE() << "cannot create a temporary home folder";
    m_path = pattern;
    std::string keychain = (std::filesystem::temp_directory_path() / "vesko-keychain-XXXXXX").string();
    if (!::mkdtemp(keychain.data()))
        ADD_FAILURE() << "cannot create a temporary secure item folder";
    m_keychain = keychain;
    if (const char* previous = std::getenv("VESKO_KEYCHAIN_DIR"))
        m_previousKeychain = previous;
    ::setenv("VESKO_KEYCHAIN_DIR", (m_keychain + "/items").c_str(), 1);
    platform::UserDefaults::discardAll();
    platform::Paths::setHome(m_path);
}

TempHome::~TempHome()
{
    platform::UserDefaults::discardAll();
    platform::Paths::setHome(m_previous);
    // Emptied rather than removed (an empty value names no folder): replacing a value leaves the
    // environment's list in place, while removing one and adding it again with the next home
    // moves the list under threads of earlier tests that may be reading it (libcurl's do on each
    // transfer).
    ::setenv("VESKO_KEYCHAIN_DIR", m_previousKeychain ? m_previousKeychain->c_str() : "", 1);
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
    std::filesystem::remove_all(m_keychain, error);
}

} // namespace vesko::test
