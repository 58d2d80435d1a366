// The speech rider on synthetic takes: voiced "speech" (a harmonic series at a speaking pitch,
// cut into syllables) over noise, in turns at levels of our choosing, so that where the speech is
// and how loud each turn is are known exactly.

#include "GatedLoudness.h"
#include "SpeechRider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace levelling;

constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;
constexpr int hopFrames = 480;

struct Turn
{
    double start, end; // seconds
    double levelDb; // the voice's RMS level in dBFS
};

using Mono = std::vector<float>;

/** A voice from start to end: harmonics of a gliding pitch near f0, in 180 ms syllables with 70 ms
    between them, at the RMS level given (over its syllables). */
void addVoice (Mono& take, const Turn& turn, double f0)
{
    const auto first = (size_t) (turn.start * rate), last = std::min (take.size(), (size_t) (turn.end * rate));
    const auto amplitude = std::pow (10.0, turn.levelDb / 20.0) * 1.2;
    double phase = 0.0;

    for (auto i = first; i < last; ++i)
    {
        const auto t = (double) (i - first) / rate;
        const auto inSyllable = std::fmod (t, 0.25);
        const auto envelope = inSyllable < 0.18 ? std::sin (pi * inSyllable / 0.18) : 0.0;
        phase += 2.0 * pi * f0 * (1.0 + 0.05 * std::sin (2.0 * pi * 0.7 * t)) / rate;
        double value = 0.0;

        for (int k = 1; k * f0 < 3000.0; ++k)
            value += std::sin (k * phase) / k;

        take[i] += (float) (amplitude * envelope * value * 0.6);
    }
}

/** Pink-ish noise (white through one pole) at an RMS level, seeded. */
void addNoise (Mono& take, double levelDb, unsigned seed = 7)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> white (0.0, 1.0);
    const auto amplitude = std::pow (10.0, levelDb / 20.0) * 3.3;
    double state = 0.0;

    for (auto& sample : take)
    {
        state = 0.9 * state + 0.1 * white (random);
        sample += (float) (amplitude * state);
    }
}

/** Held notes of a plucked string from start to end, 0.6 s each, at a peak amplitude. */
void addMelody (Mono& take, double start, double end, double amplitude)
{
    for (auto i = (size_t) (start * rate); i < std::min (take.size(), (size_t) (end * rate)); ++i)
    {
        const auto t = (double) i / rate;
        const auto note = std::fmod (t, 0.6);
        const auto f0 = 220.0 * std::pow (2.0, std::floor (std::fmod (t / 0.6, 5.0)) / 12.0);
        take[i] += (float) (amplitude * std::exp (-2.0 * note) * (std::sin (2.0 * pi * f0 * t) + 0.5 * std::sin (4.0 * pi * f0 * t)));
    }
}

Mono silence (double seconds)
{
    return Mono ((size_t) (seconds * rate), 0.0f);
}

SpeechFrames analyse (const Mono& take, int block = 4096)
{
    SpeechAnalyser analyser (1, rate);

    for (size_t start = 0; start < take.size(); start += (size_t) block)
    {
        const float* channel[] = { take.data() + start };
        analyser.add (channel, (int) std::min ((size_t) block, take.size() - start));
    }

    return analyser.frames();
}

double hopTime (size_t hop)
{
    return (double) hop * hopFrames / rate;
}

/** The mean of the curve's dB over the hops of [start, end) seconds. */
double meanGainDb (const GainCurve& curve, double start, double end)
{
    double sum = 0.0;
    int count = 0;

    for (auto hop = (size_t) (start * 100.0); hop < (size_t) (end * 100.0) && hop < curve.decibels().size(); ++hop, ++count)
        sum += curve.decibels()[hop];

    return sum / count;
}

/** Turns of two speakers, 20 dB apart, A first, with 0.8 s between turns. */
const std::vector<Turn> interviewTurns {
    { 0.5, 3.5, -20.0 },
    { 4.3, 8.3, -40.0 },
    { 9.1, 11.6, -20.0 },
    { 12.4, 16.4, -40.0 },
    { 17.2, 19.7, -20.0 },
};

Mono interview()
{
    auto take = silence (20.5);

    for (size_t t = 0; t < interviewTurns.size(); ++t)
        addVoice (take, interviewTurns[t], t % 2 == 0 ? 110.0 : 210.0);

    addNoise (take, -75.0);
    return take;
}
} // namespace

