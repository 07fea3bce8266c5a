#pragma once

namespace platform::frametrace {

// Where the main thread's time went in its long frames. When the environment sets
// VESKO_FRAME_TRACE to a number of milliseconds, every frame (from one display-link tick of the
// page to the next) that took longer prints one line on stderr: "frame-trace N MS" with the
// main thread's processor time and run-queue wait in it, followed by each named part the frame's
// spans measured, with its milliseconds, how many times it ran and its processor time.
// Parts nest (a part's time includes the parts it ran), so they do not add up to the whole.
// Otherwise nothing is measured. Parts measured on other threads are left out.
bool enabled();

// Marks the start of a page frame: the frame before it is over.
void frameStart();

// Adds a part's time to the frame under way.
void add(const char* part, double ms);

// Measures the lifetime of the scope as a part of the frame under way.
class Span {
public:
    explicit Span(const char* part);
    ~Span();
    Span(const Span&) = delete;
    Span& operator=(const Span&) = delete;

private:
    const char* m_part;
    double m_start = -1;
    double m_cpuStart = 0;
};

} // namespace platform::frametrace
