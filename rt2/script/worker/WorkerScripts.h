#pragma once

#include <string_view>

namespace vesko {

// The script that makes a worker's global (the parts listed in rt2/script/worker/PARTS, some of
// them shared with WebGame.js), assembled at build time.
std::string_view workerGlobalScript();
// "vesko://native/WorkerGlobal.js"
const char* workerGlobalScriptUrl();

} // namespace vesko
