#pragma once

#include "ScopedEnvironmentVariable.h"
#include "editor/OVEditorSettings.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace guitest
{
/** A folder of its own under the system's temporary folder, removed with everything in it at the
    end. Its random name keeps tests that run side by side in separate processes apart. */
struct TempFolder
{
    TempFolder()
    {
        folder.createDirectory();
    }

    ~TempFolder()
    {
        folder.deleteRecursively();
    }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("volmira-gui-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
};

/** Moves a folder that is in the way aside for the lifetime of the object; at the end removes
    whatever took its place and puts it back. A folder that cannot be moved aside is left alone,
    then and at the end. */
class ScopedFolderSetAside
{
public:
    ScopedFolderSetAside (const juce::File& folderInTheWay, const juce::File& placeAside)
        : folder (folderInTheWay), aside (placeAside), cleared (! folder.exists() || folder.moveFileTo (aside))
    {
    }

    ~ScopedFolderSetAside()
    {
        if (! cleared)
            return;

        folder.deleteRecursively();

        if (aside.exists())
            aside.moveFileTo (folder);
    }

private:
    const juce::File folder, aside;
    const bool cleared;
};

/** Points HOME at a temporary folder for the lifetime of the object, so that code deriving the
    preset folder from the per-user locations never reaches the real user's files, and a name
    starting with "~" cannot reach the real home. Windows takes its per-user folders from the
    system, not from the environment: there the default preset folder stays where it is, and one
    that is already there is moved aside meanwhile (the tests run in a Wine prefix of their own),
    and so is the editor's settings folder. */
struct ScopedTemporaryHome
{
    /** The preset library's default folder, as the editor finds it now. */
    static juce::File presetFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getParentDirectory()
            .getChildFile ("Audio/Presets/Quillory/Volmira");
    }

    TempFolder temp;
    const host::ScopedEnvironmentVariable home { "HOME", temp.folder.getFullPathName() };
    const host::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", temp.folder.getChildFile (".config").getFullPathName() };
    const ScopedFolderSetAside presetsSetAside { presetFolder(), temp.folder.getChildFile ("presets set aside") };
    // The editor's zoom, which a test may choose, and which would open every later editor at it.
    const ScopedFolderSetAside editorSettingsSetAside { OVEditorSettings::getDefaultFile().getParentDirectory(), temp.folder.getChildFile ("editor settings set aside") };
};

/** The first component of type T in the tree below parent (depth first) whose text, for a
    button or a label, equals text; any text matches when text is empty. */
template <typename T>
T* findChild (juce::Component& parent, const juce::String& text = {})
{
    for (auto* child : parent.getChildren())
    {
        if (auto* match = dynamic_cast<T*> (child))
        {
            juce::String childText;

            if (auto* button = dynamic_cast<juce::Button*> (child))
                childText = button->getButtonText();
            else if (auto* label = dynamic_cast<juce::Label*> (child))
                childText = label->getText();

            if (text.isEmpty() || childText == text)
                return match;
        }

        if (auto* found = findChild<T> (*child, text))
            return found;
    }

    return nullptr;
}

/** A mouse event at pos on component, with the given click count, of the left button unless
    another is given. */
inline juce::MouseEvent makeMouseEvent (juce::Component& component,
                                        juce::Point<float> pos,
                                        int clicks = 1,
                                        juce::ModifierKeys buttons = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             pos,
             buttons,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             pos,
             now,
             clicks,
             false };
}

/** Runs the closure installed on a button, as a click on it does. */
inline void click (juce::Button& button)
{
    ASSERT_TRUE (button.onClick != nullptr);
    button.onClick();
}

/** True when every channel of the two colours differs by at most tolerance. */
inline ::testing::AssertionResult coloursMatch (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    const auto close = [tolerance] (juce::uint8 a, juce::uint8 b)
    { return std::abs ((int) a - (int) b) <= tolerance; };

    if (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen())
        && close (actual.getBlue(), expected.getBlue()) && close (actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << " instead of "
                                         << expected.toDisplayString (true);
}
} // namespace guitest
