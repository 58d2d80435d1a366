// The preview player driven as a device drives it: the callback called in blocks, on this thread,
// after audioDeviceAboutToStart with a fake device at the rate under test.

#include "AllocationCounter.h"
#include "GuiTestHelpers.h"
#include "LevellingTestFiles.h"
#include "TestHelpers.h"
#include "standalone/FakeAudioDevices.h"
#include "standalone/levelling/OVPreviewPlayer.h"

#include <cmath>
#include <vector>

namespace
{
constexpr int blockSize = 512;

/** A different sample at every frame and channel, exactly representable in a float file. */
float distinct (int channel, juce::int64 index)
{
    return (float) ((index * 7 + channel * 3001) % 20011) / 20011.0f - 0.5f;
}

class AppLevellingPlayer : public ::testing::Test
{
protected:
    /** Starts the fake device at the rate, as the device manager would before calling back. */
    void startDevice (double rate)
    {
        device.open ({}, 3, rate, blockSize);
        player.audioDeviceAboutToStart (&device);
    }

    /** Calls the callback until the preview ends and gives what it played, two channels; the
        blocks for which the reading was behind, and the callback left the position where it
        was, are left out, their silence checked. Allocations in the callback are counted. */
    std::vector<std::vector<float>> playToTheEnd()
    {
        std::vector<std::vector<float>> played (2);
        std::vector<float> left (blockSize), right (blockSize);
        float* outputs[] { left.data(), right.data() };
        const auto rate = device.getCurrentSampleRate();

        const auto ended = testing_support::pumpMessagesUntil ([&]
                                                               {
            const auto before = player.getPositionSeconds();

            {
                const testing_support::AllocationCounter counter;
                player.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, blockSize, {});
                allocations += counter.count();
            }

            const auto frames = (int) std::lround ((player.getPositionSeconds() - before) * rate);

            for (int i = 0; i < blockSize; ++i)
            {
                if (i < frames)
                {
                    played[0].push_back (left[(size_t) i]);
                    played[1].push_back (right[(size_t) i]);
                }
                else if (left[(size_t) i] != 0.0f || right[(size_t) i] != 0.0f)
                {
                    ++soundsWhileBehind;
                }
            }

            return ! player.isPlaying(); });

        EXPECT_TRUE (ended) << "the preview did not end";
        return played;
    }

    guitest::TempFolder temp;
    juce::AudioDeviceManager deviceManager;
    OVPreviewPlayer player { deviceManager };
    standalone::FakeAudioDevice device { "Fake", "ALSA" };
    int allocations = 0, soundsWhileBehind = 0, stateChanges = 0;
};

struct PlayCase
{
    int channels;
    double fromSeconds;
    juce::int64 firstFrame; // fromSeconds at 48 kHz
};

