#pragma once

#include <memory>
#include <string>

#include "rt2/core/object/CoreObject.h"
#include "rt2/core/object/ScriptRef.h"

namespace vesko {

// The frame of one file operation: its work runs on a worker thread or inline, then its
// completion reports to the script callback object on the main thread. The callback stays
// script-retained for the task's life.
class FsTask {
public:
    enum class Execution { Inline, Worker };

    FsTask(CoreObject* callback, std::string path);
    virtual ~FsTask();
    FsTask(const FsTask&) = delete;
    FsTask& operator=(const FsTask&) = delete;

    // Worker: only the task's own fields, the files and the roots.
    virtual void run() = 0;
    // Main thread: "onError"(code) when a code was set, else "onSuccess"().
    virtual void complete();

    // Inline: run, complete and delete before returning. Worker: run on a worker, complete and
    // delete in a later main-loop drain.
    static void start(std::unique_ptr<FsTask> task, Execution execution);

    int errorCode() const { return m_errorCode; }

protected:
    // "onError"(errorCode).
    void reportError();

    ScriptRef<CoreObject> m_callback;
    int m_errorCode { 0 };
    std::string m_path;
};

} // namespace vesko
