#include "engine/OVLookaheadDelay.h"

#include "engine/OVRunStage.h"

#include <cmath>

namespace
{
float readInputSample (const float* channel, int index) noexcept
{
    // A NaN or infinity would poison the delay line, filters and envelope for good.
    const auto x = channel[index];
    return std::isfinite (x) ? x : 0.0f;
}

VOLMIRA_RUN_STAGE void delayRun (OVLookaheadDelay& lines, const float* left, const float* right, int count, float inputGain, int delaySamples,
                                 OVStereoRun& scaled, OVStereoRun& delayed, OVStereoRun& delayedDry) noexcept
{
    auto position = lines.writePos;

    for (int i = 0; i < count; ++i)
    {
        const auto dryLeft = readInputSample (left, i);
        const auto dryRight = readInputSample (right, i);
        const auto xL = dryLeft * inputGain;
        const auto xR = dryRight * inputGain;
        scaled.left[i] = xL;
        scaled.right[i] = xR;

        lines.delayL[(size_t) position] = xL;
        lines.delayR[(size_t) position] = xR;
        lines.dryL[(size_t) position] = dryLeft;
        lines.dryR[(size_t) position] = dryRight;

        const auto readPos = (size_t) ((position - delaySamples) & OVLookaheadDelay::indexMask);
        delayed.left[i] = lines.delayL[readPos];
        delayed.right[i] = lines.delayR[readPos];
        delayedDry.left[i] = lines.dryL[readPos];
        delayedDry.right[i] = lines.dryR[readPos];

        position = (position + 1) & OVLookaheadDelay::indexMask;
    }

    lines.writePos = position;
}
} // namespace

void OVLookaheadDelay::prepare()
{
    for (auto* line : { &delayL, &delayR, &dryL, &dryR })
        line->assign ((size_t) length, 0.0f);

    writePos = 0;
}

void OVLookaheadDelay::run (const float* left, const float* right, int count, float inputGain, int delaySamples,
                            OVStereoRun& scaled, OVStereoRun& delayed, OVStereoRun& delayedDry) noexcept
{
    delayRun (*this, left, right, count, inputGain, delaySamples, scaled, delayed, delayedDry);
}
