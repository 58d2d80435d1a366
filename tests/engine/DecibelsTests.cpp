// Decibels to gain, one helper for each precision: each gives the bits of the expression that the
// engine has always used for it.

#include "engine/OVDecibels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST (EngineDecibels, EachPrecisionKeepsItsRounding)
{
    const OVVectorMath vectorMath;
    std::vector<double> decibels;

    // Every input gain, output volume, make-up and start value the parameters can give, and boosts.
    for (auto db = -36.0; db <= 120.0; db += 0.1)
        decibels.push_back (db);

    std::vector<double> gains (decibels.size());
    ov::decibelsToGains (decibels.data(), gains.data(), (int) decibels.size(), vectorMath);

    for (size_t i = 0; i < decibels.size(); ++i)
    {
        const auto db = decibels[i];
        SCOPED_TRACE (db);

        // JUCE's own conversion, above its -100 dB floor, is the double helper bit for bit.
        EXPECT_EQ (ov::decibelsToGain (db), juce::Decibels::decibelsToGain (db));
        EXPECT_EQ (ov::decibelsToGainSingle ((float) db), std::pow (10.0f, (float) db / 20.0f));
        EXPECT_NEAR (gains[i], ov::decibelsToGain (db), 9e-16 * gains[i]);
        EXPECT_NEAR (ov::decibelsToGain (db), std::pow (10.0, db / 20.0), 1e-14 * gains[i]);
    }
}
