#include "platform/ui/views/Animation.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

struct Bezier {
    double x1, y1, x2, y2;
};

double cubic(double a, double b, double t)
{
    // One coordinate of a cubic Bézier from (0, 0) to (1, 1) with control values a and b.
    double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

double solve(const Bezier& curve, double x)
{
    // Bisection: x(t) grows with t for every curve used here, and a fixed number of steps
    // makes the result the same on every run.
    double low = 0, high = 1;
    for (int i = 0; i < 48; ++i) {
        double mid = (low + high) / 2;
        if (cubic(curve.x1, curve.x2, mid) < x)
            low = mid;
        else
            high = mid;
    }
    return cubic(curve.y1, curve.y2, (low + high) / 2);
}

} // namespace

double applyTiming(TimingFunction function, double fraction)
{
    if (!(fraction > 0))
        return 0;
    if (fraction >= 1)
        return 1;
    switch (function) {
    case TimingFunction::Linear:
        return fraction;
    case TimingFunction::EaseIn:
        return solve({ 0.42, 0, 1, 1 }, fraction);
    case TimingFunction::EaseOut:
        return solve({ 0, 0, 0.58, 1 }, fraction);
    case TimingFunction::EaseInEaseOut:
        return solve({ 0.42, 0, 0.58, 1 }, fraction);
    case TimingFunction::Default:
        return solve({ 0.25, 0.1, 0.25, 1 }, fraction);
    }
    return fraction;
}

} // namespace platform
