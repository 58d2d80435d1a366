// The side chain on its own: the 150 Hz high-pass against its transfer function, the envelope's
// attack and release against their time constants, and the envelope in the chain against the
// scalar algorithm.

#include "EngineMaterials.h"
#include "EngineTestSupport.h"
#include "ReferenceEngine.h"
#include "engine/OVSideChainDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numeric>

using namespace testing_support;
using namespace engine_testing;

namespace
{
/** Feeds the detector a stereo signal a run at a time, as the delay hands it the scaled input
    (non-finite samples as silence), and collects the envelope after every sample. */
std::vector<double> follow (OVSideChainDetector& detector, const std::function<float (int channel, int i)>& input, int length, int runLength = OVStereoRun::capacity)
{
    std::vector<double> envelopes;
    OVStereoRun scaled;
    double envelope[OVStereoRun::capacity];

    for (int start = 0; start < length; start += runLength)
    {
        const auto count = std::min (runLength, length - start);

        for (int i = 0; i < count; ++i)
        {
            const auto left = input (0, start + i), right = input (1, start + i);
            scaled.left[i] = std::isfinite (left) ? left : 0.0f;
            scaled.right[i] = std::isfinite (right) ? right : 0.0f;
        }

        detector.run (scaled, count, envelope);
        envelopes.insert (envelopes.end(), envelope, envelope + count);
    }

    return envelopes;
}

OVSideChainDetector preparedDetector (double sampleRate, double startEnvelope = 0.0)
{
    OVSideChainDetector detector;
    detector.prepare (sampleRate);
    detector.reset (startEnvelope);
    return detector;
}

double decibels (double gain) { return 20.0 * std::log10 (gain); }
} // namespace

TEST (EngineSideChainDetector, CoefficientsFollowTheSampleRate)
{
    // Read back in their own units, the high-pass corner and the time constants do not move with
    // the rate.
    auto timeConstantMs = [] (double coefficient, double rate)
    { return -1000.0 / (rate * std::log (coefficient)); };
    auto cornerHz = [] (double coefficient, double rate)
    { return -rate * std::log (coefficient) / juce::MathConstants<double>::twoPi; };

    for (const auto rate : { rate44k, rate48k, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto detector = preparedDetector (rate);
        EXPECT_NEAR (cornerHz (detector.highPassCoeff, rate), 150.0, 1e-9);
        EXPECT_NEAR (timeConstantMs (detector.attack.coeff, rate), 40.0, 1e-9);
        EXPECT_NEAR (timeConstantMs (detector.release.coeff, rate), 350.0, 1e-9);
        EXPECT_EQ (detector.attack.complement, 1.0 - detector.attack.coeff);
        EXPECT_EQ (detector.release.complement, 1.0 - detector.release.coeff);
    }
}

TEST (EngineSideChainDetector, HighPassFollowsItsTransferFunction)
{
    // y[n] = a (y[n-1] + x[n] - x[n-1]) has H(w) = a (1 - e^-jw) / (1 - a e^-jw). On a steady
    // sine the envelope settles on the same share of the filtered amplitude at any frequency well
    // under the rate, so that its level relative to 1 kHz is |H| relative to 1 kHz: -3 dB at the
    // corner, falling 6 dB an octave below it.
    constexpr double rate = rate48k;
    const auto a = std::exp (-juce::MathConstants<double>::twoPi * 150.0 / rate);
    auto response = [a] (double hz)
    {
        const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * hz / rate);
        return std::abs (a * (1.0 - z) / (1.0 - a * z));
    };

    // The mean envelope over the last half second, a whole number of periods of each tone.
    auto settledLevel = [] (double hz)
    {
        auto detector = preparedDetector (rate);
        const auto length = (int) rate * 3;
        const auto envelopes = follow (
            detector, [hz] (int, int i)
            { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate); },
            length);
        const auto from = envelopes.end() - (int) rate / 2;
        return std::accumulate (from, envelopes.end(), 0.0) / (double) (envelopes.end() - from);
    };

    const auto reference = settledLevel (1000.0);

    for (const auto hz : { 30.0, 60.0, 150.0, 400.0 })
    {
        SCOPED_TRACE (std::to_string (hz) + " Hz");
        EXPECT_NEAR (decibels (settledLevel (hz) / reference), decibels (response (hz) / response (1000.0)), 0.02);
    }
}

