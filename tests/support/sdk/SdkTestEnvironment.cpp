#include "tests/support/sdk/SdkTestEnvironment.h"

#include <cstdlib>
#include <filesystem>

#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "platform/ui/layout/Screen.h"
#include "sdk/QZNetWorkManager.h"
#include "sdk/SDKCategory.h"

namespace vesko::test {

SdkTestEnvironment::SdkTestEnvironment(std::string baseAddress)
{
    char pattern[] = "/tmp/vesko-keychain-XXXXXX";
    if (const char* dir = ::mkdtemp(pattern))
        m_keychainDirectory = std::string(dir) + "/items";
    platform::Keychain::setDirectory(m_keychainDirectory);
    platform::Screen::main().applyDeviceSettings();

    SDKSettings settings;
    settings.channelKey = kChannelKey;
    settings.serverBaseURL = std::move(baseAddress);
    settings.requestTimeout = 5;
    SDKSettings::setCurrent(settings);
    SDKCategory& category = SDKCategory::shareSingle();
    category.setPf(kChannelKey);
    category.setSdkappid("1001");
    category.setDornchanel("");
    SDKCategory::setChannelSource({});
}

SdkTestEnvironment::~SdkTestEnvironment()
{
    SDKCategory::shareSingle().setPf("");
    SDKCategory::shareSingle().setSdkappid("");
    SDKSettings::setCurrent(SDKSettings {});
    platform::Keychain::setDirectory("");
    std::error_code ignored;
    if (!m_keychainDirectory.empty())
        std::filesystem::remove_all(std::filesystem::path(m_keychainDirectory).parent_path(), ignored);
}

void SdkTestEnvironment::setSettings(const SDKSettings& settings)
{
    SDKSettings::setCurrent(settings);
}

void SdkTestEnvironment::wipeAppData()
{
    platform::UserDefaults::standard().removeAll();
    platform::UserDefaults::synchronizeAll();
    platform::UserDefaults::discardAll();
    std::error_code ignored;
    std::filesystem::remove_all(platform::Paths::library(), ignored);
    std::filesystem::remove_all(platform::Paths::documents(), ignored);
}

bool SdkTestEnvironment::answerPendingRequests()
{
    // The client hands a reply to the main thread a moment before it counts the request as
    // done, so the count is polled rather than waited on once. Done is a count seen at zero
    // (every reply is on the main thread by then) followed by a drain that ran nothing: a
    // reply that ran could have sent a request that finished during the drain, posting a reply
    // the drain did not reach.
    auto idle = [] { return QZNetWorkManager::shareManager().pendingCount() == 0; };
    for (int round = 0; round < 400; ++round) {
        m_loop.waitFor(idle, 0.025);
        bool wasIdle = idle();
        size_t ran = platform::RunLoop::main().runPending();
        if (wasIdle && ran == 0 && idle())
            return true;
    }
    return false;
}

} // namespace vesko::test
