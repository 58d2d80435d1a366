/*
 * Shows presets as one flat list of rows and passes loads and saves on to the preset library.
 * refresh rebuilds entries, headings included, and the list box reads them back through the model
 * methods, so a row number is an index into entries. The highlight is the panel's own selectedRow,
 * set by a click or after a save, so the list has to be repainted when it changes. init has to
 * come first, as it creates the library.
 */
#include "editor/OVPresetPanel.h"

#include "editor/OVFonts.h"
#include "editor/OVPalette.h"

namespace
{
constexpr int rowHeight = 22;
constexpr int panelMargin = 8;
constexpr int bottomRowHeight = 26;
constexpr int listGap = 6;
constexpr int saveButtonWidth = 52;
constexpr int buttonGap = 4;
constexpr float headingIndent = 6.0f;
constexpr float presetIndent = 14.0f;
} // namespace

void OVPresetPanel::init (juce::AudioProcessorValueTreeState& parameterState,
                          const juce::File& folder,
                          const juce::StringArray& factoryPresetNames)
{
    // Made before anything else, since refresh at the end of init already reads the preset names
    // from it.
    library = std::make_unique<OVPresetLibrary> (parameterState, folder, factoryPresetNames);

    listBox.setModel (this);
    listBox.setColour (juce::ListBox::backgroundColourId, ov::PANEL_BG);
    listBox.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    listBox.setRowHeight (rowHeight);
    listBox.setOutlineThickness (0);
    addAndMakeVisible (listBox);

    nameEditor.setColour (juce::TextEditor::backgroundColourId, ov::NAME_FIELD_BG);
    nameEditor.setColour (juce::TextEditor::textColourId, ov::VALUE);
    nameEditor.setColour (juce::TextEditor::outlineColourId, ov::BORDER);
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, ov::KNOB_ARC);
    nameEditor.setFont (ov::makeFont ("Arial", 11.0f, juce::Font::plain));
    nameEditor.setTextToShowWhenEmpty ("New preset name...", ov::NAME_FIELD_HINT);
    addAndMakeVisible (nameEditor);

    saveButton.setColour (juce::TextButton::buttonColourId, ov::KNOB_ARC);
    saveButton.setColour (juce::TextButton::textColourOffId, ov::HDR_TEXT);
    saveButton.onClick = [this]
    { saveClicked(); };
    addAndMakeVisible (saveButton);

    refresh();
}

void OVPresetPanel::refresh()
{
    // With two factory and two user presets, row 0 is FACTORY, 1 and 2 are its presets, 3 is USER,
    // and 4 and 5 are the user's. Both headings are added even when their group is empty.
    entries.clear();
    entries.add ({ "FACTORY", false, true });

    for (const auto& name : library->getFactoryNames())
        entries.add ({ name, true, false });

    entries.add ({ "USER", false, true });

    for (const auto& name : library->scanUserPresets())
        entries.add ({ name, false, false });

    // The rows must be complete by now, because updateContent asks getNumRows for the new count.
    // The repaint covers rows whose text changed while the count did not.
    listBox.updateContent();
    listBox.repaint();
}

void OVPresetPanel::saveClicked()
{
    const auto name = nameEditor.getText().trim();

    // A refused or failed save keeps the typed name, the list and the highlight, so the user
    // can see that nothing was stored.
    if (name.isEmpty() || ! library->save (name))
        return;

    nameEditor.clear();
    // The new preset has a row only after the rebuild, so the search for that row comes second.
    refresh();
    selectUserPreset (name);
    listBox.repaint();
}

void OVPresetPanel::selectUserPreset (const juce::String& name)
{
    for (int row = 0; row < entries.size(); ++row)
    {
        const auto& entry = entries.getReference (row);

        // The flags are checked because a heading or a factory preset may carry the same text. The
        // comparison is exact, case included, and without a match the old highlight stays.
        if (! entry.isHeader && ! entry.isFactory && entry.name == name)
        {
            selectedRow = row;
            listBox.scrollToEnsureRowIsOnscreen (row);
            return;
        }
    }
}

void OVPresetPanel::paint (juce::Graphics& g)
{
    g.fillAll (ov::PANEL_BG);
    g.setColour (ov::BORDER);
    g.fillRect (0, 0, 1, getHeight());
}

void OVPresetPanel::resized()
{
    // A panel of 200 x 400 px leaves 184 x 384 inside the margin: a list 352 px high, the 6 px gap
    // and the 26 px bottom row, which splits into a 128 px name field, a 4 px gap and the 52 px
    // button.
    auto area = getLocalBounds().reduced (panelMargin);
    auto bottomRow = area.removeFromBottom (juce::jmin (bottomRowHeight, area.getHeight()));
    area.removeFromBottom (juce::jmin (listGap, area.getHeight()));
    listBox.setBounds (area);

    saveButton.setBounds (bottomRow.removeFromRight (juce::jmin (saveButtonWidth, bottomRow.getWidth())));
    bottomRow.removeFromRight (juce::jmin (buttonGap, bottomRow.getWidth()));
    nameEditor.setBounds (bottomRow);
}

int OVPresetPanel::getNumRows()
{
    return entries.size();
}

// JUCE may ask for a row past the end of the list, so the number is checked before entries is
// read.
void OVPresetPanel::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool)
{
    // The highlight follows selectedRow alone, not the list box's own selection.
    if (! juce::isPositiveAndBelow (rowNumber, entries.size()))
        return;

    const auto& entry = entries.getReference (rowNumber);

    if (entry.isHeader)
        paintHeading (g, entry, width, height);
    else
        paintPresetRow (g, entry, rowNumber == selectedRow, width, height);
}

void OVPresetPanel::paintHeading (juce::Graphics& g, const PresetEntry& entry, int width, int height)
{
    g.setColour (ov::PANEL_HEADING_BG);
    g.fillRect (0, 0, width, height);
    g.setColour (ov::PANEL_HEADING_TEXT);
    g.setFont (ov::makeFont ("Trebuchet MS", 8.5f, juce::Font::bold));
    g.drawText (entry.name, juce::Rectangle<float> (headingIndent, 0.0f, (float) width - headingIndent, (float) height), juce::Justification::centredLeft, true);
}

void OVPresetPanel::paintPresetRow (juce::Graphics& g, const PresetEntry& entry, bool highlighted, int width, int height)
{
    if (highlighted)
    {
        g.setColour (ov::PANEL_HIGHLIGHT);
        g.fillRect (0, 0, width, height);
    }

    g.setColour (entry.isFactory ? ov::LABEL_DIM : ov::LABEL);
    g.setFont (ov::makeFont ("Arial", 10.5f, juce::Font::plain));
    g.drawText (entry.name, juce::Rectangle<float> (presetIndent, 0.0f, (float) width - presetIndent, (float) height), juce::Justification::centredLeft, true);

    // Drawn last so that the line also shows over the highlight.
    g.setColour (ov::PANEL_ROW_LINE);
    g.fillRect (0, height - 1, width, 1);
}

void OVPresetPanel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (! juce::isPositiveAndBelow (row, entries.size()))
        return;

    const auto& entry = entries.getReference (row);

    if (entry.isHeader)
        return;

    library->load (entry.name, entry.isFactory);
    selectedRow = row;
    listBox.repaint();
}
