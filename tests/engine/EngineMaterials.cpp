/*
 * Builds deterministic stereo test sounds, with the rate, settings and length each is played at,
 * and the names that test cases carry. A sound is a function of channel and sample index that
 * keeps no running state, so a sample has the same value in whatever order it is asked for. The
 * table pairs these functions with their settings, and rendering calls one over the whole length
 * of its entry.
 */
#include "EngineMaterials.h"

#include <cmath>
#include <limits>

namespace engine_testing
{
namespace
{
    constexpr float largest = std::numeric_limits<float>::max();
    constexpr testing_support::ParameterValues defaults { 10.0f, 5.0f, 0.0f, 0.0f };
    constexpr testing_support::ParameterValues hottest { 10.0f, 10.0f, 0.0f, 0.0f };

    // Channel 1 sounds at 1.5 times the frequency, 330 Hz against 220 Hz, which keeps the channels
    // different. The phase comes from the index in double precision, so no error builds up along
    // the signal.
    float tone (double frequency, double rate, int channel, int i)
    {
        return (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (1.0 + 0.5 * channel) * i / rate);
    }

    // Tone bursts of 50 ms every 400 ms, over near silence.
    float bursts (int channel, int i)
    {
        // The counts are for 48 kHz: 2400 / 48000 is 50 ms and 19200 / 48000 is 400 ms. An entry
        // at another rate would change both times.
        const auto inBurst = i % 19200 < 2400;
        return (inBurst ? 0.7f : 0.0005f) * tone (1000.0, 48000.0, channel, i);
    }
} // namespace

std::string nameOf (InstructionSet set)
{
    switch (set)
    {
        case InstructionSet::sse2:
            return "sse2";
        case InstructionSet::avx2:
            return "avx2";
        case InstructionSet::avx512:
            return "avx512";
        default:
            return "unknown";
    }
}

float programme (int channel, int i)
{
    static const auto noise = []
    {
        // The fixed seed makes the noise the same in each run. The table is filled once, on the
        // first call, and its length must stay a power of two for the index mask below.
        juce::Random random (7);
        std::vector<float> values (1 << 16);
        for (auto& v : values)
            v = random.nextFloat() - 0.5f;
        return values;
    }();

    // Passages last 44100 samples whatever the entry's rate. The 288000 samples at 96 kHz
    // therefore span indices 0 to 6 and come back to the first two amplitudes.
    const auto second = i / 44100;
    const float amplitudes[] = { 0.01f, 0.5f, 0.05f, 0.002f, 0.2f };
    const auto amplitude = amplitudes[second % 5];
    // Channel 1 reads the noise 977 samples ahead of channel 0, and the mask wraps at 65536.
    return amplitude * (0.8f * tone (220.0, 44100.0, channel, i) + 0.4f * noise[(size_t) ((i + 977 * channel) & 0xffff)]);
}

const std::vector<Material>& materials()
{
    static const std::vector<Material> all {
        { "programme", 44100.0, defaults, 44100 * 5, programme },
        { "programme at sensitivity 10 with input and output gain", 48000.0, { 6.5f, 10.0f, -7.5f, 6.0f }, 48000 * 5, programme },
        { "programme at sensitivity 1, 96 kHz", 96000.0, { 5.0f, 1.0f, 0.0f, -12.0f }, 96000 * 3, programme },
        { "bursts", 48000.0, { 10.0f, 7.0f, 0.0f, 0.0f }, 48000 * 3, bursts },
        { "silence", 44100.0, defaults, 44100 * 3, [] (int, int)
          { return 0.0f; } },
        { "silence after programme", 44100.0, defaults, 44100 * 5, [] (int channel, int i)
          { return i < 44100 ? programme (channel, i) : 0.0f; } },
        { "positive burst, then programme", 44100.0, hottest, 44100 * 2, [] (int channel, int i)
          { return i < 4096 ? largest : programme (channel, i); } },
        { "negative burst, then programme", 44100.0, hottest, 44100 * 2, [] (int channel, int i)
          { return i < 4096 ? -largest : programme (channel, i); } },
        { "alternating extremes, then programme", 44100.0, hottest, 44100 * 2, [] (int channel, int i)
          { return i < 4096 ? (i % 2 == 0 ? largest : -largest) : programme (channel, i); } },
        { "channels opposed, then programme", 44100.0, hottest, 44100 * 2, [] (int channel, int i)
          { return i < 4096 ? (channel == 0 ? largest : -largest) : programme (channel, i); } },
        { "sparse spikes, then programme", 44100.0, hottest, 44100 * 2, [] (int channel, int i)
          { return i < 4096 ? (i % 97 == 0 ? -largest : 0.01f) : programme (channel, i); } },
        { "non-finite samples in programme", 44100.0, defaults, 44100 * 2, [] (int channel, int i)
          {
              // 5003 is odd, so successive hits alternate in parity and give both kinds of value:
              // channel 0 gets NaN at 0 and minus infinity at 5003. The offset of 17 keeps the
              // channels from being hit together.
              if (i % 5003 == 17 * channel)
                  return i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity();
              return programme (channel, i);
          } },
    };

    return all;
}

juce::AudioBuffer<float> render (const Material& material)
{
    return testing_support::makeSignal (2, material.length, material.sample);
}

std::string testNameOf (const juce::String& text)
{
    // Characters outside the list are dropped before spaces become underscores, so "programme at
    // sensitivity 1, 96 kHz" gives programme_at_sensitivity_1_96_kHz. Names must differ in more
    // than punctuation to stay distinct.
    return text.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_ ").replaceCharacter (' ', '_').toStdString();
}
} // namespace engine_testing
