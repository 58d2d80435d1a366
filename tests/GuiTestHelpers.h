#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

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

/** Points HOME at a temporary folder for the lifetime of the object, so that code deriving the
    preset folder from the per-user locations never reaches the real user's files. */
struct ScopedTemporaryHome
{
    ScopedTemporaryHome()
        : previousHome (std::getenv ("HOME"))
    {
        ::setenv ("HOME", temp.folder.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
    }

    ~ScopedTemporaryHome()
    {
        if (previousHome.isNotEmpty())
            ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        else
            ::unsetenv ("HOME");
    }

    /** Where the preset library's default folder lies under this home. */
    juce::File presetFolder() const { return temp.folder.getChildFile ("Audio/Presets/Quillory/Volmira"); }

    TempFolder temp;
    const juce::String previousHome;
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

/** A left-button mouse event at pos on component, with the given click count. */
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> pos, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             pos,
             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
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
