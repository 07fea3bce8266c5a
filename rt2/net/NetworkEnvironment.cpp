/*
 * Supplies the environment's default hooks: work directory and package questions go to the
 * runtime's file utilities, bundle lookups to the main bundle, and main-thread posts to the task
 * system's queue.
 */
#include "rt2/net/NetworkEnvironment.h"

#include "platform/foundation/Bundle.h"
#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/FileUtils.h"
#include "rt2/net/CacheFiles.h"

namespace vesko {

std::string NetworkEnvironment::workDirectory() const
{
    return FileUtils::getInstance().getWorkDirectory();
}

bool NetworkEnvironment::packageHasEntry(std::string_view entry) const
{
    return FileUtils::getInstance().isFileInPackage(entry);
}

bool NetworkEnvironment::bundleHasFile(std::string_view relativePath) const
{
    // An empty path answers false without asking the bundle.
    return !relativePath.empty()
        && cachefiles::isRegularFile(platform::Bundle::main().pathForResource(relativePath));
}

void NetworkEnvironment::closePackages()
{
    FileUtils::getInstance().removeAllPackages();
}

void NetworkEnvironment::postToMainLoop(std::function<void()> function)
{
    AsyncTaskSystem::postToMainLoop(std::move(function));
}

} // namespace vesko
