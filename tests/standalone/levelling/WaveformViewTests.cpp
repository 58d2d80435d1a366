// The waveform view painted into an image: the lanes' pixels where the take's audio, its loudness
// lines and the playhead fall, and the time a click in a lane asks to play from.

#include "GuiTestHelpers.h"
#include "LevellingTestFiles.h"
#include "TestHelpers.h"
#include "editor/OVPalette.h"
#include "standalone/levelling/OVWaveformView.h"

#include <cmath>

namespace
{
using guitest::coloursMatch;

constexpr double rate = 48000.0, takeSeconds = 3.0;

/** A 1 kHz burst at 0.5 of full scale from burstStart for half a second, silence around it. */
juce::File writeBurst (const juce::File& file, double burstStart)
{
    levelling_testing::writeWav (
        file, 1, rate, (juce::int64) (takeSeconds * rate), [burstStart] (int, juce::int64 i)
        {
        const auto t = (double) i / rate - burstStart;
        return t >= 0.0 && t < 0.5 ? (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t)) : 0.0f; },
        true);
    return file;
}

class AppLevellingWaveform : public ::testing::Test
{
protected:
    AppLevellingWaveform() { view.setSize (600, 300); }

    void showAndWait (const juce::File& before, std::optional<double> beforeLufs, const juce::File& after, std::optional<double> afterLufs)
    {
        view.showTake (before, beforeLufs, after, afterLufs);
        ASSERT_TRUE (testing_support::pumpMessagesUntil ([this]
                                                         { return ! view.isReading(); }));
    }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g (image);
        view.paint (g);
        return image;
    }

    /** The pixel of a lane at a time in the take and an amplitude on the lane's scale. */
    static juce::Colour pixelAt (const juce::Image& image, juce::Rectangle<int> area, double seconds, double amplitude)
    {
        const auto x = area.getX() + (int) (seconds / takeSeconds * area.getWidth());
        const auto y = (int) std::lround (area.getY() + (1.0 - amplitude) * area.getHeight() / 2.0);
        return image.getPixelAt (x, y);
    }

    guitest::TempFolder temp;
    OVWaveformView view;
};

TEST_F (AppLevellingWaveform, DrawsTheBurstWhereItIsWithTheLoudnessLinesAndThePlayhead)
{
    const auto take = writeBurst (temp.folder.getChildFile ("take.wav"), 1.0);
    showAndWait (take, -20.0, {}, std::nullopt);
    view.setPlayhead (0, 2.5);
    const auto image = paint();
    const auto before = view.getWaveformArea (0), after = view.getWaveformArea (1);

    // Inside the burst's half-amplitude at 1.25 s, clear of it at 0.5 s and outside its peaks.
    EXPECT_TRUE (coloursMatch (pixelAt (image, before, 1.25, 0.4), ov::WAVE));
    EXPECT_TRUE (coloursMatch (pixelAt (image, before, 1.25, -0.4), ov::WAVE));
    EXPECT_TRUE (coloursMatch (pixelAt (image, before, 1.25, 0.6), ov::WAVE_WELL));
    EXPECT_TRUE (coloursMatch (pixelAt (image, before, 0.5, 0.4), ov::WAVE_WELL));

    // -20 LUFS is a tenth of full scale.
    for (const auto level : { 0.1, -0.1 })
        EXPECT_TRUE (coloursMatch (pixelAt (image, before, 0.5, level), ov::WAVE_LOUDNESS)) << level;

    EXPECT_TRUE (coloursMatch (pixelAt (image, before, 2.5, 0.8), ov::PLAYHEAD));

    // The take has no levelled file yet.
    EXPECT_TRUE (coloursMatch (pixelAt (image, after, 1.25, 0.4), ov::WAVE_WELL));
    EXPECT_EQ (view.getLaneMessage (1), "Not levelled yet");
    EXPECT_TRUE (view.getLaneMessage (0).isEmpty());
}