TEST (EngineSideChainDetector, EnvelopeRisesAndFallsWithItsTimeConstants)
{
    // An alternating +-A comes out of the high-pass at the constant 2aA / (1 + a). From silence the
    // envelope reaches 1 - 1/e of it after the attack time, and once the tone stops it falls to 1/e
    // of where it stood after the release time (the single-precision envelope rounds every step).
    constexpr double rate = rate44k;
    const auto a = highPassCoefficient (rate);
    constexpr float amplitude = 0.25f;
    const auto filtered = 2.0 * a * amplitude / (1.0 + a);
    const auto attackSamples = (int) std::lround (OVSideChainDetector::attackSeconds * rate);
    const auto releaseSamples = (int) std::lround (OVSideChainDetector::releaseSeconds * rate);

    auto detector = preparedDetector (rate);
    const auto rising = follow (
        detector, [] (int, int i)
        { return i % 2 == 0 ? amplitude : -amplitude; },
        attackSamples);
    EXPECT_NEAR (rising.back() / filtered, 1.0 - std::exp (-1.0), 1e-3);

    const auto settled = follow (
        detector, [] (int, int i)
        { return i % 2 == 0 ? amplitude : -amplitude; },
        (int) rate * 2);
    ASSERT_NEAR (settled.back() / filtered, 1.0, 1e-4);

    const auto falling = follow (
        detector, [] (int, int)
        { return 0.0f; },
        releaseSamples);
    EXPECT_NEAR (falling.back() / settled.back(), std::exp (-1.0), 2e-3);
}

TEST (EngineSideChainDetector, TheLouderChannelLeads)
{
    // Stereo-linked: the envelope follows the louder channel, whichever it is.
    auto both = preparedDetector (rate44k);
    auto leftOnly = preparedDetector (rate44k);
    auto rightLouder = preparedDetector (rate44k);
    const auto tone = [] (int, int i)
    { return 0.3f * (float) std::sin (i * 0.07); };

    const auto expected = follow (both, tone, 20000);
    EXPECT_EQ (follow (
                   leftOnly, [&] (int channel, int i)
                   { return channel == 0 ? tone (0, i) : 0.0f; },
                   20000),
               expected);
    EXPECT_EQ (follow (
                   rightLouder, [&] (int channel, int i)
                   { return channel == 1 ? tone (1, i) : 0.1f * tone (0, i); },
                   20000),
               expected);
}

TEST (EngineProcessing, BassIsBoostedMoreThanTrebleOfTheSamePeak)
{
    auto settledBoost = [] (double frequency)
    {
        auto processor = makePrepared();
        auto audio = makeSignal (2, (int) rate44k * 3, [=] (int, int i)
                                 { return 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate44k); });
        processInBlocks (*processor, audio, 512);
        return processor->boostDb.load();
    };

    EXPECT_GT (settledBoost (60.0), settledBoost (3000.0) + 3.0f);
}

