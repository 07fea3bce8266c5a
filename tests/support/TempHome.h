#pragma once

#include <string>

namespace vesko::test {

// A fresh temporary folder used as the app's home (Documents, Library, tmp) for the lifetime
// of the object. The destructor forgets loaded user defaults, removes the folder and restores
// the previous home.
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
};

} // namespace vesko::test
