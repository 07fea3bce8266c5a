#pragma once

#include <arpa/inet.h>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/keychain/Keychain.h"
#include "platform/sys/SystemLog.h"
#include "platform/ui/layout/Screen.h"
#include "sdk/QZNetWorkManager.h"
#include "sdk/SDKCategory.h"
#include "sdk/SDKSettings.h"
#include "tests/fuzz/FuzzWorkFolder.h"
#include "tests/support/net/SilentServer.h"

namespace vesko::fuzz {

// A maker server on 127.0.0.1 for the SDK's targets: every connection reads one request and gets
// the bytes set with setReply() as they are (status line, head and body, well formed or not), so
// a target controls the whole reply. The bodies of the requests it read are kept for checks.
class RawReplyServer {
public:
    RawReplyServer()
    {
        m_socket = test::listenOnLoopback(64, m_port);
        if (m_socket < 0)
            std::abort();
        m_thread = std::thread([this] { serve(); });
        m_thread.detach(); // lives as long as the process
    }

    std::string baseAddress() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    void setReply(std::string reply)
    {
        std::lock_guard lock(m_mutex);
        m_reply = std::move(reply);
    }

    // The request bodies read since the last call.
    std::vector<std::string> takeBodies()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_bodies, {});
    }

    static std::string response(int status, const std::string& contentType, std::string_view body)
    {
        std::string head = "HTTP/1.1 " + std::to_string(status) + " Reply\r\n";
        if (!contentType.empty())
            head += "Content-Type: " + contentType + "\r\n";
        head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
        return head.append(body);
    }

private:
    void serve()
    {
        for (;;) {
            int connection = ::accept(m_socket, nullptr, nullptr);
            if (connection < 0)
                continue;
            std::string request = readRequest(connection);
            std::string reply;
            {
                std::lock_guard lock(m_mutex);
                m_bodies.push_back(request);
                reply = m_reply;
            }
            for (size_t sent = 0; sent < reply.size();) {
                ssize_t n = ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            ::shutdown(connection, SHUT_WR);
            char drain[256];
            while (::recv(connection, drain, sizeof drain, 0) > 0) { }
            ::close(connection);
        }
    }

    // The body of one request (its head up to the blank line, then Content-Length bytes).
    static std::string readRequest(int connection)
    {
        std::string data;
        size_t headEnd = std::string::npos;
        size_t wanted = 0;
        char buffer[4096];
        for (;;) {
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + wanted)
                break;
            ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            data.append(buffer, static_cast<size_t>(n));
            if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
                std::string head = data.substr(0, headEnd);
                for (char& c : head)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                size_t field = head.find("content-length:");
                if (field != std::string::npos)
                    wanted = std::strtoul(head.c_str() + field + 15, nullptr, 10);
            }
        }
        return headEnd == std::string::npos ? std::string() : data.substr(headEnd + 4);
    }

    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::string m_reply = response(200, "application/json", R"({"code":1,"msg":"ok","data":{}})");
    std::vector<std::string> m_bodies;
};

// The maker SDK set up once per process: a home and a secure item store in a work folder, the
// settings pointing at a raw reply server, quiet logs.
struct FuzzSdkEnvironment {
    RawReplyServer server;

    explicit FuzzSdkEnvironment(const char* prefix)
    {
        platform::setSystemLogSink([](std::string_view) {});
        const std::string folder = makeWorkFolder(prefix);
        platform::Paths::setHome(folder + "/home");
        platform::Keychain::setDirectory(folder + "/keychain/items");
        platform::Screen::main().applyDeviceSettings();
        SDKSettings settings;
        settings.channelKey = "fuzz-channel-key";
        settings.serverBaseURL = server.baseAddress();
        settings.requestTimeout = 5;
        SDKSettings::setCurrent(settings);
        SDKCategory& category = SDKCategory::shareSingle();
        category.setPf(settings.channelKey);
        category.setSdkappid("1001");
        category.setDornchanel("");
        SDKCategory::setChannelSource({});
    }

    // Runs the main loop until every request sent so far, and those their replies send, is
    // answered and handled; false when some are still pending after about 10 s.
    static bool answerPendingRequests()
    {
        auto idle = [] { return QZNetWorkManager::shareManager().pendingCount() == 0; };
        for (int round = 0; round < 400; ++round) {
            platform::RunLoop::main().runUntil(idle, 0.025);
            bool wasIdle = idle();
            size_t ran = platform::RunLoop::main().runPending();
            if (wasIdle && ran == 0 && idle())
                return true;
        }
        return false;
    }
};

} // namespace vesko::fuzz
