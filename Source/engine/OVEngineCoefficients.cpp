#include "engine/OVEngineCoefficients.h"

#include "engine/OVDecibels.h"

OVEngineCoefficients OVEngineCoefficients::forSensitivity (double sensitivity) noexcept
{
    // How far the knob is turned: 0 at sensitivity 1, 1 at 10.
    const auto travel = (sensitivity - 1.0) / 9.0;

    OVEngineCoefficients c;
    c.thresholdDb = travel * 12.0 - 24.0;
    c.ratio = travel * 3.0 + 2.0;
    c.makeupGain = ov::decibelsToGain (travel * 5.0 + 1.0);
    return c;
}
