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
    platform::UserDefaults::discardAll();
    platform::Paths::setHome(m_path);
}

TempHome::~TempHome()
{
    platform::UserDefaults::discardAll();
    platform::Paths::setHome(m_previous);
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

} // namespace vesko::test
