#pragma once

#include <cmath>

namespace levelling
{
/** libebur128's true-peak interpolator, with which the levelling tool and the platforms read the
        true peak: the limiter's detector reads each stretch with it as well as with its own
        kernel, and the meter reads the peaks with nothing else.

        A sinc at the oversampled rate under a Hann window 49 taps long, at 4x below 96 kHz and
        at 2x below 192 kHz; above that libebur128 reads sample peaks. As a polyphase filter,
        phase p (0 to factor - 1) of the point after the newest sample x[n] takes the taps
        p, p + factor, p + 2 factor, ..., tap p + factor k weighing x[n - k]; the point it gives
        lies p / factor of a sample after x[n - centreTap / factor]. Phase 0 is that sample
        itself: its only tap that is not zero is the centre one, which weighs exactly 1. */
namespace truePeakKernel
{
    /** Taps of the kernel at the oversampled rate. */
    constexpr int taps = 49;

    /** The centre tap, which weighs 1. */
    constexpr int centreTap = taps / 2;

    /** The oversampling factor libebur128 uses at sampleRate: 4, 2, or 1 where it reads only
            sample peaks. */
    inline int oversamplingFor (double sampleRate) noexcept
    {
        return sampleRate < 96000.0 ? 4 : (sampleRate < 192000.0 ? 2 : 1);
    }

    /** The weight of tap (0 to taps - 1) at the given oversampling factor (2 or 4). It is
            computed with libebur128's own expressions in its own order, which makes it
            libebur128's weight to the last bit: a weight within 1e-6 of zero, as at the
            sinc's zero crossings and the window's ends, is exactly 0, since libebur128 drops
            those taps. */
    inline double weight (int factor, int tap) noexcept
    {
        constexpr double pi = 3.14159265358979323846;
        const double m = static_cast<double> (tap) - static_cast<double> (taps - 1) / 2.0;
        double c = 1.0;
        if (std::fabs (m) > 0.000001)
            c = std::sin (m * pi / factor) / (m * pi / factor);
        c *= 0.5 * (1 - std::cos (2 * pi * tap / (taps - 1)));
        return std::fabs (c) > 0.000001 ? c : 0.0;
    }
} // namespace truePeakKernel
} // namespace levelling
