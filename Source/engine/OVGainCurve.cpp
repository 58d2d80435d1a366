#include "engine/OVGainCurve.h"

#include "engine/OVRunStage.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double floorGain = 1e-7;
constexpr double levelFloorDb = -140.0;

double slopeOf (const OVEngineCoefficients& coefficients) noexcept
{
    return 1.0 - 1.0 / coefficients.ratio;
}

double targetBoostDb (double levelDb, double slope, double thresholdDb, double kneeStartDb) noexcept
{
    // Every branch of the curve is evaluated and one is chosen, so that a run of levels goes
    // through the same vector instructions.
    constexpr auto kneeWidthDb = OVGainCurve::kneeWidthDb;
    const auto weight = std::max (0.0, std::min ((levelDb + 50.0) / 20.0, 1.0));
    const auto d = thresholdDb - levelDb;
    const auto inKnee = weight * (slope * d * (d / kneeWidthDb) * (d / kneeWidthDb));
    const auto belowKnee = weight * (d * slope);
    const auto boost = levelDb >= kneeStartDb ? inKnee : belowKnee;
    return levelDb >= thresholdDb ? 0.0 : boost;
}

VOLMIRA_RUN_STAGE_BODY void findTargetsBody (const double* envelope, int count, const OVEngineCoefficients& coefficients, const OVVectorMath& vectorMath, double* targetBoostDb) noexcept
{
    // The levels are worked out in place of the targets. An envelope at or under the floor takes
    // the logarithm of one instead, and the floor afterwards: the vector logarithm is slow on
    // zeros and denormals.
    auto* level = targetBoostDb;

    for (int i = 0; i < count; ++i)
        level[i] = envelope[i] > floorGain ? envelope[i] : 1.0;

    vectorMath.log10 (level, level, count);

    // In locals, which the targets written below cannot alias: the loop then vectorises whole.
    const auto slope = slopeOf (coefficients);
    const auto thresholdDb = coefficients.thresholdDb;
    const auto kneeStartDb = thresholdDb - OVGainCurve::kneeWidthDb;

    for (int i = 0; i < count; ++i)
    {
        const auto levelDb = envelope[i] > floorGain ? 20.0 * level[i] : levelFloorDb;
        targetBoostDb[i] = ::targetBoostDb (levelDb, slope, thresholdDb, kneeStartDb);
    }
}

VOLMIRA_RUN_STAGE (findTargets, findTargetsBody)
} // namespace

double OVGainCurve::levelDb (double envelope) noexcept
{
    return envelope > floorGain ? 20.0 * std::log10 (envelope) : levelFloorDb;
}

double OVGainCurve::boostBelowKneeDb (double levelDb, const OVEngineCoefficients& coefficients) noexcept
{
    return slopeOf (coefficients) * (coefficients.thresholdDb - levelDb);
}

void OVGainCurve::findTargetBoosts (const double* envelope, int count, const OVEngineCoefficients& coefficients, const OVVectorMath& vectorMath, double* targetBoostDb) noexcept
{
    findTargets (envelope, count, coefficients, vectorMath, targetBoostDb);
}
