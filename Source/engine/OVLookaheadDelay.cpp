#include "engine/OVLookaheadDelay.h"

#include "engine/OVRunStage.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double fadeSeconds = 0.01;

/** Where a run reads the lines: at one delay, or while the look-ahead changes, at two, with the
    new one's share of each sample. */
struct Taps
{
    int from, to;
    bool fading;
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

float readTaps (const float* line, int position, const Taps& taps, int i) noexcept
{
    if (! taps.fading)
        return readLine (line, position, taps.from);

    const auto share = taps.toShare[i];
    return readLine (line, position, taps.from) * (1.0f - share) + readLine (line, position, taps.to) * share;
}

/** The taps of the next count samples; begins a fade where the delay has changed, and moves the
    fade on past them. */
Taps planRun (OVLookaheadDelay& lines, int delaySamples, int count) noexcept
{
    if (lines.readDelay == 0)
    {
        lines.readDelay = lines.fadeToDelay = delaySamples;
    }
    else if (lines.fadeToDelay == lines.readDelay && delaySamples != lines.readDelay)
    {
        lines.fadeToDelay = delaySamples;
        lines.fadePosition = 0;
    }

    Taps taps { lines.readDelay, lines.fadeToDelay, lines.readDelay != lines.fadeToDelay, {} };

    if (taps.fading)
    {
        for (int i = 0; i < count; ++i)
            taps.toShare[i] = (float) std::min (lines.fadePosition + i + 1, lines.fadeLength) / (float) lines.fadeLength;

        lines.fadePosition += count;

        if (lines.fadePosition >= lines.fadeLength)
            lines.readDelay = lines.fadeToDelay;
    }

    return taps;
}

VOLMIRA_RUN_STAGE void delayPair (OVLookaheadDelay& lines, const float* left, const float* right, int count, const OVGainRamp& inputGain,
                                  const Taps& taps, OVStereoRun& scaled, OVStereoRun& delayed, OVStereoRun& delayedDry) noexcept
{
    auto position = lines.writePos;

    for (int i = 0; i < count; ++i)
    {
        const auto dryLeft = readInputSample (left, i);
        const auto dryRight = readInputSample (right, i);
        const auto gain = (float) inputGain[i];
        const auto xL = dryLeft * gain;
        const auto xR = dryRight * gain;
        scaled.left[i] = xL;
        scaled.right[i] = xR;

        lines.delayL[(size_t) position] = xL;
        lines.delayR[(size_t) position] = xR;
        lines.dryL[(size_t) position] = dryLeft;
        lines.dryR[(size_t) position] = dryRight;

        delayed.left[i] = readTaps (lines.delayL.data(), position, taps, i);
        delayed.right[i] = readTaps (lines.delayR.data(), position, taps, i);
        delayedDry.left[i] = readTaps (lines.dryL.data(), position, taps, i);
        delayedDry.right[i] = readTaps (lines.dryR.data(), position, taps, i);

        position = (position + 1) & OVLookaheadDelay::indexMask;
    }

    lines.writePos = position;
}

VOLMIRA_RUN_STAGE void delayInPlace (float* line, float* channel, int count, int writePos, const Taps& taps) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const auto position = (writePos + i) & OVLookaheadDelay::indexMask;
        line[position] = readInputSample (channel, i);
        channel[i] = readTaps (line, position, taps, i);
    }
}
} // namespace

void OVLookaheadDelay::prepare (int numChannels, double sampleRate)
{
    for (auto* line : { &delayL, &delayR, &dryL, &dryR })
        line->assign ((size_t) length, 0.0f);

    furtherLines.assign ((size_t) std::max (0, numChannels - 2) * (size_t) length, 0.0f);
    writePos = 0;
    readDelay = fadeToDelay = fadePosition = 0;
    fadeLength = std::max (1, (int) std::lround (fadeSeconds * sampleRate));
}

void OVLookaheadDelay::run (float* const* channels, int numChannels, int start, const OVGainRamp& inputGain, int delaySamples,
                            OVSampleRun& run) noexcept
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
