// Fuzzes the structured-clone reader where untrusted bytes meet it: a message packet as it
// arrives at a worker's thread. The worker reads the bytes (a "message" event, or "messageerror"
// when they are malformed) and posts what it read back, which writes it again. Any input must end
// in one answer packet; a crash, a hang or an engine exception that escapes is a finding.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "rt2/script/worker/WorkerThread.h"
#include "tests/fuzz/FuzzScriptLeaks.h"

namespace {

const char kEcho[] = R"JS(
onmessage = function (e) { postMessage(e.data); };
onmessageerror = function () { postMessage('messageerror'); };
)JS";

struct Echo {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<vesko::WorkerPacket> answers;
    std::unique_ptr<vesko::WorkerThread> worker;
};

Echo& echo()
{
    static Echo* made = [] {
        auto* result = new Echo;
        vesko::WorkerThread::Setup setup;
        setup.source = kEcho;
        setup.url = "http://fuzz.test/echo.js";
        setup.userAgent = "fuzz";
        result->worker = std::make_unique<vesko::WorkerThread>(
            std::move(setup), [result](vesko::WorkerPacket packet, vesko::WorkerThread::BacklogTicket) {
                std::lock_guard<std::mutex> lock(result->mutex);
                result->answers.push_back(std::move(packet));
                result->arrived.notify_all();
            });
        // The worker goes before the leak check at exit.
        std::atexit([] { echo().worker.reset(); });
        return result;
    }();
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Echo& made = echo();
    made.worker->post(vesko::WorkerPacket {
        vesko::WorkerPacketKind::Message, std::vector<uint8_t>(data, data + size), nullptr });
    std::unique_lock<std::mutex> lock(made.mutex);
    // An answer always comes; a minute without one is a hang.
    if (!made.arrived.wait_for(lock, std::chrono::minutes(1), [&] { return !made.answers.empty(); }))
        __builtin_trap();
    made.answers.clear();
    return 0;
}
