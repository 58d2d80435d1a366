#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace ov::zoom
{
/** The zooms a user can choose for the editor, in percent of the scale the host or the desktop
    gives it. */
inline constexpr std::array<int, 5> choices { 100, 125, 150, 175, 200 };
inline constexpr int defaultPercent = 100;

/** True for one of the choices. */
bool isChoice (int percent) noexcept;
} // namespace ov::zoom

/** The user's own choices for the editor (its zoom), in a per-user settings file of their own,
    never in the plug-in's state: a project opened on another machine looks as that user likes.
    Every editor reads the file when it opens and writes it when the user changes a choice.
    Message thread only. */
class OVEditorSettings
{
public:
    /** Reads the settings from the file; a file that is missing, too large, not the settings'
        XML or holds a zoom that is not one of the choices leaves the default in its place. */
    explicit OVEditorSettings (const juce::File& settingsFile = getDefaultFile());

    /** Editor.settings in Quillory/Volmira inside the per-user application-data folder (on
        Linux ~/.config/Quillory/Volmira, on Windows %APPDATA%\Quillory\Volmira). */
    static juce::File getDefaultFile()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Quillory/Volmira/Editor.settings");
    }

    /** The zoom chosen last, one of ov::zoom::choices. */
    int getZoomPercent() const noexcept { return zoomPercent; }

    /** Takes one of the choices (anything else is ignored) and writes it to the file at once, so
        that the next editor opens with it; false when the file could not be written. */
    bool setZoomPercent (int percent);

    const juce::File& getFile() const noexcept { return file; }

private:
    juce::File file;
    int zoomPercent = ov::zoom::defaultPercent;

    JUCE_DECLARE_NON_COPYABLE (OVEditorSettings)
};