TEST (LevellingSpeechGate, FindsTheTurnsOfAVoiceAndNothingInNoiseTonesOrClicks)
{
    const auto turns = interviewTurns;
    const auto speech = findSpeech (analyse (interview()));
    ASSERT_EQ (speech.stretches.size(), turns.size());

    for (size_t t = 0; t < turns.size(); ++t)
    {
        SCOPED_TRACE ("turn " + std::to_string (t));
        EXPECT_NEAR (hopTime (speech.stretches[t].begin), turns[t].start, 0.06);
        // The last syllable ends 70 ms before the turn does.
        EXPECT_NEAR (hopTime (speech.stretches[t].end), turns[t].end - 0.07, 0.08);
    }

    struct Case
    {
        const char* what;
        Mono take;
    };

    std::vector<Case> cases;
    cases.push_back ({ "digital silence", silence (6.0) });
    cases.push_back ({ "room noise", silence (6.0) });
    addNoise (cases.back().take, -50.0);

    // Noise bursts in the rhythm of speech and at its level, but with no pitch: breath, hiss.
    cases.push_back ({ "unvoiced bursts", silence (6.0) });
    {
        auto noise = silence (6.0);
        addNoise (noise, -20.0, 11);

        for (size_t i = 0; i < noise.size(); ++i)
            cases.back().take[i] = std::fmod ((double) i / rate, 0.25) < 0.18 ? noise[i] : 0.0f;

        addNoise (cases.back().take, -70.0);
    }

    // A steady tone over noise: it is its own floor.
    cases.push_back ({ "steady 1 kHz tone", silence (12.0) });
    for (size_t i = 0; i < cases.back().take.size(); ++i)
        cases.back().take[i] = (float) (0.1 * std::sin (2.0 * pi * 1000.0 * (double) i / rate));
    addNoise (cases.back().take, -60.0);

    // A melody of held notes, a loud phrase and a quiet one with a rest between: voiced and far
    // above the floor, but not in syllables.
    cases.push_back ({ "a melody of held notes", silence (12.0) });
    addMelody (cases.back().take, 0.0, 5.5, 0.2);
    addMelody (cases.back().take, 6.5, 12.0, 0.05);
    addNoise (cases.back().take, -70.0);

    // Clicks every half second, far above the floor, each a single hop long.
    cases.push_back ({ "clicks", silence (6.0) });
    for (size_t i = 0; i < cases.back().take.size(); i += 24000)
        cases.back().take[i] = 0.9f;
    addNoise (cases.back().take, -70.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_TRUE (findSpeech (analyse (c.take)).stretches.empty());
        EXPECT_TRUE (planSpeechRide (analyse (c.take), findSpeech (analyse (c.take))).isEmpty());
    }
}

TEST (LevellingSpeechRide, BringsTwoSpeakersTogetherAndKeepsTheRoomBetweenThemAtTheLouderOnesGain)
{
    const auto frames = analyse (interview());
    const auto speech = findSpeech (frames);
    const auto ride = planSpeechRide (frames, speech);
    ASSERT_FALSE (ride.isEmpty());

    const auto& turns = interviewTurns;
    const auto gainA = meanGainDb (ride, turns[0].start + 0.2, turns[0].end - 0.2);
    const auto gainB = meanGainDb (ride, turns[1].start + 0.2, turns[1].end - 0.2);
    EXPECT_NEAR (gainB - gainA, 20.0, 1.0) << "A " << gainA << " dB, B " << gainB << " dB";

    for (size_t t = 0; t + 1 < turns.size(); ++t)
    {
        SCOPED_TRACE ("pause after turn " + std::to_string (t));
        const auto louder = t % 2 == 0 ? meanGainDb (ride, turns[t].start + 0.2, turns[t].end - 0.2) : meanGainDb (ride, turns[t + 1].start + 0.2, turns[t + 1].end - 0.2);

        // The room is at the louder speaker's gain from a tenth of a second after a turn until the
        // rise of a quarter of a second before the quieter speaker's next.
        for (auto hop = (size_t) ((turns[t].end + 0.1) * 100.0); hop < (size_t) ((turns[t + 1].start - 0.25) * 100.0); ++hop)
            EXPECT_LE (ride.decibels()[hop], louder + 1.0) << "at " << hopTime (hop) << " s";
    }

    // Within a turn the gain moves no faster than a slow fade: 1 dB in 100 ms.
    for (const auto& turn : turns)
        for (auto hop = (size_t) ((turn.start + 0.1) * 100.0); hop + 10 < (size_t) ((turn.end - 0.1) * 100.0); ++hop)
            ASSERT_LE (std::abs (ride.decibels()[hop + 10] - ride.decibels()[hop]), 1.0f) << "at " << hopTime (hop) << " s";
}

// A jingle between two turns of the quiet speaker is not speech, and is not raised with them.
TEST (LevellingSpeechRide, RaisesNoSoundThatIsNotSpeech)
{
    auto take = silence (20.0);
    addVoice (take, { 0.5, 4.5, -20.0 }, 110.0);
    addVoice (take, { 5.3, 9.3, -40.0 }, 210.0);
    addMelody (take, 9.8, 13.4, 0.1);
    addVoice (take, { 14.0, 19.5, -40.0 }, 210.0);
    addNoise (take, -75.0);

    const auto frames = analyse (take);
    const auto speech = findSpeech (frames);
    const auto ride = planSpeechRide (frames, speech);
    ASSERT_EQ (speech.sounds.size(), 1u);
    const auto gainA = meanGainDb (ride, 0.7, 4.3), gainB = meanGainDb (ride, 5.5, 9.1);
    ASSERT_GT (gainB - gainA, 15.0);

    for (auto hop = (size_t) (10.2 * 100.0); hop < (size_t) (13.2 * 100.0); ++hop)
        ASSERT_LE (ride.decibels()[hop], std::min (gainA, 0.0) + 1.0) << "at " << hopTime (hop) << " s";
}

