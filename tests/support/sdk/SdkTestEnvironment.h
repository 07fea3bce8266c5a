#pragma once

#include <string>

#include "sdk/SDKSettings.h"
#include "tests/support/SteppedRunLoop.h"
#include "tests/support/TempHome.h"

namespace vesko::test {

// What a maker SDK test needs around it: a fresh app home, a secure item store in a folder of
// its own (outside the home, as on a device), the main run loop on its virtual clock, SDK
// settings pointing at the given base address, and the channel key set as the facade sets it.
// Everything is put back by the destructor.
class SdkTestEnvironment {
public:
    static constexpr const char* kChannelKey = "test-channel-key";

    explicit SdkTestEnvironment(std::string baseAddress = "https://maker.invalid");
    ~SdkTestEnvironment();
    SdkTestEnvironment(const SdkTestEnvironment&) = delete;
    SdkTestEnvironment& operator=(const SdkTestEnvironment&) = delete;

    const std::string& keychainDirectory() const { return m_keychainDirectory; }
    SteppedRunLoop& loop() { return m_loop; }
    // Replaces the settings in use (the channel key of SDKCategory is left as it is).
    void setSettings(const SDKSettings& settings);
    // Wipes the app's data as a reinstall does: the user defaults go, the secure store stays.
    void wipeAppData();
    // Runs the main loop until every maker request sent so far, and those their replies send, is
    // answered and handled; false when some are still pending after 10 s.
    bool answerPendingRequests();

private:
    TempHome m_home;
    SteppedRunLoop m_loop;
    std::string m_keychainDirectory;
};

} // namespace vesko::test
