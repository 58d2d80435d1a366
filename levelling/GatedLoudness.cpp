/*
 * Turns interleaved samples into energies as they arrive and into loudness figures on request.
 * Each sample is filtered and squared into a running sum per channel; every 100 ms those sums are
 * weighted and joined into one segment energy, and the last thirty segments are kept in a ring.
 * Overlapping gating and short-term blocks are summed from that ring, and those that reach the
 * absolute gate are stored. The relative gates depend on the mean of all stored blocks, so they
 * are applied afresh whenever a reading is asked for. The first 400 ms are also kept frame by
 * frame, for clips too short to fill a block.
 */
#include "GatedLoudness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

// The filter must round as libebur128's does, one multiplication and one subtraction at a time:
// Limiter.cmake compiles this file without fused multiply-adds.

namespace levelling
{
namespace
{
    constexpr int maxChannels = 64;
    constexpr unsigned long lowestRate = 16, highestRate = 2822400;
    // Counted in 100 ms segments: 400 ms, 3 s and 1 s. The ring in the header has room for exactly
    // segmentsPerShortTerm entries, so the two must change together.
    constexpr size_t segmentsPerBlock = 4, segmentsPerShortTerm = 30, segmentsBetweenShortTerms = 10;
    constexpr double pi = 3.14159265358979323846;

    // libebur128's gates, as energies: -70 LUFS, and -10 and -20 LU below the gated mean.
    const double absoluteGateEnergy = std::pow (10.0, (-70.0 + 0.691) / 10.0);
    // Gates are compared as energies, which saves a logarithm per block: 10 LU down is a factor of
    // 0.1, 20 LU down is 0.01.
    const double relativeGateFactor = std::pow (10.0, -10.0 / 10.0);
    const double rangeGateFactor = std::pow (10.0, -20.0 / 10.0);

    // Takes a weighted mean square and needs it above zero; callers deal with silence first. An
    // energy of 1 gives -0.691 LUFS, and the absolute gate's energy, about 1.17e-7, gives -70.
    double loudnessOf (double energy)
    {
        return 10.0 * (std::log (energy) / std::log (10.0)) - 0.691;
    }

    // Channels count from zero here. With six, index 3 weighs 0 and indices 4 and 5 weigh 1.41;
    // with four or five there is no LFE, so index 3 is a surround, which is why those layouts are
    // handled before the switch.
    double weightOfChannel (int channel, int channels)
    {
        constexpr double surround = 1.41;

        if (channels == 4)
            return channel < 2 ? 1.0 : surround;

        if (channels == 5)
            return channel < 3 ? 1.0 : surround;

        switch (channel)
        {
            case 0:
            case 1:
            case 2:
                return 1.0;
            case 4:
            case 5:
                return surround;
            default:
                return 0.0; // the LFE, and channels beyond 5.1
        }
    }

    /** Denormal results flushed to zero while the filter runs, as libebur128 runs it. Only the
        results: a denormal single-precision sample is a normal double and counts as it is. */
    class FlushDenormalResults
    {
    public:
#if defined(__SSE2__) || defined(_M_X64)
        FlushDenormalResults() noexcept
            : saved (_mm_getcsr())
        {
            _mm_setcsr (saved | _MM_FLUSH_ZERO_ON);
        }

        ~FlushDenormalResults() { _mm_setcsr (saved); }

    private:
        // The caller's whole control register, put back on leaving the scope, even by an
        // exception, so that the thread's other arithmetic keeps its own mode.
        unsigned int saved;
#endif
    };