TEST_F (AppLevellingWaveform, AClickAsksToPlayTheLaneFromTheTimeClicked)
{
    const auto take = writeBurst (temp.folder.getChildFile ("take.wav"), 1.0);
    showAndWait (take, -20.0, take, -16.0);
    std::vector<std::pair<int, double>> asked;
    view.onPlayFrom = [&asked] (int lane, double seconds)
    { asked.emplace_back (lane, seconds); };

    const std::pair<int, double> clicks[] = { { 0, 0.0 }, { 0, 2.0 }, { 1, 1.5 }, { 1, 2.9 } };

    for (const auto& [lane, seconds] : clicks)
    {
        const auto area = view.getWaveformArea (lane);
        const auto x = (float) area.getX() + (float) (seconds / takeSeconds) * (float) area.getWidth();
        view.mouseDown (guitest::makeMouseEvent (view, { x, (float) area.getCentreY() }));
    }

    ASSERT_EQ (asked.size(), std::size (clicks));

    for (size_t i = 0; i < asked.size(); ++i)
    {
        EXPECT_EQ (asked[i].first, clicks[i].first) << "click " << i;
        EXPECT_NEAR (asked[i].second, clicks[i].second, takeSeconds / view.getWaveformArea (0).getWidth()) << "click " << i;
    }
}

TEST_F (AppLevellingWaveform, ANewTakeReplacesTheOneBeingReadAndAFileThatCannotBeReadSaysWhy)
{
    const auto early = writeBurst (temp.folder.getChildFile ("early.wav"), 0.5);
    const auto late = writeBurst (temp.folder.getChildFile ("late.wav"), 2.0);
    const auto broken = temp.folder.getChildFile ("broken.wav");
    broken.replaceWithText ("not a sound");

    view.showTake (early, std::nullopt, early, std::nullopt);
    showAndWait (late, std::nullopt, broken, std::nullopt);
    const auto image = paint();
    const auto before = view.getWaveformArea (0);

    EXPECT_TRUE (coloursMatch (pixelAt (image, before, 2.25, 0.4), ov::WAVE));
    EXPECT_TRUE (coloursMatch (pixelAt (image, before, 0.75, 0.4), ov::WAVE_WELL));
    EXPECT_TRUE (view.getLaneMessage (1).startsWith ("Cannot read broken.wav: ")) << view.getLaneMessage (1);
    EXPECT_TRUE (coloursMatch (pixelAt (paint(), view.getWaveformArea (1), 2.25, 0.4), ov::WAVE_WELL));

    bool asked = false;
    view.onPlayFrom = [&asked] (int, double)
    { asked = true; };
    view.mouseDown (guitest::makeMouseEvent (view, view.getWaveformArea (1).getCentre().toFloat()));
    EXPECT_FALSE (asked);
}
TEST_F (AppLevellingWaveform, AFileShownAlreadyIsReadAgainOnlyWhenItHasChanged)
{
    const auto take = writeBurst (temp.folder.getChildFile ("take.wav"), 1.0);
    const auto other = writeBurst (temp.folder.getChildFile ("other.wav"), 1.0);
    showAndWait (take, std::nullopt, {}, std::nullopt);
    const auto shownAt = take.getLastModificationTime();
    const auto burstShownAt = [this] (double seconds)
    { return coloursMatch (pixelAt (paint(), view.getWaveformArea (0), seconds, 0.4), ov::WAVE); };

    // The same size and time of change, though not the same audio: taken for the file shown.
    // The after lane is read after the before lane is looked at.
    writeBurst (take, 2.0);
    ASSERT_TRUE (take.setLastModificationTime (shownAt));
    showAndWait (take, std::nullopt, other, std::nullopt);
    EXPECT_TRUE (burstShownAt (1.25));
    EXPECT_FALSE (burstShownAt (2.25));

    ASSERT_TRUE (take.setLastModificationTime (shownAt + juce::RelativeTime::seconds (10.0)));
    view.showTake (take, std::nullopt, other, std::nullopt);
    EXPECT_TRUE (testing_support::pumpMessagesUntil ([&]
                                                     { return burstShownAt (2.25) && ! view.isReading(); }));
    EXPECT_FALSE (burstShownAt (1.25));
}
} // namespace
