#pragma once

#include "rt2/core/object/CoreObject.h"

namespace vesko {

// A CoreObject that stands for a script value with no native object behind it (a plain script
// object or a function that native code keeps). Every live handle sits in one process-wide list
// so that the engine can release all their script values when it goes down.
//
// A handle starts with both counts at 1: the creator's reference, and the held script value
// counts as protected from the start (the subclass protects it).
class ScriptHandle : public CoreObject {
public:
    ~ScriptHandle() override;

    // Unprotects and forgets the held script value; later calls through the handle do nothing.
    virtual void releaseScriptValue() = 0;

    // Releases the script value of every live handle and empties the value-to-handle map. The
    // handles themselves live on as long as their holders.
    static void releaseAll();

    // Head of the live-handle list (newest first); for tests and diagnostics.
    static ScriptHandle* first() { return s_head; }
    ScriptHandle* next() const { return m_next; }

protected:
    ScriptHandle();

private:
    ScriptHandle* m_prev { nullptr };
    ScriptHandle* m_next { nullptr };
    static ScriptHandle* s_head;
};

} // namespace vesko
