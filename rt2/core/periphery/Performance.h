#pragma once

namespace vesko {

// The runtime's stopwatch behind the script's performance clock and the frame tick argument.
// It reads the monotonic frame clock (the main run loop's, virtual when tests step it).
class Performance {
public:
    // Records the current time as the start.
    void start();
    bool isStarted() const { return m_started; }
    // Milliseconds since `start`; 0 before it.
    double now() const;

private:
    double m_startSeconds { 0 };
    bool m_started { false };
};

} // namespace vesko
