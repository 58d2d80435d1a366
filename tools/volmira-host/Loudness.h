#pragma once

#include "AudioFiles.h"

#include <ebur128.h>

#include <memory>
#include <vector>

namespace host
{
/** What a loudness measurement found. */
struct LoudnessReading
{
    /** Gated integrated loudness (ITU-R BS.1770-4, EBU R128) in LUFS; minus infinity when no
        block passes the gates, as for silence. */
    double integratedLufs = 0.0;

    /** Loudness range (EBU Tech 3342) in LU, from the short-term loudness. */
    double loudnessRangeLu = 0.0;

    /** The largest absolute sample value in dBFS; minus infinity for silence. */
    double samplePeakDb = 0.0;

    /** The true peak (BS.1770-4's oversampled peak) in dBTP; minus infinity for silence. */
    double truePeakDb = 0.0;
};

/** Measures loudness as audio goes past, in blocks of any size, with libebur128. Channels 1 and
    2 count as left and right, a third as centre, then the surrounds as in BS.1770's 5.1 order,
    so a mono file counts as one loudspeaker (3 dB below the same signal on two). */
class LoudnessMeter
{
public:
    LoudnessMeter (int channels, double sampleRate);
    ~LoudnessMeter();

    /** Adds the buffer's first count samples of every channel. */
    void add (const juce::AudioBuffer<float>& buffer, int count);

    LoudnessReading read() const;

private:
    struct StateDeleter
    {
        void operator() (ebur128_state*) const;
    };

    std::unique_ptr<ebur128_state, StateDeleter> state;
    std::vector<float> interleaved;
    float peak = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (LoudnessMeter)
};
/** Reads the whole input from its start through a loudness meter, leaving it at its end;
    throws FileError if it cannot be read. */
LoudnessReading measureLoudness (AudioInput& input);

/** A gain or a level in decibels, minus infinity for silence. */
double decibelsOf (double gain);

/** A level in decibels with the given decimals, or "-inf" for silence. */
juce::String formatDecibels (double db, int decimals);
} // namespace host
