#include "engine/OVLookaheadDelay.h"

#include "engine/OVFade.h"
#include "engine/OVRunStage.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Where a run reads the lines: at one delay, or while the look-ahead changes, at an old and a
    new one for each sample, with the new one's share. One fade can end and the next begin within
    a run. */
struct Taps
{
    bool fading;
    int delay; // of a run that does not fade
    int from[OVSampleRun::capacity], to[OVSampleRun::capacity];
    float toShare[OVSampleRun::capacity];
};

float readInputSample (const float* channel, int index) noexcept
{
    // A NaN or infinity would poison the delay line, filters and envelope for good.
    const auto x = channel[index];
    return std::isfinite (x) ? x : 0.0f;
}

float readLine (const float* line, int position, int delay) noexcept
{
    return line[(position - delay) & OVLookaheadDelay::indexMask];
}

/** Reads a line at the one delay of a run. */
struct SteadyRead
{
    int delay;

    float operator() (const float* line, int position, int) const noexcept { return readLine (line, position, delay); }
};

/** Reads a line at the old and the new delay while the look-ahead changes, and mixes them. */
struct FadingRead
{
    const Taps& taps;

    float operator() (const float* line, int position, int i) const noexcept
    {
        const auto share = taps.toShare[i];
        return readLine (line, position, taps.from[i]) * (1.0f - share) + readLine (line, position, taps.to[i]) * share;
    }
};

/** The taps of the next count samples. A new delay begins a fade at once, or if a fade is under
    way, at the sample after it ends; the fade moves on past them. */
Taps planRun (OVLookaheadDelay& lines, int delaySamples, int count) noexcept
{
    if (lines.readDelay == 0)
        lines.readDelay = lines.fadeToDelay = delaySamples;

    Taps taps;
    taps.delay = lines.readDelay;
    taps.fading = lines.readDelay != lines.fadeToDelay || delaySamples != lines.readDelay;

    if (! taps.fading)
        return taps;

    for (int i = 0; i < count; ++i)
    {
        if (lines.fadeToDelay == lines.readDelay && delaySamples != lines.readDelay)
        {
            lines.fadeToDelay = delaySamples;
            lines.fadePosition = 0;
        }

        taps.from[i] = lines.readDelay;
        taps.to[i] = lines.fadeToDelay;

        if (lines.readDelay == lines.fadeToDelay)
        {
            taps.toShare[i] = 1.0f;
            continue;
        }

        ++lines.fadePosition;
        taps.toShare[i] = (float) lines.fadePosition / (float) lines.fadeLength;

        if (lines.fadePosition == lines.fadeLength)
            lines.readDelay = lines.fadeToDelay;
    }

    return taps;
}

// Each sample is written and read before the next: a run that wrote all of its samples first
// would, at the longest delays, write over samples that it has yet to read. The loops are
// inlined into the stages, so that they are compiled for each instruction set as the stages are.
template <typename Read>
[[gnu::always_inline]] inline void writeAndReadPair (OVLookaheadDelay& lines, const float* left, const float* right, int count, const float* inputGains, Read read, OVStereoRun& scaled, OVStereoRun& delayed, OVStereoRun& delayedDry) noexcept
{
    auto position = lines.writePos;

    for (int i = 0; i < count; ++i)
    {
        const auto dryLeft = readInputSample (left, i);
        const auto dryRight = readInputSample (right, i);
        const auto xL = dryLeft * inputGains[i];
        const auto xR = dryRight * inputGains[i];
        scaled.left[i] = xL;
        scaled.right[i] = xR;

        lines.delayL[(size_t) position] = xL;
        lines.delayR[(size_t) position] = xR;
        lines.dryL[(size_t) position] = dryLeft;
        lines.dryR[(size_t) position] = dryRight;

        delayed.left[i] = read (lines.delayL.data(), position, i);
        delayed.right[i] = read (lines.delayR.data(), position, i);
        delayedDry.left[i] = read (lines.dryL.data(), position, i);
        delayedDry.right[i] = read (lines.dryR.data(), position, i);

        position = (position + 1) & OVLookaheadDelay::indexMask;
    }

    lines.writePos = position;
}

template <typename Read>
[[gnu::always_inline]] inline void writeAndReadInPlace (float* line, float* channel, int count, int writePos, Read read) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const auto position = (writePos + i) & OVLookaheadDelay::indexMask;
        line[position] = readInputSample (channel, i);
        channel[i] = read (line, position, i);
    }
}

VOLMIRA_RUN_STAGE_BODY void delayPairBody (OVLookaheadDelay& lines, const float* left, const float* right, int count, const OVGainRamp& inputGain, const Taps& taps, OVStereoRun& scaled, OVStereoRun& delayed, OVStereoRun& delayedDry) noexcept
{
    float inputGains[OVSampleRun::capacity];

    for (int i = 0; i < count; ++i)
        inputGains[i] = (float) inputGain[i];

    if (taps.fading)
        writeAndReadPair (lines, left, right, count, inputGains, FadingRead { taps }, scaled, delayed, delayedDry);
    else
        writeAndReadPair (lines, left, right, count, inputGains, SteadyRead { taps.delay }, scaled, delayed, delayedDry);
}

VOLMIRA_RUN_STAGE (delayPair, delayPairBody)

VOLMIRA_RUN_STAGE_BODY void delayInPlaceBody (float* line, float* channel, int count, int writePos, const Taps& taps) noexcept
{
    if (taps.fading)
        writeAndReadInPlace (line, channel, count, writePos, FadingRead { taps });
    else
        writeAndReadInPlace (line, channel, count, writePos, SteadyRead { taps.delay });
}

VOLMIRA_RUN_STAGE (delayInPlace, delayInPlaceBody)
} // namespace

int OVLookaheadDelay::samplesFor (double lookaheadMs, double sampleRate) noexcept
{
    return (int) std::max (1.0, std::min (std::floor (lookaheadMs * 0.001 * sampleRate), (double) length - 1.0));
}

void OVLookaheadDelay::prepare (int numChannels, double sampleRate)
{
    for (auto* line : { &delayL, &delayR, &dryL, &dryR })
        line->assign ((size_t) length, 0.0f);

    furtherLines.assign ((size_t) std::max (0, numChannels - 2) * (size_t) length, 0.0f);
    writePos = 0;
    readDelay = fadeToDelay = fadePosition = 0;
    fadeLength = ov::fadeSamples (sampleRate);
}

void OVLookaheadDelay::run (float* const* channels, int numChannels, int start, const OVGainRamp& inputGain, int delaySamples, OVSampleRun& run) noexcept
{
    const auto taps = planRun (*this, delaySamples, run.count);
    const auto furtherChannelsPrepared = (int) (furtherLines.size() / (size_t) length);

    // The channels after the first two before the pair, which moves the write position on.
    for (int channel = 2; channel < numChannels; ++channel)
    {
        if (channel - 2 < furtherChannelsPrepared)
            delayInPlace (furtherLines.data() + (size_t) (channel - 2) * (size_t) length, channels[channel] + start, run.count, writePos, taps);
        else
            std::fill_n (channels[channel] + start, run.count, 0.0f);
    }

    const auto* left = channels[0] + start;
    const auto* right = numChannels > 1 ? channels[1] + start : left;
    delayPair (*this, left, right, run.count, inputGain, taps, run.scaled, run.delayed, run.delayedDry);
}
