#pragma once

#include <cstdint>
#include <string>

#include "rt2/net/IRequestCallback.h"

namespace vesko {

class NativeContext;

// Starts the game of the "Entry" option (run modes 0 and 2): downloads the start page through
// the network manager with the "loadingTimeout" option (milliseconds; 0 is the manager's
// default). False when nothing was requested (no network manager or an empty "Entry", logged).
bool launchGame(NativeContext& context);

class GameLauncher {
public:
    static bool start(NativeContext& context) { return launchGame(context); }
};

// Listens to the start page's download. Status 200: the game is launched ("launch" with the page
// URL), the page's URL becomes the game root, the game's storage is opened and the page goes to
// the page parser. Anything else (another status, no status at all, an error, a time-out) is the
// load error of state 1, reported to the host as "@onError"; there is no retry.
class LaunchCallback : public IRequestCallback {
public:
    explicit LaunchCallback(NativeContext* context)
        : m_context(context)
    {
    }

    void onLoad(RequestInfo* request, const char* path) override;
    void onError(const char* resultJson) override;
    void onTimeout(const char* resultJson) override;
    void onHeader(const char* headersJson, long status) override;

private:
    NativeContext* m_context;
    uint32_t m_status { 0 };
    // Whether the page's headers ask for cross-origin isolation, which gives its scripts shared
    // memory.
    bool m_crossOriginIsolated { false };
};

// https://html.spec.whatwg.org/multipage/browsers.html#coop-enforce
// Whether a page served with these headers (a JSON object of names and values) is cross-origin
// isolated: Cross-Origin-Opener-Policy same-origin and Cross-Origin-Embedder-Policy require-corp
// or credentialless.
bool isCrossOriginIsolated(const char* headersJson);

} // namespace vesko
