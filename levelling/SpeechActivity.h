#pragma once

#include "GatedLoudness.h"

#include <cstddef>
#include <vector>

namespace levelling
{
/** What the speech rider knows of a take: its loudness and its voicing, 10 ms at a time. */
struct SpeechFrames
{
    /** Samples per hop: a hundredth of a second at the take's rate. */
    int hopFrames = 0;

    /** Each hop's K-weighted energy, summed over the channels with BS.1770's weights; its
        loudness is 10 log10 (energy) - 0.691 LUFS. */
    std::vector<float> energy;

    /** How periodic the hop sounds at a speaking pitch (70 to 400 Hz), 0 to 1: the highest
        normalised autocorrelation of the last 40 ms, low-passed and taken at about 4 kHz. Voiced
        speech reads 0.7 and more, room noise, breath and hiss below 0.4. */
    std::vector<float> voicing;

    double hopSeconds (double sampleRate) const { return hopFrames / sampleRate; }
};

/** Measures SpeechFrames as a take goes past, in blocks of any size. Plain C++ like the meters,
    so every build makes it; one thread feeds it. */
class SpeechAnalyser
{
public:
    /** Takes what GatedLoudness takes; throws std::invalid_argument otherwise. */
    SpeechAnalyser (int channels, double sampleRate);

    /** Adds the first frames of each of the channels. */
    void add (const float* const* channelData, int frames);

    /** The hops so far; a last, partial hop is left out. */
    const SpeechFrames& frames() const noexcept { return measured; }

private:
    /** The K-weighting filter's last four states, oldest last. */
    struct FilterState
    {
        double v1 = 0.0, v2 = 0.0, v3 = 0.0, v4 = 0.0;
    };

    void filterRun (const float* const* channelData, int offset, int count);
    void endHop();
    float measureVoicing();

    const int channels;
    const GatedLoudness::KWeighting filter;
    std::vector<double> weights;
    std::vector<FilterState> states;
    std::vector<double> squares, mono; // each frame's weighted energy and mean, for a run of frames
    double monoScale = 1.0;
    double hopEnergy = 0.0;
    int framesInHop = 0;

    // The voicing path: the counted channels' mean, averaged over `decimation` samples at a
    // time (about 4 kHz), high-passed above hum and low-passed at 1 kHz, kept in a ring of the
    // last window and the longest lag.
    int decimation = 1;
    int framesInSample = 0;
    double sampleSum = 0.0;
    double highPassCoefficient = 0.0, highPassInput = 0.0, highPassOutput = 0.0;
    double lowPassCoefficient = 0.0, lowPass[2] {};
    std::vector<float> ring;
    size_t ringWritten = 0;
    int windowSamples = 0, shortestLag = 0, longestLag = 0;
    std::vector<float> window;

    SpeechFrames measured;
};

/** A stretch of speech, as hops [begin, end): words closer than a short pause apart run into
    one stretch. */
struct SpeechStretch
{
    size_t begin = 0, end = 0;
};

/** Where a take holds speech. */
struct SpeechMap
{
    /** The hops louder than the noise floor near them by enough to be a word's. */
    std::vector<bool> active;

    /** The active hops that are voiced: the speech's loudness is taken from these, so that a
        clap, a knock or a cough within a stretch does not count as its voice. */
    std::vector<bool> voiced;

    /** The stretches of active hops that are speech: long enough, and voiced enough. */
    std::vector<SpeechStretch> stretches;

    /** The runs of active hops as long as a stretch that are not speech: a sound of their own,
        music, laughter or applause, which the rider never raises. */
    std::vector<SpeechStretch> sounds;
};

/** The speech gate: a hop is active when it stands well above the noise floor of the
    seconds around it, and a run of active hops is speech when it lasts longer than a click and
    enough of it is voiced. Steady sounds (hum, a tone, a music bed) raise the floor with them. */
SpeechMap findSpeech (const SpeechFrames& frames);

/** The loudness in LUFS of a K-weighted energy; minus infinity for none. */
double loudnessOfEnergy (double energy) noexcept;

/** Each value averaged with those up to either places either side of it (fewer at the ends). */
std::vector<double> movingAverage (const std::vector<float>& values, size_t either);
} // namespace levelling
