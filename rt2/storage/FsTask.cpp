#include "rt2/storage/FsTask.h"

#include <utility>

#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/script/InternedNames.h"

namespace vesko {

FsTask::FsTask(CoreObject* callback, std::string path)
    : m_callback(callback)
    , m_path(std::move(path))
{
}

FsTask::~FsTask() = default;

void FsTask::reportError()
{
    if (m_callback)
        m_callback->invokeByIndex(NameOnError, m_errorCode);
}

void FsTask::complete()
{
    if (!m_callback)
        return;
    if (m_errorCode != 0)
        reportError();
    else
        m_callback->invokeByIndex(NameOnSuccess);
}

void FsTask::start(std::unique_ptr<FsTask> task, Execution execution)
{
    if (!task)
        return;
    if (execution == Execution::Inline) {
        task->run();
        task->complete();
        return;
    }
    // The completion owns the task, so that it is deleted on the main thread even when the
    // pool drops the work; the work only borrows it.
    FsTask* borrowed = task.get();
    std::shared_ptr<FsTask> owned(std::move(task));
    AsyncTaskSystem::runAsync([borrowed] { borrowed->run(); }, [owned] { owned->complete(); });
}

} // namespace vesko