TEST_F (AppLevellingPlayer, PlaysTheFilesSamplesFromTheTimeAskedForToItsEnd)
{
    constexpr double rate = 48000.0;
    constexpr juce::int64 length = 2 * 48000 + 123;
    startDevice (rate);
    player.onStateChanged = [this]
    { ++stateChanges; };

    for (const auto& row : { PlayCase { 1, 0.0, 0 }, PlayCase { 2, 1.25, 60000 }, PlayCase { 4, 0.5, 24000 } })
    {
        SCOPED_TRACE (juce::String (row.channels) + " channels from " + juce::String (row.fromSeconds) + " s");
        const auto file = temp.folder.getChildFile (juce::String (row.channels) + ".wav");
        levelling_testing::writeWav (file, row.channels, rate, length, distinct, true);
        stateChanges = 0;

        player.play (file, row.fromSeconds);
        EXPECT_TRUE (player.isPlaying());
        EXPECT_EQ (player.getFile(), file);
        const auto played = playToTheEnd();

        // A mono file plays from both sides, a wider one its first two channels.
        ASSERT_EQ ((juce::int64) played[0].size(), length - row.firstFrame);

        for (int side = 0; side < 2; ++side)
            for (juce::int64 i = 0; i < length - row.firstFrame; ++i)
                ASSERT_EQ (played[(size_t) side][(size_t) i], distinct (row.channels == 1 ? 0 : side, row.firstFrame + i)) << "side " << side << ", frame " << i;

        EXPECT_EQ (stateChanges, 2); // started, ended
        EXPECT_NEAR (player.getPositionSeconds(), (double) length / rate, 1.0e-9);
        EXPECT_TRUE (player.getError().isEmpty());
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (soundsWhileBehind, 0);
}

TEST_F (AppLevellingPlayer, PlaysA44100HzFileAtItsPitchAndLengthOnA48kHzDevice)
{
    constexpr double fileRate = 44100.0, deviceRate = 48000.0, frequency = 1000.0, amplitude = 0.5;
    constexpr juce::int64 inputFrames = 2 * 44100;
    const auto file = temp.folder.getChildFile ("cd.wav");
    levelling_testing::writeWav (
        file, 1, fileRate, inputFrames, [] (int, juce::int64 i)
        { return (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * (double) i / fileRate)); },
        true);
    startDevice (deviceRate);

    player.play (file, 0.0);
    const auto played = playToTheEnd();

    // Every output frame up to the file's last, at the device's rate; the same sine there,
    // within the interpolation's error at 1 kHz, once the interpolator no longer reaches before
    // the file's first frame (two frames).
    EXPECT_EQ ((juce::int64) played[0].size(), (juce::int64) std::floor ((inputFrames - 1) * deviceRate / fileRate) + 1);
    auto largestError = 0.0;

    for (size_t i = 3; i < played[0].size(); ++i)
        largestError = std::max (largestError, std::abs (played[0][i] - amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * (double) i / deviceRate)));

    EXPECT_LT (largestError, 1.0e-5);
    EXPECT_EQ (played[0], played[1]);
    EXPECT_EQ (allocations, 0);
}

TEST_F (AppLevellingPlayer, StopSilencesAtOnceAndTheNextFileNeverPlaysTheLastOnesAudio)
{
    constexpr double rate = 48000.0;
    const auto first = temp.folder.getChildFile ("first.wav"), second = temp.folder.getChildFile ("second.wav");
    levelling_testing::writeWav (
        first, 1, rate, 10 * 48000, [] (int, juce::int64)
        { return 0.25f; },
        true);
    levelling_testing::writeWav (second, 1, rate, 4800, distinct, true);
    startDevice (rate);
    player.onStateChanged = [this]
    { ++stateChanges; };

    std::vector<float> left (blockSize), right (blockSize);
    float* outputs[] { left.data(), right.data() };
    const auto callBack = [&]
    {
        player.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, blockSize, {});
        return left[0] != 0.0f;
    };

    player.play (first, 0.0);
    ASSERT_TRUE (testing_support::pumpMessagesUntil (callBack)) << "the first file never played";
    player.stop();
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (stateChanges, 2);
    EXPECT_FALSE (callBack());

    player.play (first, 5.0);
    ASSERT_TRUE (testing_support::pumpMessagesUntil (callBack)) << "the first file never played again";
    player.play (second, 0.0);
    const auto played = playToTheEnd();

    ASSERT_EQ (played[0].size(), (size_t) 4800);

    for (size_t i = 0; i < played[0].size(); ++i)
        ASSERT_EQ (played[0][i], distinct (0, (juce::int64) i)) << "frame " << i;

    EXPECT_EQ (soundsWhileBehind, 0);
}

TEST_F (AppLevellingPlayer, AFileThatCannotBeReadEndsInSilenceAndSaysWhy)
{
    const auto file = temp.folder.getChildFile ("broken.wav");
    file.replaceWithText ("RIFF, but nothing of a WAV file after it");
    startDevice (48000.0);
    player.onStateChanged = [this]
    { ++stateChanges; };

    player.play (file, 0.0);
    const auto played = playToTheEnd();

    EXPECT_TRUE (played[0].empty());
    EXPECT_EQ (soundsWhileBehind, 0);
    EXPECT_EQ (stateChanges, 2);
    EXPECT_TRUE (player.getError().startsWith ("cannot read broken.wav: ")) << player.getError();
}
} // namespace
