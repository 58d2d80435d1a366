#pragma once

#include "SpeechActivity.h"

#include <cstdint>
#include <vector>

namespace levelling
{
/** A gain that moves slowly along a take, one value a hop (10 ms), each at the hop's centre and
    in a straight line between them. */
class GainCurve
{
public:
    GainCurve() = default;
    GainCurve (int framesEachHop, std::vector<float> decibels);

    bool isEmpty() const noexcept { return gains.empty(); }

    /** Multiplies count frames of each channel, the first being the take's frame start, by the
        gain. An empty curve leaves them as they are. */
    void apply (float* const* channelData, int channels, std::int64_t start, int count) const noexcept;

    /** The gain at a frame, as apply() multiplies it; 1 for an empty curve. */
    float gainAt (std::int64_t frame) const noexcept;

    /** The lowest and the highest gain, in dB; 0 for an empty curve. */
    double lowestDb() const noexcept { return lowest; }
    double highestDb() const noexcept { return highest; }

    int hopFrames() const noexcept { return framesPerHop; }

    /** Each hop's gain in dB. */
    const std::vector<float>& decibels() const noexcept { return gainsDb; }

private:
    int framesPerHop = 1;
    std::vector<float> gainsDb, gains;
    double lowest = 0.0, highest = 0.0;
};

/** The speech rider's gain before the plug-in, planned from the whole take: each stretch of
    speech is brought towards the loudness of the take's speech as a whole, slowly (its own
    speech over the 3 s around each hop, as short-term loudness is taken), and each pause is kept
    at the lower of the gains either side, so that the room between a quiet speaker and a loud
    one is not raised for the quiet one. The gain changes in the pauses: it rises just before a
    stretch that needs more and falls just after one that needed more; a pause longer than a
    second settles slowly towards the lowest gain of the speech around it. A pause that holds a
    sound of its own (music, laughter) is raised neither beyond the take's staging nor beyond
    the lowest gain around it. Without speech in the take the curve is empty. */
GainCurve planSpeechRide (const SpeechFrames& frames, const SpeechMap& speech);

/** The integrated loudness a take would have once the curve had been applied, in LUFS: BS.1770's
    gating (400 ms blocks every 100 ms, -70 LUFS and -10 LU) on the hops, each hop's energy times
    its gain squared; minus infinity where no block passes the gates. */
double riddenLoudness (const SpeechFrames& frames, const GainCurve& curve);

/** Each hop's energy of audio going past in order, summed over the channels. */
class HopEnergies
{
public:
    explicit HopEnergies (int hopFrames);

    /** Adds the next count frames of each channel. */
    void add (const float* const* channelData, int channels, int count);

    const std::vector<float>& energies() const noexcept { return energy; }

private:
    const int hopFrames;
    double sum = 0.0;
    int framesInHop = 0;
    std::vector<float> energy;
};

/** The rider's hold on the room after the plug-in. An upward compressor raises the room in a
    pause more than the speech around it, the quieter it is; this takes out of each pause what
    the ride and the plug-in raised it by beyond the speech either side (the lower of the two,
    as the ride does), hop by hop, so the room stays where the speech left it. before holds the
    input's energies, after the plug-in's output's; the curve is at most 0 dB, and 0 on speech. */
GainCurve planRoomHold (const SpeechMap& speech, int hopFrames, const std::vector<float>& before, const std::vector<float>& after);
} // namespace levelling
