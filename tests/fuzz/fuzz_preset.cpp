// Preset files: any bytes found in the preset folder, read by the preset library as a user preset
// and as a factory preset, as a click on the preset panel's row reads them.

#include "FuzzSupport.h"
#include "presets/OVPresetLibrary.h"

#include <cstdlib>

namespace
{
const juce::String fuzzedName { "fuzzed" };
const juce::String savedName { "saved" };

/** A fresh folder for the preset files, in memory where the system has such a folder: every file
    written is flushed to its disk, which would otherwise set the pace of the whole run. */
juce::File& getFolder()
{
    const juce::File memory ("/dev/shm");
    const auto parent = memory.isDirectory() ? memory : juce::File::getSpecialLocation (juce::File::tempDirectory);
    static auto* folder = new juce::File (parent.getNonexistentChildFile ("volmira-fuzz-presets", ""));
    return *folder;
}

OVPresetLibrary& getLibrary()
{
    static auto* library = new OVPresetLibrary (fuzzing::getSession().processor.apvts, getFolder(), juce::StringArray (fuzzedName));
    return *library;
}

void writePresetFiles (const uint8_t* data, size_t size)
{
    for (const auto* extension : { ".preset", ".vstpreset" })
        fuzzing::require (getFolder().getChildFile (fuzzedName + extension).replaceWithData (data, size),
                          "the preset file is written");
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
    getLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzzing::getSession().processor;
    auto& library = getLibrary();
    writePresetFiles (data, size);

    for (const auto isFactory : { false, true })
    {
        library.load (fuzzedName, isFactory);
        fuzzing::requireParametersInRange (processor);
    }

    if (fuzzing::hasNewState (processor))
        requireSaveAndLoadRoundTrip (library, processor);

    return 0;
}
