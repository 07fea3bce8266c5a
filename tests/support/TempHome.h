#pragma once

#include <optional>
#include <string>

namespace vesko::test {

// A fresh temporary folder used as the app's home (Documents, Library, tmp) for the lifetime
// of the object, and a fresh secure item store beside it ($VESKO_KEYCHAIN_DIR, which runners
// started by a test inherit), so that no test reads or writes the user's. The destructor
// forgets loaded user defaults, removes both folders and restores the previous home.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::string m_previous;
    std::string m_keychain;
    std::optional<std::string> m_previousKeychain;
};

} // namespace vesko::test
