#include "engine/OVSoftClipper.h"

#include "engine/OVRunStage.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

float OVSoftClipper::clip (float x) noexcept
{
    // x / (|x| + 1) tends to +-1; an overflowed product would make it inf / inf. Bounded to the
    // largest float first, an infinity gives exactly +-1 and every finite x is left as it is.
    constexpr auto largest = std::numeric_limits<float>::max();
    const auto bounded = juce::jlimit (-largest, largest, x);
    return bounded / (std::abs (bounded) + 1.0f);
}

namespace
{
VOLMIRA_RUN_STAGE_BODY void gainAndClipBody (const OVStereoRun& delayed, const double* boostGain, int count, const OVGainRamp& makeupGain, float* left, float* right) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const auto gain = (float) (makeupGain[i] * boostGain[i]);
        const auto outL = OVSoftClipper::clip (delayed.left[i] * gain);
        const auto outR = OVSoftClipper::clip (delayed.right[i] * gain);
        left[i] = outL;
        right[i] = outR;
    }
}

VOLMIRA_RUN_STAGE (gainAndClip, gainAndClipBody)
} // namespace

void OVSoftClipper::applyGainAndClip (const OVStereoRun& delayed, const double* boostGain, int count, const OVGainRamp& makeupGain, float* left, float* right) noexcept
{
    gainAndClip (delayed, boostGain, count, makeupGain, left, right);
}
