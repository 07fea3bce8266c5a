#pragma once

#include <string>

#include "platform/foundation/UserDefaults.h"
#include "rt2/storage/IStorage.h"

namespace vesko {

// The localStorage store over a user-defaults suite of the game's own. Every change is written
// at once. The suite is never the application's standard one, so clearing a game's store
// leaves the app's own settings alone.
class LocalStorage final : public IStorage {
public:
    // The suite of the game `identification`: a prefix of the runtime's own, and a fixed name
    // for an empty identification.
    static std::string suiteName(const std::string& identification);

    explicit LocalStorage(const std::string& identification);

    std::string getItemKeyList() override;
    void setItem(const std::string& key, const std::string& value) override;
    std::string getItem(const std::string& key, bool* missing) override;
    void removeItem(const std::string& key) override;
    void clear() override;

    const platform::UserDefaults& defaults() const { return m_defaults; }

private:
    platform::UserDefaults m_defaults;
};

} // namespace vesko
