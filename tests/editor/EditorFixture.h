#pragma once

#include "GuiTestHelpers.h"
#include "PluginEditor.h"

namespace guitest
{
/** An editor on a processor of its own, with HOME pointing at a temporary folder. */
class EditorFixture : public ::testing::Test
{
protected:
    juce::TextButton& button (const juce::String& text) { return *findChild<juce::TextButton> (editor, text); }
    OVPresetPanel& panel() { return *findChild<OVPresetPanel> (editor); }

    /** What the editor paints itself, under its children: the title bar and the section frames. */
    juce::Image paintEditorOnly()
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paint (g);
        return image;
    }

    /** The whole window as it shows: the editor with its children over it. */
    juce::Image paintWindow() { return editor.createComponentSnapshot (editor.getLocalBounds()); }

    /** Selects a meter mode with its button, sets the processor's reading that the mode shows
        and lets the meter's timer tick. */
    void showReading (const juce::String& modeButton, float readingDb)
    {
        click (button (modeButton));

        if (modeButton == "IN")
            processor.inputLevelDb = readingDb;
        else if (modeButton == "OUT")
            processor.outputLevelDb = readingDb;
        else
            processor.boostDb = readingDb;

        editor.timerCallback();
    }

    ScopedTemporaryHome home;
    VolmiraProcessor processor;
    VolmiraEditor editor { processor };
};
} // namespace guitest
