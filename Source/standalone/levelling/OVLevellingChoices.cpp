/*
 * Resolves the levelling choices to a loudness and a ceiling, and moves them to and from the app's
 * settings. Both getters look the target id up among the named targets and fall back to the custom
 * values when it is not there. Loading checks what it reads and repairs choices that do not fit
 * together, while saving writes the same keys, so the two must change together.
 */
#include "standalone/levelling/OVLevellingChoices.h"

#include <cmath>

namespace
{
constexpr auto targetKey = "levellingTarget";
constexpr auto customLufsKey = "levellingCustomLufs";
constexpr auto customCeilingKey = "levellingCustomCeiling";
constexpr auto riderKey = "levellingRider";
constexpr auto presetKey = "levellingPreset";
constexpr auto besideKey = "levellingBesideInputs";
constexpr auto folderKey = "levellingOutputFolder";
constexpr auto formatKey = "levellingFormat";

/** A number from the settings, or the default when it is missing, not a number or out of range. */
double readNumber (const juce::PropertySet& settings, const char* key, double lowest, double highest, double fallback)
{
    // Text that is no number would be read as 0, which is a valid ceiling, so other characters are
    // refused before the conversion.
    const auto text = settings.getValue (key).trim();

    if (text.isEmpty() || ! text.containsOnly ("0123456789.-+eE"))
        return fallback;

    const auto value = text.getDoubleValue();
    // With a range of -40 to -5, "-50" gives the fallback, as does "1e999", which is not finite.
    return std::isfinite (value) && value >= lowest && value <= highest ? value : fallback;
}
} // namespace

const OVLevellingTarget* OVLevellingChoices::findTarget() const noexcept
{
    for (const auto& target : ov::levellingTargets)
        if (targetId == target.id)
            return &target;

    // The custom id ends here too, so null means "use the typed values" to the callers.
    return nullptr;
}

double OVLevellingChoices::targetLufsFor (int channels) const noexcept
{
    if (const auto* target = findTarget())
        return channels == 1 ? target->monoLufs : target->stereoLufs;

    return customLufs;
}

double OVLevellingChoices::ceilingDb() const noexcept
{
    if (const auto* target = findTarget())
        return target->ceilingDb;

    return customCeilingDb;
}

OVLevellingChoices OVLevellingChoices::load (const juce::PropertySet& settings)
{
    OVLevellingChoices choices;

    choices.targetId = settings.getValue (targetKey, choices.targetId);

    // The custom id has no entry in the table but is valid, so it is excepted; any other unknown
    // id becomes the first target.
    if (choices.targetId != ov::customTargetId && choices.findTarget() == nullptr)
        choices.targetId = ov::levellingTargets[0].id;

    choices.customLufs = readNumber (settings, customLufsKey, ov::lowestTargetLufs, ov::highestTargetLufs, choices.customLufs);
    choices.customCeilingDb = readNumber (settings, customCeilingKey, ov::lowestCeilingDb, ov::highestCeilingDb, choices.customCeilingDb);
    choices.rider = settings.getBoolValue (riderKey, true);
    choices.presetName = settings.getValue (presetKey);
    choices.besideInputs = settings.getBoolValue (besideKey, true);

    // Only a full path names a folder; anything else leaves the outputs beside their inputs.
    if (const auto folder = settings.getValue (folderKey); juce::File::isAbsolutePath (folder))
        choices.outputFolder = juce::File (folder);

    // Without a usable folder, "all in one folder" would have nowhere to write.
    if (choices.outputFolder == juce::File())
        choices.besideInputs = true;

    choices.container = levelling::containerForName (settings.getValue (formatKey));
    return choices;
}

void OVLevellingChoices::save (juce::PropertySet& settings) const
{
    settings.setValue (targetKey, targetId);
    settings.setValue (customLufsKey, customLufs);
    settings.setValue (customCeilingKey, customCeilingDb);
    settings.setValue (riderKey, rider);
    settings.setValue (presetKey, presetName);
    settings.setValue (besideKey, besideInputs);
    settings.setValue (folderKey, outputFolder.getFullPathName());
    // Kept without the extension's leading dot, "flac" for instance; an empty value means each
    // input's own container.
    settings.setValue (formatKey, container.has_value() ? levelling::extensionFor (*container).substring (1) : juce::String());
}
