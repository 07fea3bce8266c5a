#pragma once

#include <memory>

#include "rt2/core/runtime/NativeContext.h"

namespace platform {
class WebSocketQueue;
}

namespace vesko {
class Sensors;
}

class VeskoNativePlayer_ios;

// The platform side of the native context, owned by the player: it creates the main-screen
// GL context, the script engine, the text input and the socket queue, runs the core
// initialisation and adds the sensors. Main thread only.
class iOSNativeContext : public vesko::NativeContext {
public:
    // The main-screen GL context is made when first asked for, inside the runtime's EAGL scope:
    // the player asks for it once the built-in scripts ran, before the game's own.
    iOSNativeContext();
    ~iOSNativeContext() override;

    // The platform initialisation.
    bool init() override;
    // Fits the host view to the screen with the swapped aspect ratio.
    void rotateView(int width, int height) override;

    // The player is held weakly: it owns this context.
    void setPlayer(const std::shared_ptr<VeskoNativePlayer_ios>& player) { m_player = player; }
    std::shared_ptr<VeskoNativePlayer_ios> player() const { return m_player.lock(); }
    vesko::Sensors* sensors() const { return m_sensors.get(); }
    // The sockets' queue: the one I/O thread of every WebSocket, where their reports run.
    platform::WebSocketQueue* socketQueue() const { return m_queue.get(); }

    // The rectangle rotateView gives a w x h screen.
    static void rotatedFrame(double w, double h, double& x, double& y, double& width, double& height);

protected:
    void updateFpsBoard() override;
    // The player's launch begins: the start page is requested while the script engine starts.
    void systemsStarted() override;
    // The GL view's layer in pixels.
    void screenPixelSize(int& width, int& height) const override;
    void logToFpsBoard(int type, std::string_view text) override;

private:
    std::weak_ptr<VeskoNativePlayer_ios> m_player;
    std::unique_ptr<platform::WebSocketQueue> m_queue;
    std::unique_ptr<vesko::Sensors> m_sensors;
};
