#pragma once

namespace vesko {

class NativeContext;

// The native context's audio system.
//
// Minimal version: no audio engine exists yet, so init reports none and the per-frame,
// pause and resume steps do nothing. The full system replaces this file.
class MediaSystem {
public:
    explicit MediaSystem(NativeContext* context)
        : m_context(context)
    {
    }

    // Whether an audio engine exists.
    bool init() { return false; }
    void update(float dt) { }
    void pause() { m_paused = true; }
    void resume() { m_paused = false; }

    bool isPaused() const { return m_paused; }

private:
    NativeContext* m_context;
    bool m_paused { false };
};

} // namespace vesko
