// The overview that the waveform is drawn from: the lowest and highest sample of each column.

#include "GuiTestHelpers.h"
#include "LevellingTestFiles.h"
#include "audiofiles/FileError.h"
#include "standalone/levelling/OVTakeOverview.h"

#include <cmath>
#include <limits>
#include <tuple>

namespace
{
// Frames and seconds convert through this rate: 480 frames are 10 ms, and the 144000 frames of
// length are 3.0 s.
constexpr double rate = 48000.0;
constexpr juce::int64 length = 3 * 48000;

/** A 1 kHz burst at 0.5 of full scale from 1.0 to 1.5 s on the left, one at 0.8 from 2.0 to
    2.25 s on the right, silence around them. */
float bursts (int channel, juce::int64 index)
{
    // Both tuples need the same element types for the conditional to compile. The bounds are
    // frames at 48 kHz: 48000 to 72000 is 1.0 to 1.5 s, and 96000 to 108000 is 2.0 to 2.25 s. The
    // end frame is outside the burst.
    const auto [start, end, amplitude] = channel == 0 ? std::tuple (48000, 72000, 0.5) : std::tuple (96000, 108000, 0.8);
    return index >= start && index < end ? (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) (index - start) / rate)) : 0.0f;
}

TEST (AppLevellingOverview, EachColumnHoldsTheLowestAndHighestSampleOfBothChannels)
{
    guitest::TempFolder temp;
    const auto file = temp.folder.getChildFile ("bursts.wav");
    levelling_testing::writeWav (file, 2, rate, length, bursts, true);

    // 300 columns divide the file evenly into 480 frames each. 7 do not, which tests the rounding
    // of the borders, and 1 takes in the whole file.
    for (const auto columns : { 300, 7, 1 })
    {
        SCOPED_TRACE (columns);
        std::atomic<float> progress { 0.0f };
        const std::atomic<bool> cancelled { false };
        const auto overview = computeTakeOverview (file, columns, progress, cancelled);

        EXPECT_EQ (progress, 1.0f);
        EXPECT_EQ (overview.seconds, 3.0);
        EXPECT_EQ (overview.channels, 2);
        EXPECT_EQ (overview.sampleRate, rate);
        ASSERT_EQ (overview.minimum.size(), (size_t) columns);
        ASSERT_EQ (overview.maximum.size(), (size_t) columns);

        for (int c = 0; c < columns; ++c)
        {
            // Starting from the opposite extremes lets the first sample replace both. Each column
            // has frames, so neither start value survives.
            auto low = std::numeric_limits<float>::max(), high = std::numeric_limits<float>::lowest();

            // The end of one column is computed just as the start of the next, so no frame is
            // skipped or counted twice. With 7 columns, column 1 runs from 144000 / 7 = 20571 up
            // to, but not including, 288000 / 7 = 41142. The product is 64-bit because length is.
            for (auto i = c * length / columns; i < (c + 1) * length / columns; ++i)
            {
                low = std::min ({ low, bursts (0, i), bursts (1, i) });
                high = std::max ({ high, bursts (0, i), bursts (1, i) });
            }

            EXPECT_EQ (overview.minimum[(size_t) c], low) << "column " << c;
            EXPECT_EQ (overview.maximum[(size_t) c], high) << "column " << c;
        }
    }

    // In 300 columns of 10 ms, the bursts fill columns 100 to 149 and 200 to 224.
    std::atomic<float> progress { 0.0f };
    const auto overview = computeTakeOverview (file, 300, progress, std::atomic<bool> { false });

    for (int c = 0; c < 300; ++c)
    {
        // Column 100 starts at frame 100 * 480 = 48000 and column 225 at 108000, so the bursts
        // begin and end on column borders. A period is 48 frames, so a filled column holds ten
        // whole periods and reaches both peaks.
        const auto amplitude = c >= 100 && c < 150 ? 0.5f : (c >= 200 && c < 225 ? 0.8f : 0.0f);
        EXPECT_NEAR (overview.maximum[(size_t) c], amplitude, 1.0e-6f) << "column " << c;
        EXPECT_NEAR (overview.minimum[(size_t) c], -amplitude, 1.0e-6f) << "column " << c;
    }
}

TEST (AppLevellingOverview, StopsWhenCancelledAndSaysWhyAFileCannotBeRead)
{
    guitest::TempFolder temp;
    const auto take = temp.folder.getChildFile ("take.wav"), notAudio = temp.folder.getChildFile ("notes.wav");
    levelling_testing::writeWav (take, 1, rate, length, [] (int, juce::int64 i)
                                 { return bursts (0, i); });
    notAudio.replaceWithText ("not a sound");
    std::atomic<float> progress { 0.0f };

    // The flag is set before the call, so the run must end by exception and leave its progress
    // short of 1.
    EXPECT_THROW (computeTakeOverview (take, 100, progress, std::atomic<bool> { true }), levelling::Cancelled);
    EXPECT_LT (progress, 1.0f);

    try
    {
        computeTakeOverview (notAudio, 100, progress, std::atomic<bool> { false });
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const levelling::Cancelled&)
    {
        ADD_FAILURE() << "taken as cancelled";
    }
    catch (const levelling::FileError& error)
    {
        EXPECT_TRUE (juce::String (error.what()).startsWith ("cannot read notes.wav: ")) << error.what();
    }
}
} // namespace
