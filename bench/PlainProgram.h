#pragma once

// The plain program (bench/plain_gl_calls.cpp) run beside a bench's own frames: started in its
// "on-request" mode, it settles on its own, and then draws one frame each time it is asked, so
// that a bench can alternate the plain program's frames with its own and both meet the same load
// on a busy machine (a plain program run after the bench's frames meets another load, and moved
// the ratio by a third from run to run).

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vesko::bench {

class PlainProgram {
public:
    // One frame of the plain program: its calling thread's processor time in seconds, and its
    // page faults.
    struct Frame {
        double cpu { 0 };
        long faults { 0 };
    };

    PlainProgram() = default;
    PlainProgram(const PlainProgram&) = delete;
    PlainProgram& operator=(const PlainProgram&) = delete;
    ~PlainProgram() { stop(); }

    // Starts `program PAIRS on-request AREA [block]` and waits for it to have settled; false
    // when it could not start or set up its GL.
    bool start(const char* program, int pairs, int area, bool block)
    {
        // A program that has gone ends this bench's requests with an error, not with a signal.
        std::signal(SIGPIPE, SIG_IGN);
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        const std::string pairsText = std::to_string(pairs);
        const std::string areaText = std::to_string(area);
        char* argv[] = { const_cast<char*>(program), const_cast<char*>(pairsText.c_str()),
            const_cast<char*>("on-request"), const_cast<char*>(areaText.c_str()),
            block ? const_cast<char*>("block") : nullptr, nullptr };
        const int spawned = posix_spawn(&m_pid, program, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        if (spawned != 0) {
            m_pid = -1;
            ::close(toChild[1]);
            ::close(fromChild[0]);
            return false;
        }
        m_requests = ::fdopen(toChild[1], "w");
        m_answers = ::fdopen(fromChild[0], "r");
        char line[64];
        if (!m_requests || !m_answers || !std::fgets(line, sizeof line, m_answers)
            || std::strcmp(line, "ready\n") != 0) {
            stop();
            return false;
        }
        return true;
    }

    bool running() const { return m_answers != nullptr; }

    // Has the plain program draw one frame and waits for it; false when it has gone.
    bool frame(Frame& frame)
    {
        if (!running())
            return false;
        char line[128];
        double milliseconds = 0;
        long faults = 0;
        if (std::fputs("\n", m_requests) < 0 || std::fflush(m_requests) != 0
            || !std::fgets(line, sizeof line, m_answers)
            || std::sscanf(line, "frame-ms %lf faults %ld", &milliseconds, &faults) != 2) {
            stop();
            return false;
        }
        frame = { milliseconds / 1000, faults };
        return true;
    }

    // Ends the program (it ends when its requests end) and waits for it.
    void stop()
    {
        if (m_requests)
            std::fclose(m_requests);
        if (m_answers)
            std::fclose(m_answers);
        m_requests = nullptr;
        m_answers = nullptr;
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }

private:
    pid_t m_pid { -1 };
    FILE* m_requests { nullptr };
    FILE* m_answers { nullptr };
};

} // namespace vesko::bench
