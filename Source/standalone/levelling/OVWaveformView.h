#pragma once

#include "standalone/levelling/OVTakeOverview.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

/** The waveform of a take before and after levelling, in two lanes stacked one over the other,
    each under its name and its integrated loudness. The loudness is also marked on the waveform
    as a pair of lines at plus and minus its level on the same amplitude scale (10^(LUFS/20) of
    full scale), so that a user sees at a glance how loud the take is against its peaks. The
    files are read on a background thread of the view's own; meanwhile a lane says so, and a
    file that cannot be read gives a line of text saying why. A click in a lane asks to play it
    from there (onPlayFrom); the lane playing shows a playhead. */
class OVWaveformView : public juce::Component,
                       private juce::AsyncUpdater,
                       private juce::Timer
{
public:
    OVWaveformView();

    /** Cancels the reading of the files and waits for the thread, which stops within a block. */
    ~OVWaveformView() override;

    /** Shows a take: the file before levelling, and after it (juce::File() while there is none),
        each with its integrated loudness where it is known. Both are read in the background,
        after any reading still going on for the previous take is cancelled; a file shown
        already is not read again unless its size or time of change is not what it was. */
    void showTake (const juce::File& before, std::optional<double> beforeLufs, const juce::File& after, std::optional<double> afterLufs);

    /** Shows no take, and cancels any reading. */
    void clear();

    /** Draws the playhead in a lane (0 before, 1 after) at a time in seconds, or none (lane -1). */
    void setPlayhead (int lane, double seconds);

    /** Called when the user clicks a lane whose waveform is shown: the lane (0 before, 1 after)
        and the time in the take at the click, in seconds. */
    std::function<void (int lane, double seconds)> onPlayFrom;

    /** True while a file of the take shown is still being read. */
    bool isReading() const noexcept;

    /** The line a lane (0 before, 1 after) shows in place of its waveform: how far the reading
        has got, why the file cannot be read, that the take is not levelled yet; empty when the
        waveform is shown or there is no take. */
    juce::String getLaneMessage (int lane) const;

    /** Where a lane (0 before, 1 after) draws its waveform: time runs from its left edge to its
        right, full scale is its top and bottom edge, and silence its middle row. */
    juce::Rectangle<int> getWaveformArea (int lane) const;

    /** How many columns each file's overview is read in; the drawing shares them among its
        pixels, so that the width may change without reading the files again. */
    static constexpr int overviewColumns = 4096;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    /** A file's size and last change when its overview was read, to know whether the file
        shown is still the file. */
    struct Stamp
    {
        juce::int64 size = -1;
        juce::Time modified;

        bool operator== (const Stamp& other) const noexcept { return size == other.size && modified == other.modified; }
    };

    struct Lane
    {
        enum class State
        {
            none,
            reading,
            shown,
            failed
        };

        juce::File file;
        std::optional<double> lufs;
        State state = State::none;
        OVTakeOverview overview;
        Stamp stamp;
        juce::String error;
    };

    class Reader;

    void handleAsyncUpdate() override;
    void timerCallback() override;
    void paintLane (juce::Graphics& g, int lane) const;
    void paintWaveform (juce::Graphics& g, int lane, juce::Rectangle<int> area) const;
    juce::Rectangle<int> getLaneArea (int lane) const;

    std::array<Lane, 2> lanes;
    int currentTake = 0; // which showTake the lanes belong to, so that older results are left out
    int playheadLane = -1;
    double playheadSeconds = 0.0;
    std::unique_ptr<Reader> reader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVWaveformView)
};