TEST (LevellingSpeechRide, LeavesOneSteadySpeakerAlmostAlone)
{
    auto take = silence (20.0);
    addVoice (take, { 0.5, 19.5, -24.0 }, 130.0);
    addNoise (take, -70.0);
    const auto frames = analyse (take);
    const auto ride = planSpeechRide (frames, findSpeech (frames));
    ASSERT_FALSE (ride.isEmpty());
    EXPECT_LT (ride.highestDb() - ride.lowestDb(), 1.0);
}

TEST (LevellingSpeechRide, RiddenLoudnessIsWhatTheMeterReadsOfTheRiddenTake)
{
    auto take = interview();
    const auto frames = analyse (take);
    const auto ride = planSpeechRide (frames, findSpeech (frames));
    float* channel[] = { take.data() };
    ride.apply (channel, 1, 0, (int) take.size());

    GatedLoudness meter (1, rate);
    meter.addInterleaved (take.data(), take.size());
    EXPECT_NEAR (riddenLoudness (frames, ride), meter.integratedLufs(), 0.2);
}

TEST (LevellingSpeechRide, TheSameInAnyBlocksAndFromHostileSamples)
{
    const auto take = interview();
    const auto whole = analyse (take, (int) take.size());
    const auto ride = planSpeechRide (whole, findSpeech (whole));

    for (const auto block : { 1, 777, 4800 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (block));
        const auto frames = analyse (take, block);
        EXPECT_EQ (frames.energy, whole.energy);
        EXPECT_EQ (frames.voicing, whole.voicing);

        // Applied a block at a time, as the leveller applies it chunk by chunk.
        auto inBlocks = take, atOnce = take;
        float* all[] = { atOnce.data() };
        ride.apply (all, 1, 0, (int) atOnce.size());

        for (size_t start = 0; start < inBlocks.size(); start += (size_t) block)
        {
            float* channel[] = { inBlocks.data() + start };
            ride.apply (channel, 1, (std::int64_t) start, (int) std::min ((size_t) block, inBlocks.size() - start));
        }

        EXPECT_EQ (inBlocks, atOnce);
    }

    // The gain between two hops' centres lies between their values: no step anywhere.
    for (size_t hop = 0; hop + 1 < ride.decibels().size(); ++hop)
    {
        const auto middle = ride.gainAt ((std::int64_t) (hop * hopFrames + hopFrames));
        const auto low = std::pow (10.0f, std::min (ride.decibels()[hop], ride.decibels()[hop + 1]) / 20.0f);
        const auto high = std::pow (10.0f, std::max (ride.decibels()[hop], ride.decibels()[hop + 1]) / 20.0f);
        ASSERT_GE (middle, low * 0.9999f);
        ASSERT_LE (middle, high * 1.0001f);
    }

    // Non-finite and enormous samples plan a finite ride.
    auto hostile = take;

    for (size_t i = 0; i < hostile.size(); i += 5000)
        hostile[i] = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : (i % 3 == 1 ? std::numeric_limits<float>::infinity() : 3.0e38f);

    const auto frames = analyse (hostile);
    const auto hostileRide = planSpeechRide (frames, findSpeech (frames));

    for (const auto db : hostileRide.decibels())
        ASSERT_TRUE (std::isfinite (db));

    EXPECT_TRUE (std::isfinite (riddenLoudness (frames, hostileRide)));
}

TEST (LevellingRoomHold, TakesOutWhatThePauseWasRaisedBeyondTheSpeech)
{
    // Two stretches; the "plug-in" raised their speech by 3 dB and the room between by 13 dB.
    SpeechMap speech;
    const size_t hops = 600;
    speech.active.assign (hops, false);
    speech.voiced.assign (hops, false);
    speech.stretches = { { 50, 250 }, { 350, 550 } };
    std::vector<float> before (hops, 1.0e-6f), after (hops);

    for (const auto& stretch : speech.stretches)
    {
        for (auto i = stretch.begin; i < stretch.end; ++i)
        {
            speech.active[i] = speech.voiced[i] = true;
            before[i] = 0.01f;
        }
    }

    for (size_t i = 0; i < hops; ++i)
        after[i] = before[i] * (speech.active[i] ? 2.0f : 20.0f);

    const auto hold = planRoomHold (speech, hopFrames, before, after);
    ASSERT_FALSE (hold.isEmpty());
    EXPECT_NEAR (hold.decibels()[300], -10.0, 0.1);
    EXPECT_NEAR (hold.decibels()[150], 0.0, 1.0e-6);
    EXPECT_NEAR (hold.lowestDb(), -10.0, 0.1);
    EXPECT_LE (hold.highestDb(), 0.0);

    // A room the plug-in raised no more than the speech is left alone.
    for (size_t i = 0; i < hops; ++i)
        after[i] = before[i] * 2.0f;

    EXPECT_TRUE (planRoomHold (speech, hopFrames, before, after).isEmpty());
}
