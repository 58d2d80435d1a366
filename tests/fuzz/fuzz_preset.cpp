// Preset files: any bytes found in the preset folder, read as a user preset and as a factory
// preset, both through the preset library and through a click on the preset panel's row.

#include "FuzzSupport.h"
#include "OVPresetLibrary.h"
#include "OVPresetPanel.h"

#include <cstdlib>

namespace
{
const juce::String fuzzedName { "fuzzed" };
const juce::String savedName { "saved" };

juce::File& getFolder()
{
    static auto* folder = new juce::File (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                              .getNonexistentChildFile ("volmira-fuzz-presets", ""));
    return *folder;
}

struct Presets
{
    explicit Presets (VolmiraProcessor& processor)
        : library (processor.apvts, getFolder(), juce::StringArray (fuzzedName))
    {
        panel.init (processor.apvts, getFolder(), juce::StringArray (fuzzedName));
    }

    OVPresetLibrary library;
    OVPresetPanel panel;
};

Presets& getPresets()
{
    static auto* presets = new Presets (fuzzing::getSession().processor);
    return *presets;
}

void writePresetFiles (const uint8_t* data, size_t size)
{
    for (const auto* extension : { ".preset", ".vstpreset" })
        fuzzing::require (getFolder().getChildFile (fuzzedName + extension).replaceWithData (data, size),
                          "the preset file is written");
}

/** Clicks every row of the panel that names a preset. */
void clickEveryPresetRow (OVPresetPanel& panel)
{
    panel.refresh();

    for (const auto& entry : panel.getEntries())
    {
        if (! entry.isHeader)
        {
            panel.loadPreset (entry);
            fuzzing::requireParametersInRange (fuzzing::getSession().processor);
        }
    }
}

/** Whatever a preset set, saving it as a user preset and loading that brings every value back. */
void requireSaveAndLoadRoundTrip (OVPresetLibrary& library, VolmiraProcessor& processor)
{
    const auto before = fuzzing::getParameterValues (processor);
    fuzzing::require (library.save (savedName), "the current parameters are saved");

    fuzzing::setEveryParameterApartFrom (processor, processor);
    library.load (savedName, false);
    fuzzing::requireSameValues (before, fuzzing::getParameterValues (processor), "a saved preset loads every value back");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    getFolder().createDirectory();
    std::atexit ([]
                 { getFolder().deleteRecursively(); });
    getPresets();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzzing::getSession().processor;
    auto& presets = getPresets();
    writePresetFiles (data, size);

    for (const auto isFactory : { false, true })
    {
        presets.library.load (fuzzedName, isFactory);
        fuzzing::requireParametersInRange (processor);
    }

    clickEveryPresetRow (presets.panel);
    requireSaveAndLoadRoundTrip (presets.library, processor);
    return 0;
}
