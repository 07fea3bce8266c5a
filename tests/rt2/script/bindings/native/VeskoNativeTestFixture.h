#pragma once

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/net/Network.h"
#include "rt2/net/NetworkEnvironment.h"
#include "rt2/script/bindings/native/VeskoNative.h"
#include "rt2/script/bindings/native/VeskoNativeHost.h"
#include "rt2/script/native/Timers.h"
#include "rt2/script/page/HTMLCanvasElement.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/TempHome.h"
#include "tests/support/script/ScriptTestEngine.h"

namespace vesko::test {

// What the runtime would give vesko_native, made of the real systems (timers, network, task
// system) with the rest recorded.
class RecordingNativeHost : public VeskoNativeHost {
public:
    Timers* timers() override { return timerTable; }
    Network* network() override { return networkManager; }
    void requestReload(std::string_view url) override { reloads.emplace_back(url); }
    void setAnimationInterval(double seconds) override { intervals.push_back(seconds); }
    double performanceNow() override { return 1234.5; }
    void sendInfoToPlugin(std::string_view json) override
    {
        if (onSendInfo)
            onSendInfo(json);
    }
    HTMLCanvasElement* mainCanvas() override { return main.get(); }
    void setMainCanvas(HTMLCanvasElement* canvas) override { main.reset(canvas); }
    bool nativeRendererInitialised() override { return rendererInitialised; }

    Timers* timerTable { nullptr };
    Network* networkManager { nullptr };
    std::vector<std::string> reloads;
    std::vector<double> intervals;
    std::function<void(std::string_view)> onSendInfo;
    ObjectRef<HTMLCanvasElement> main;
    bool rendererInitialised { false };
};

// The network manager's view of the test: the temporary home's work directory, completions on
// the task system's main-thread queue.
class TestNetworkEnvironment : public NetworkEnvironment {
public:
    explicit TestNetworkEnvironment(std::string workDirectory)
        : m_workDirectory(std::move(workDirectory))
    {
    }
    std::string option(std::string_view) const override { return {}; }
    std::string workDirectory() const override { return m_workDirectory; }

private:
    std::string m_workDirectory;
};

// A script engine with vesko_native's functions over a recording host. Tests that need the
// task system or the network call startTaskSystem() or startNetwork() before start().
class VeskoNativeTest : public ScriptTestEngine {
protected:
    void SetUp() override
    {
        VeskoNative::addBindingHook();
        host.timerTable = &timers;
        VeskoNative::setHost(&host);
    }

    void TearDown() override
    {
        if (m_network)
            m_network->stop();
        timers.clear();
        host.main = nullptr;
        stop();
        m_network.reset();
        if (m_taskSystem) {
            AsyncTaskSystem::destroyPool();
            m_taskSystem.reset();
        }
        VeskoNative::setHost(nullptr);
    }

    void startTaskSystem()
    {
        // The workers only need an owner to exist; no context is needed for file reads.
        static int owner;
        m_taskSystem = std::make_unique<AsyncTaskSystem>(reinterpret_cast<NativeContext*>(&owner));
        m_taskSystem->init();
    }

    void startNetwork()
    {
        if (!m_taskSystem)
            startTaskSystem();
        m_environment = std::make_unique<TestNetworkEnvironment>(m_home.path() + "/work/");
        m_network = std::make_unique<Network>(*m_environment);
        m_network->start();
        host.networkManager = m_network.get();
    }

    Network& network() { return *m_network; }
    const std::string& homePath() const { return m_home.path(); }

    // Drains the main-thread queue until the script expression is true; false after a generous
    // real-time limit (a hang guard, not a timing assertion).
    bool pumpUntil(const std::string& condition)
    {
        return test::pumpUntil([&] { return evalBool(condition); }, [] { AsyncTaskSystem::runMainQueue(); });
    }

    RecordingNativeHost host;
    Timers timers;

private:
    TempHome m_home;
    std::unique_ptr<AsyncTaskSystem> m_taskSystem;
    std::unique_ptr<TestNetworkEnvironment> m_environment;
    std::unique_ptr<Network> m_network;
};

} // namespace vesko::test
