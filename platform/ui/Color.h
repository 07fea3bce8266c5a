/*
 * Plain RGBA value with named constructors for a few colours, each taking an optional alpha.
 */
#pragma once

namespace platform {

// An RGBA colour with components in 0 .. 1.
struct Color {
    double r { 0 };
    double g { 0 };
    double b { 0 };
    double a { 0 };

    // Transparent black: all four components zero.
    static constexpr Color clear() { return { 0, 0, 0, 0 }; }
    static constexpr Color white(double alpha = 1) { return { 1, 1, 1, alpha }; }
    static constexpr Color black(double alpha = 1) { return { 0, 0, 0, alpha }; }
    static constexpr Color red(double alpha = 1) { return { 1, 0, 0, alpha }; }
    static constexpr Color green(double alpha = 1) { return { 0, 1, 0, alpha }; }
    static constexpr Color yellow(double alpha = 1) { return { 1, 1, 0, alpha }; }
    // Orange is full red with half-intensity green.
    static constexpr Color orange(double alpha = 1) { return { 1, 0.5, 0, alpha }; }

    // Compares all four components exactly, with no tolerance.
    friend bool operator==(const Color&, const Color&) = default;
};

} // namespace platform
