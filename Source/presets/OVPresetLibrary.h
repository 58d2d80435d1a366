#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Named presets in one per-user folder: user presets (name + ".preset", XML text written by
    save) and factory presets (name + ".vstpreset", a host's preset file whose first embedded XML
    document is used; a factory preset of the plug-in's own that the folder does not hold is read
    from the copy compiled into the plug-in). The preset panel shows what this class stores;
    everything here runs on the message thread, writes nothing but user presets, and fails
    silently, leaving parameters and files as they were. */
class OVPresetLibrary
{
public:
    OVPresetLibrary (juce::AudioProcessorValueTreeState& parameterState,
                     const juce::File& presetFolder,
                     const juce::StringArray& factoryPresetNames);

    /** Audio/Presets/Quillory/Volmira inside the parent of the per-user application-data folder. */
    static juce::File getDefaultFolder();

    const juce::File& getFolder() const noexcept { return folder; }
    const juce::StringArray& getFactoryNames() const noexcept { return factoryNames; }

    /** The names of the ".preset" files in the folder, in the order the directory lists them. */
    juce::StringArray scanUserPresets() const;

    /** Reads a preset's file and applies it: a "Parameters" root sets each listed parameter
        (values that read as NaN are skipped), a root that differs from it in letter case only
        is restored as a whole state, anything else is ignored. Each parameter is set inside one
        change gesture of its own, so that a host records the load as one change. Only a regular file no larger
        than the document cap is read; anything else changes nothing and returns at once. */
    void load (const juce::String& name, bool isFactory);

    /** Writes the current parameters as name + ".preset", replacing a file of that name only
        once the new one is safely on disk. False when the name is not a plain file name or
        anything fails; the folder then holds what it held before. */
    bool save (const juce::String& name);

private:
    void applyXml (const juce::String& xmlText);
    void applyParameterList (const juce::XmlElement& root);
    void restoreWholeState (const juce::XmlElement& root);
    juce::File getSafePresetFile (const juce::String& name) const;

    juce::AudioProcessorValueTreeState& apvts;
    juce::File folder;
    juce::StringArray factoryNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVPresetLibrary)
};
