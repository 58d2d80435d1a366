#pragma once

#include "audiofiles/Encodings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

/** A loudness target a podcast or dialogue editor delivers to, with the true-peak ceiling that
    goes with it. A mono take is delivered 3 LU below a stereo one where the target says so: it
    plays from both speakers and sounds that much louder. */
struct OVLevellingTarget
{
    const char* id; // as the settings keep it
    const char* name; // as the view shows it
    double stereoLufs, monoLufs, ceilingDb;
};

namespace ov
{
/** The named targets, in the order the view lists them; the user's own value comes after them. */
inline constexpr std::array<OVLevellingTarget, 3> levellingTargets { {
    { "podcast", "Podcast", -16.0, -19.0, -1.0 },
    { "broadcast", "Broadcast (EBU R128)", -23.0, -23.0, -1.0 },
    { "streaming", "Streaming", -14.0, -14.0, -1.0 },
} };

inline constexpr auto customTargetId = "custom";

/** The loudness and ceiling a user may type for a target of their own. */
inline constexpr double lowestTargetLufs = -40.0, highestTargetLufs = -5.0;
inline constexpr double lowestCeilingDb = -12.0, highestCeilingDb = 0.0;
} // namespace ov

/** What the user chose in the levelling view, remembered in the app's settings for the next
    start. Every value read back from the settings file is checked, as it may have been edited:
    an unknown or out-of-range one gives the default. */
struct OVLevellingChoices
{
    juce::String targetId = ov::levellingTargets[0].id;
    double customLufs = -16.0, customCeilingDb = -1.0;
    bool rider = true;

    /** The preset from the library whose settings level the takes; empty for the live view's. */
    juce::String presetName;

    /** Outputs go beside each input, in a folder "levelled", or all into the chosen folder. */
    bool besideInputs = true;
    juce::File outputFolder;

    /** The container the outputs are written in; nothing keeps each input's own. */
    std::optional<levelling::Container> container;

    /** The target chosen, or nothing for the user's own. */
    const OVLevellingTarget* findTarget() const noexcept;

    /** The integrated loudness a take of this many channels is brought to, and its ceiling. */
    double targetLufsFor (int channels) const noexcept;
    double ceilingDb() const noexcept;

    static OVLevellingChoices load (const juce::PropertySet& settings);
    void save (juce::PropertySet& settings) const;

    /** The name of the folder made beside each input. */
    static inline const juce::String besideFolderName { "levelled" };
};
