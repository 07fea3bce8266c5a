#pragma once

namespace platform {
class EAGLContext;
}

// Swaps the platform's current EAGL context between the host's and the runtime's around
// every runtime entry point, so that the runtime's GL work never disturbs a context the host
// has current. Main thread only.
class EAGLContextScope {
public:
    // Remembers the context current now as the host's.
    EAGLContextScope();

    // Remembers the host's context and makes the runtime's current (when it is not already).
    void enterNativeContext();
    // Remembers the runtime's context and makes the host's current again.
    void exitNativeContext();

    platform::EAGLContext* otherContext() const { return m_otherContext; }
    platform::EAGLContext* myContext() const { return m_myContext; }

private:
    platform::EAGLContext* m_otherContext;
    platform::EAGLContext* m_myContext { nullptr };
};