    /** One step of libebur128's K-weighting filter, both biquads in one direct form: the state
        moves along and the output comes back. */
    inline double filterStep (double x, double (&v)[5], const std::array<double, 5>& b, const std::array<double, 5>& a) noexcept
    {
        // The current input with the feedback taken off; a[0] is never read because it is 1. v[1]
        // to v[4] hold this value from the four previous steps, and v[0] is overwritten before it
        // is used.
        v[0] = x - a[1] * v[1] - a[2] * v[2] - a[3] * v[3] - a[4] * v[4];
        const auto y = b[0] * v[0] + b[1] * v[1] + b[2] * v[2] + b[3] * v[3] + b[4] * v[4];
        // Shifted from the oldest end, as the other direction would copy the newest value over all
        // the history.
        v[4] = v[3];
        v[3] = v[2];
        v[2] = v[1];
        v[1] = v[0];
        return y;
    }
} // namespace

bool GatedLoudness::canMeasure (int channelCount, double sampleRate) noexcept
{
    // std::lround has no specified result for NaN or infinity, so those become 0 and fail the
    // range check. The rounded rate is what gets tested: 15.5 Hz rounds to 16 and is accepted.
    const auto rounded = std::isfinite (sampleRate) ? std::lround (sampleRate) : 0L;
    return channelCount >= 1 && channelCount <= maxChannels && rounded >= (long) lowestRate && rounded <= (long) highestRate;
}

double GatedLoudness::channelWeight (int channel, int channelCount) noexcept
{
    return weightOfChannel (channel, channelCount);
}

GatedLoudness::KWeighting GatedLoudness::kWeighting (double sampleRate) noexcept
{
    KWeighting filter;

    // libebur128's coefficients, computed as it computes them: a high shelf, then a high-pass.
    auto f0 = 1681.974450955533;
    const auto gainDb = 3.999843853973347;
    auto q = 0.7071752369554196;
    auto k = std::tan (pi * f0 / sampleRate);
    const auto vh = std::pow (10.0, gainDb / 20.0);
    const auto vb = std::pow (vh, 0.4996667741545416);
    const auto a0 = 1.0 + k / q + k * k;
    // The shelf leaves low frequencies alone, since numerator and denominator both add up to
    // 4k²/a0 at 0 Hz, and rises to a gain of vh, about 1.585, at half the sample rate.
    const double pb[3] = { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0 };
    const double pa[3] = { 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };

    f0 = 38.13547087602444;
    q = 0.5003270373238773;
    k = std::tan (pi * f0 / sampleRate);
    // These add up to zero, so a constant offset in the audio adds nothing to the loudness once
    // the filter has settled.
    const double rb[3] = { 1.0, -2.0, 1.0 };
    const double ra[3] = { 1.0, 2.0 * (k * k - 1.0) / (1.0 + k / q + k * k), (1.0 - k / q + k * k) / (1.0 + k / q + k * k) };

    // Polynomial products of the two sections: each entry gathers the pairs whose delays add up to
    // its index. As pa[0] and ra[0] are both 1, a[0] comes out as 1, which filterStep relies on.
    filter.b = { pb[0] * rb[0], pb[0] * rb[1] + pb[1] * rb[0], pb[0] * rb[2] + pb[1] * rb[1] + pb[2] * rb[0], pb[1] * rb[2] + pb[2] * rb[1], pb[2] * rb[2] };
    filter.a = { pa[0] * ra[0], pa[0] * ra[1] + pa[1] * ra[0], pa[0] * ra[2] + pa[1] * ra[1] + pa[2] * ra[0], pa[1] * ra[2] + pa[2] * ra[1], pa[2] * ra[2] };
    return filter;
}

// A rate of 0 marks arguments that cannot be measured and is rejected first thing in the body. The
// segment length is worked out from the rate, so the header must declare rate before
// segmentFrames. It rounds to the nearest frame: 11025 Hz gives 1103. The lowest rate still gives
// 2, so addInterleaved always has room to move forward.
GatedLoudness::GatedLoudness (int channelCount, double sampleRate)
    : channels (channelCount)
    , rate (canMeasure (channelCount, sampleRate) ? (unsigned long) std::lround (sampleRate) : 0)
    , segmentFrames ((rate + 5) / 10)
{
    if (rate == 0)
        throw std::invalid_argument ("GatedLoudness: 1 to 64 channels at 16 Hz to 2.8224 MHz");

    const auto filter = kWeighting ((double) rate);
    b = filter.b;
    a = filter.a;

    for (int channel = 0; channel < channels; ++channel)
        weights.push_back (channelWeight (channel, channels));

    states.assign ((size_t) channels, FilterState {});
    segmentSums.assign ((size_t) channels, 0.0);

    // Enough frames for any clip shorter than 400 ms.
    framesKeptAtMost = (size_t) (rate * 400 / 1000 + 1);
}

void GatedLoudness::addInterleaved (const float* samples, size_t frames)
{
    const FlushDenormalResults flushing;

    while (frames > 0)
    {
        // The first frames one at a time, keeping each one's energy; then whole runs.
        const auto kept = framesAdded < (std::int64_t) framesKeptAtMost;
        // Never runs past the end of a segment, so the filter functions can add to the sums
        // without watching for the boundary.
        const auto run = std::min (frames, segmentFrames - framesInSegment);
        // At 48 kHz, 19201 frames are kept and a segment is 4800 long, so the fifth segment starts
        // with one kept frame and the next turn of the loop takes the rest of it by the faster
        // path.
        const auto slow = kept ? std::min (run, framesKeptAtMost - (size_t) framesAdded) : run;

        if (kept)
            keepFrameEnergies (samples, slow);
        else if (channels == 1 && weights[0] != 0.0)
            filterRun<1> (samples, slow);
        else if (channels == 2)
            filterRun<2> (samples, slow);
        else
            filterAnyChannels (samples, slow);

        samples += slow * (size_t) channels;
        frames -= slow;
        framesAdded += (std::int64_t) slow;

        // The sums must be closed exactly when the segment is full; endSegment sets
        // framesInSegment back to 0 for the next turn.
        if ((framesInSegment += slow) == segmentFrames)
            endSegment();
    }
}

/** A run within one segment, with the channel count known: each channel's filter state and sum
    stay in registers, and the channels' filters, which depend on nothing but their own past, run
    side by side. */
template <size_t Channels>
void GatedLoudness::filterRun (const float* samples, size_t frames)
{
    double v[Channels][5], sums[Channels];

    for (size_t c = 0; c < Channels; ++c)
    {
        std::copy (states[c].begin(), states[c].end(), v[c]);
        sums[c] = segmentSums[c];
    }

    for (size_t i = 0; i < frames; ++i)
    {
        for (size_t c = 0; c < Channels; ++c)
        {
            const auto y = filterStep ((double) samples[i * Channels + c], v[c], b, a);
            sums[c] += y * y;
        }
    }

    // States and sums go back to the members because the next run may take up the same segment in
    // the middle, after a call with a small buffer.
    for (size_t c = 0; c < Channels; ++c)
    {
        std::copy (v[c], v[c] + 5, states[c].begin());
        segmentSums[c] = sums[c];
    }
}

void GatedLoudness::filterAnyChannels (const float* samples, size_t frames)
{
    for (size_t c = 0; c < (size_t) channels; ++c)
    {
        // A channel of no weight is not filtered at all; its state and sum stay at zero.
        if (weights[c] == 0.0)
            continue;

        double v[5];
        std::copy (states[c].begin(), states[c].end(), v);
        auto sum = segmentSums[c];

        for (size_t i = 0; i < frames; ++i)
        {
            const auto y = filterStep ((double) samples[i * (size_t) channels + c], v, b, a);
            sum += y * y;
        }

        std::copy (v, v + 5, states[c].begin());
        segmentSums[c] = sum;
    }
}

// Filters and sums exactly as the faster paths do, so that segments come out the same whichever
// path filled them, and also records each frame's energy.
void GatedLoudness::keepFrameEnergies (const float* samples, size_t frames)
{
    for (size_t i = 0; i < frames; ++i)
    {
        auto energy = 0.0;

        for (size_t c = 0; c < (size_t) channels; ++c)
        {
            if (weights[c] == 0.0)
                continue;

            double v[5];
            std::copy (states[c].begin(), states[c].end(), v);
            const auto y = filterStep ((double) samples[i * (size_t) channels + c], v, b, a);
            std::copy (v, v + 5, states[c].begin());
            // The segment sum stays unweighted because endSegment applies the weight; the frame's
            // own energy is never weighted later, so it is weighted here.
            segmentSums[c] += y * y;
            energy += y * y * weights[c];
        }

        frameEnergies.push_back (energy);
    }
}

void GatedLoudness::endSegment()
{
    auto energy = 0.0;

    for (size_t c = 0; c < (size_t) channels; ++c)
    {
        energy += segmentSums[c] * weights[c];
        segmentSums[c] = 0.0;
    }

    // Overwrites the oldest segment once thirty are held. The count goes up before any block is
    // summed, as sumOfRecentSegments counts back from it.
    recent[(size_t) (segmentsDone % (std::int64_t) segmentsPerShortTerm)] = energy;
    ++segmentsDone;
    framesInSegment = 0;

    // A gating block every 100 ms once there are 400 ms; a short-term block every second once
    // there are three.
    if (segmentsDone >= (std::int64_t) segmentsPerBlock)
        if (const auto block = sumOfRecentSegments (segmentsPerBlock) / (double) (segmentFrames * segmentsPerBlock); block >= absoluteGateEnergy)
            blockEnergies.push_back (block);

    // True at 30, 40, 50 segments and so on: the first short-term block ends at 3 s and one
    // follows each second.
    if (segmentsDone >= (std::int64_t) segmentsPerShortTerm && (segmentsDone - (std::int64_t) segmentsPerShortTerm) % (std::int64_t) segmentsBetweenShortTerms == 0)
        if (const auto shortTerm = sumOfRecentSegments (segmentsPerShortTerm) / (double) (segmentFrames * segmentsPerShortTerm); shortTerm >= absoluteGateEnergy)
            shortTermEnergies.push_back (shortTerm);
}

// The count must be at most thirty and at most segmentsDone, or the index would wrap onto newer
// segments or go negative. With 32 segments done and a count of 4, it reads entries 28, 29, 0 and
// 1.
double GatedLoudness::sumOfRecentSegments (size_t count) const
{
    auto sum = 0.0;

    for (size_t back = count; back > 0; --back)
        sum += recent[(size_t) ((segmentsDone - (std::int64_t) back) % (std::int64_t) segmentsPerShortTerm)];

    return sum;
}

double GatedLoudness::integratedLufs() const
{
    constexpr auto silence = -std::numeric_limits<double>::infinity();

    if (blockEnergies.empty())
        return silence;

    auto mean = 0.0;

    for (const auto energy : blockEnergies)
        mean += energy;

    // Stored blocks have already passed the absolute gate, so this mean leaves out silence.
    // Energies of 1.0 and 0.01 average 0.505, the gate is 0.0505, the quieter block drops out and
    // the result is -0.691 LUFS.
    const auto relativeGate = mean / (double) blockEnergies.size() * relativeGateFactor;
    auto gated = 0.0;
    size_t count = 0;

    for (const auto energy : blockEnergies)
    {
        if (energy >= relativeGate)
        {
            gated += energy;
            ++count;
        }
    }

    return count > 0 ? loudnessOf (gated / (double) count) : silence;
}

double GatedLoudness::loudnessRangeLu() const
{
    if (shortTermEnergies.empty())
        return 0.0;

    // Sorted as a copy: the method is const, and the percentiles and the binary search for the
    // gate need ascending order.
    auto sorted = shortTermEnergies;
    std::sort (sorted.begin(), sorted.end());
    auto power = 0.0;

    for (const auto energy : sorted)
        power += energy;

    const auto gate = power / (double) sorted.size() * rangeGateFactor;
    const auto first = std::lower_bound (sorted.begin(), sorted.end(), gate);
    const auto count = (size_t) (sorted.end() - first);

    if (count == 0)
        return 0.0;

    // Adding 0.5 before the cut to a whole number picks the nearest rank. Of 21 blocks, the high
    // one is index 19 (19.5 cut) and the low one index 2 (2.5 cut); a single block is both, giving
    // a range of 0.
    const auto high = first[(std::ptrdiff_t) ((double) (count - 1) * 0.95 + 0.5)];
    const auto low = first[(std::ptrdiff_t) ((double) (count - 1) * 0.1 + 0.5)];
    return loudnessOf (high) - loudnessOf (low);
}

double GatedLoudness::windowLufs (unsigned long windowMs) const
{
    constexpr auto silence = -std::numeric_limits<double>::infinity();
    const auto windowFrames = (size_t) (rate * windowMs / 1000);

    // Once more frames have been added than were kept, the kept ones are no longer the latest, so
    // no window can be answered. The zero test also prevents a division by zero below.
    if (windowFrames == 0 || framesAdded > (std::int64_t) frameEnergies.size() || windowFrames > frameEnergies.size())
        return silence;

    auto energy = 0.0;

    // Sums the newest frames only, with no gate: 300 ms at 48 kHz is the last 14400 entries.
    for (auto i = frameEnergies.size() - windowFrames; i < frameEnergies.size(); ++i)
        energy += frameEnergies[i];

    energy /= (double) windowFrames;
    return energy > 0.0 ? loudnessOf (energy) : silence;
}
} // namespace levelling
