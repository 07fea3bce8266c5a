#pragma once

#include <cstdio>

namespace vesko {

// The system version as (major << 24) + (minor << 16) + patch, read once from the device's
// system version text (a missing part counts 0).
int sys_getSystemVersionCode();

// The machine architecture of the running system ("x86_64", "aarch64", ...).
const char* sys_getCpuArchitecture();

// Names the calling thread (the system keeps the first 15 bytes).
void sys_setThreadName(const char* name);

// True for a development build of the runtime (a setting; off by default). Development
// builds pass script console calls to the system console and offer the script inspector.
bool sys_isDevelopmentBuild();

// The one file-open call of the runtime's file reads and writes.
FILE* sys_fopen(const char* path, const char* mode);

} // namespace vesko
