#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

/** Takes the levelling view's tests make: WAV files written with libsndfile. */
namespace levelling_testing
{
/** Writes a WAV file of 16-bit samples (or 32-bit float), made by fill (channel, index). */
void writeWav (const juce::File& file, int channels, double rate, juce::int64 length, const std::function<float (int, juce::int64)>& fill, bool floatSamples = false);

/** Speech-like material: bursts of a voiced tone at a syllable's rate, at the given level, over
    a quiet room floor; the same on every channel. */
float speechLike (juce::int64 index, double rate, float level);

/** A folder under the system's temporary folder that no other test program running at the same
    time can be given too (a name of its own, not merely one that was free when asked), not yet
    made. */
juce::File uniqueScratchFolder (const juce::String& prefix);

/** Serves the message thread until the condition holds or the time is up; returns whether it
    held. For the programs that drive the levelling view outside the tests' own helpers. */
bool serveMessagesUntil (const std::function<bool()>& condition, double timeoutSeconds);

/** The file's bytes. */
juce::MemoryBlock bytesOf (const juce::File& file);
} // namespace levelling_testing
