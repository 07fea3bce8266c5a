/*
 * Keeps the installed StorageEnvironment in a function-local static pointer and hands out a
 * default-constructed fallback whenever none is installed.
 */
#include "rt2/storage/StorageEnvironment.h"

namespace vesko {

namespace {

const StorageEnvironment*& installed()
{
    static const StorageEnvironment* environment = nullptr;
    return environment;
}

} // namespace

const StorageEnvironment& StorageEnvironment::current()
{
    static const StorageEnvironment fallback;
    const StorageEnvironment* environment = installed();
    return environment ? *environment : fallback;
}

void StorageEnvironment::install(const StorageEnvironment* environment)
{
    installed() = environment;
}

} // namespace vesko
