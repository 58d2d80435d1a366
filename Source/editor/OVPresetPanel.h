#pragma once

#include "presets/OVPresetLibrary.h"

/** The preset strip on the right of the editor, a view over an OVPresetLibrary: a list of
    presets under the headings "FACTORY" and "USER" that loads a preset on click, and a name
    field with a "SAVE" button that saves the current parameters under the typed name. */
class OVPresetPanel : public juce::Component,
                      public juce::ListBoxModel
{
public:
    /** One row of the list: a heading, a factory preset or a user preset. */
    struct PresetEntry
    {
        juce::String name;
        bool isFactory = false;
        bool isHeader = false;
    };

    OVPresetPanel() = default;

    /** Connects the panel to a preset library over the parameters and the preset folder,
        builds its children and reads the folder. Call once, before the panel is shown. */
    void init (juce::AudioProcessorValueTreeState& parameterState,
               const juce::File& folder,
               const juce::StringArray& factoryPresetNames);

    /** Rebuilds the rows from the factory names and the ".preset" files in the folder; the
        highlighted row index stays as it was. */
    void refresh();

    const juce::Array<PresetEntry>& getEntries() const noexcept { return entries; }
    int getSelectedRow() const noexcept { return selectedRow; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;

private:
    void saveClicked();
    void selectUserPreset (const juce::String& name);
    void paintHeading (juce::Graphics& g, const PresetEntry& entry, int width, int height);
    void paintPresetRow (juce::Graphics& g, const PresetEntry& entry, bool highlighted, int width, int height);

    std::unique_ptr<OVPresetLibrary> library;
    juce::Array<PresetEntry> entries;
    int selectedRow = -1;

    juce::ListBox listBox;
    juce::TextEditor nameEditor;
    juce::TextButton saveButton { "SAVE" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVPresetPanel)
};