TEST (EngineBlocks, DetectorRecoversFromSamplesNearTheLargestFloat)
{
    auto processor = makePrepared();
    auto blowUp = makeSignal (2, 64, [] (int, int i)
                              { return (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max(); });
    processInBlocks (*processor, blowUp, 64);

    auto quiet = makeSignal (2, (int) rate44k * 3, [] (int, int i)
                             { return 0.05f * (float) std::sin (i * 0.05); });
    processInBlocks (*processor, quiet, 512);

    for (int i = 1000; i < quiet.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (quiet.getSample (0, i))) << i;

    // Compressing again: a quiet tone is raised as usual.
    EXPECT_GT (processor->boostDb.load(), 3.0f);

    // The detector on its own: an overflow in one sample, a finite envelope from the next.
    auto detector = preparedDetector (rate44k, 0.1);
    const auto overflowing = follow (
        detector, [] (int, int i)
        { return (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max(); },
        2);
    EXPECT_FALSE (std::isfinite (overflowing[1]));
    EXPECT_EQ (detector.envelope, 0.0);

    const auto recovering = follow (
        detector, [] (int, int i)
        { return i % 2 == 0 ? 0.05f : -0.05f; },
        2);
    EXPECT_GT (recovering[1], 0.0);
    EXPECT_TRUE (std::isfinite (detector.envelope));
}

TEST (EngineSilence, TheDetectorComesToRestAtExactlyZeroAfterMusic)
{
    // Flushing denormals, as the engine does around every block, lets the envelope's decay reach
    // zero instead of stopping on the smallest denormal, where every sample would take the
    // processor's slow path.
    constexpr double rate = 48000.0;
    const juce::ScopedNoDenormals noDenormals;
    auto detector = preparedDetector (rate, 0.01);
    follow (detector, programme, (int) rate);
    ASSERT_GT (detector.envelope, 1e-3);

    follow (
        detector, [] (int, int)
        { return 0.0f; },
        40 * (int) rate);
    EXPECT_EQ (detector.envelope, 0.0);
}

//==============================================================================
namespace
{
class EngineStageDetector : public ::testing::TestWithParam<const Material*>
{
};

TEST_P (EngineStageDetector, EnvelopeIsExactlyTheScalarAlgorithms)
{
    // The envelope's recurrence takes no logarithm, so it is exactly the reference's, sample for
    // sample, in any length of run. The reference scales the input by the input gain first.
    const auto& material = *GetParam();
    const juce::ScopedNoDenormals noDenormals;
    const auto audio = render (material);

    ReferenceEngine reference (material.sampleRate, material.values);
    std::vector<double> expected;

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        juce::AudioBuffer<float> sample (2, 1);
        sample.copyFrom (0, 0, audio, 0, i, 1);
        sample.copyFrom (1, 0, audio, 1, i, 1);
        reference.process (sample);
        expected.push_back (reference.envelopeNow());
    }

    // As the engine starts: 12 dB under the default threshold.
    const auto inputGain = (float) std::pow (10.0, (double) material.values[2] * 0.05);
    const auto startEnvelope = std::pow (10.0, (OVEngineCoefficients::forSensitivity (5.0).thresholdDb - 12.0) * 0.05);
    const auto scaledInput = [&] (int channel, int i)
    {
        const auto x = audio.getSample (channel, i);
        return std::isfinite (x) ? x * inputGain : 0.0f;
    };

    for (const auto runLength : { 1, 37, OVSampleRun::capacity })
    {
        SCOPED_TRACE ("runs of " + std::to_string (runLength));
        auto detector = preparedDetector (material.sampleRate, startEnvelope);
        const auto envelopes = follow (detector, scaledInput, audio.getNumSamples(), runLength);

        // The gain curve sees an envelope that overflowed; the detector itself starts again
        // from silence, where the reference's state stands after that sample.
        ASSERT_EQ (envelopes.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ (std::isfinite (envelopes[i]) ? envelopes[i] : 0.0, expected[i]) << "sample " << i;

        EXPECT_EQ (detector.envelope, expected.back());
        EXPECT_EQ (detector.envelope, (double) (float) detector.envelope);
    }
}

std::string materialName (const ::testing::TestParamInfo<const Material*>& info)
{
    return testNameOf (info.param->name);
}

INSTANTIATE_TEST_SUITE_P (Engine, EngineStageDetector, ::testing::ValuesIn ([]
                                                                            {
    std::vector<const Material*> all;
    for (const auto& material : materials())
        all.push_back (&material);
    return all; }()),
                          materialName);
} // namespace
