// Measures what the levelling view asks of the machine while it works, for the guides: the
// process's memory (resident set) while it measures and levels a three-hour take and a batch of
// 500 short ones, and the longest the message thread went without serving its timer meanwhile.
// Figures, not judgements: it prints them and fails only if the view does not finish.
// Usage: volmira_levelling_figures [SCRATCH_FOLDER]

#include "LevellingTestFiles.h"

#include "PluginProcessor.h"
#include "standalone/levelling/OVLevellingView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

using namespace levelling_testing;

namespace
{
constexpr double rate = 48000.0;

/** The resident set of the process, in MB, as Linux counts it. */
double residentMegabytes()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto line = status.fromFirstOccurrenceOf ("VmRSS:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return line.trim().getDoubleValue() / 1024.0;
}

/** Serves the message thread, noting the longest gap between two of its timer's calls beyond
    the timer's own interval, and the largest resident set seen. */
struct Watch : juce::Timer
{
    Watch() { startTimer (intervalMs); }

    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (last > 0.0)
            longestStallMs = std::max (longestStallMs, now - last - intervalMs);

        last = now;

        if (++calls % 20 == 0)
            peakMegabytes = std::max (peakMegabytes, residentMegabytes());
    }

    static constexpr int intervalMs = 5;
    double last = 0.0, longestStallMs = 0.0, peakMegabytes = 0.0;
    int calls = 0;
};

bool allMeasured (const OVLevellingView& view, int takes)
{
    const auto text = view.getResultsText();
    return juce::StringArray::fromLines (text).size() == takes + 1 && ! text.contains ("measuring") && ! text.contains ("\twaiting");
}

/** Drops the folder, waits for the measurements, levels, and prints the figures of each step. */
bool measure (const juce::String& name, const juce::File& folder, int takes)
{
    VolmiraProcessor live;
    juce::AudioDeviceManager devices;
    juce::PropertySet settings;
    juce::Value muteInput { false };
    auto view = std::make_unique<OVLevellingView> (live, devices, settings, muteInput);
    view->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    view->setVisible (true);

    const auto before = residentMegabytes();
    Watch watch;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    view->filesDropped ({ folder.getFullPathName() }, 0, 0);
    auto ok = serveMessagesUntil ([&]
                                  { return allMeasured (*view, takes); },
                                  3600.0);
    const auto measured = juce::Time::getMillisecondCounterHiRes();
    const auto measuringStall = watch.longestStallMs, measuringPeak = watch.peakMegabytes;
    watch.longestStallMs = 0.0;

    if (auto* level = dynamic_cast<juce::Button*> (view->findChildWithID ("Level")))
        level->triggerClick();

    ok = ok && serveMessagesUntil ([&]
                                   { return view->isLevelling(); },
                                   60.0)
         && serveMessagesUntil ([&]
                                { return ! view->isLevelling(); },
                                3600.0);
    const auto levelled = juce::Time::getMillisecondCounterHiRes();

    std::cout << name << ": " << takes << " take(s)\n"
              << "  resident set before: " << juce::String (before, 0) << " MB\n"
              << "  measuring: " << juce::String ((measured - started) / 1000.0, 1) << " s, peak resident set " << juce::String (measuringPeak, 0)
              << " MB, longest message-thread stall " << juce::String (measuringStall, 1) << " ms\n"
              << "  levelling: " << juce::String ((levelled - measured) / 1000.0, 1) << " s, peak resident set " << juce::String (watch.peakMegabytes, 0)
              << " MB, longest message-thread stall " << juce::String (watch.longestStallMs, 1) << " ms\n"
              << "  the view's last row: " << juce::StringArray::fromLines (view->getResultsText())[takes] << "\n";
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto scratch = (argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]) : juce::File::getSpecialLocation (juce::File::tempDirectory))
                             .getNonexistentChildFile ("volmira-figures", {});
    const auto longTake = scratch.getChildFile ("long"), batch = scratch.getChildFile ("batch");
    longTake.createDirectory();
    batch.createDirectory();

    std::cout << "writing a three-hour mono take and 500 takes of 10 s...\n";
    writeWav (longTake.getChildFile ("three hours.wav"), 1, rate, (juce::int64) (3 * 3600 * rate), [] (int, juce::int64 i)
              { return speechLike (i, rate, (i / (juce::int64) (30 * rate)) % 2 == 0 ? 0.2f : 0.03f); });

    for (int i = 0; i < 500; ++i)
        writeWav (batch.getChildFile ("take " + juce::String (i).paddedLeft ('0', 3) + ".wav"), 2, rate, (juce::int64) (10 * rate), [i] (int, juce::int64 n)
                  { return speechLike (n, rate, 0.02f + 0.0005f * (float) i); });

    const auto ok = measure ("a three-hour take", longTake, 1) && measure ("a batch of 500", batch, 500);
    scratch.deleteRecursively();
    return ok ? 0 : 1;
}
