// Photographs the app's levelling view for the guides: a folder of takes dropped on it and
// measured, then the same takes levelled, with the levelled interview selected and its waveform
// before and after. Usage: volmira_levelling_pictures BEFORE.png AFTER.png

#include "LevellingTestFiles.h"

#include "PluginProcessor.h"
#include "standalone/levelling/OVLevellingView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

using namespace levelling_testing;

namespace
{
constexpr double rate = 48000.0;

/** Serves the message thread until the condition holds, for at most two minutes. */
bool pumpUntil (const std::function<bool()>& condition, double timeoutSeconds = 120.0)
{
    return serveMessagesUntil (condition, timeoutSeconds);
}

void save (juce::Component& view, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (view.createComponentSnapshot (view.getLocalBounds()), out);
}

/** An interview of two speakers, the guest far quieter than the host, and two more takes. */
void makeTakes (const juce::File& show)
{
    show.createDirectory();
    writeWav (show.getChildFile ("01 interview.wav"), 2, rate, (juce::int64) (24 * rate), [] (int, juce::int64 i)
              { return speechLike (i, rate, (i / (juce::int64) (6 * rate)) % 2 == 0 ? 0.25f : 0.025f); });
    writeWav (show.getChildFile ("02 voice-over.wav"), 1, rate, (juce::int64) (12 * rate), [] (int, juce::int64 i)
              { return speechLike (i, rate, 0.05f); });
    writeWav (show.getChildFile ("03 outro.wav"), 2, rate, (juce::int64) (8 * rate), [] (int, juce::int64 i)
              { return speechLike (i, rate, 0.4f); });
    show.getChildFile ("04 notes.wav").replaceWithText ("RIFF, but only the notes of the episode");
}

int photograph (const juce::File& before, const juce::File& after)
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("volmira-pictures", {});
    const auto show = home.getChildFile ("Episode 12");
    makeTakes (show);

    VolmiraProcessor live;
    juce::AudioDeviceManager devices;
    juce::PropertySet settings;
    juce::Value muteInput { false };
    OVLevellingView view (live, devices, settings, muteInput);
    const auto measured = [&]
    { return ! view.getResultsText().contains ("measuring") && ! view.getResultsText().contains ("waiting") && juce::StringArray::fromLines (view.getResultsText()).size() == 5; };

    view.filesDropped ({ show.getFullPathName() }, 0, 0);
    auto ok = pumpUntil (measured);
    save (view, before);

    if (auto* level = dynamic_cast<juce::Button*> (view.findChildWithID ("Level")))
        level->triggerClick();

    ok = ok && pumpUntil ([&]
                          { return view.isLevelling(); })
         && pumpUntil ([&]
                       { return ! view.isLevelling(); });

    for (auto* child : view.getChildren())
        if (auto* table = dynamic_cast<juce::TableListBox*> (child))
            table->selectRow (0);

    // Long enough for the waveforms of the selected take to be drawn.
    pumpUntil ([]
               { return false; },
               3.0);
    save (view, after);
    home.deleteRecursively();

    if (! ok)
        std::cerr << "the view did not measure and level its takes in time\n";

    return ok ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: volmira_levelling_pictures BEFORE.png AFTER.png\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    return photograph (cwd.getChildFile (argv[1]), cwd.getChildFile (argv[2]));
}
