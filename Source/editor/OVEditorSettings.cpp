#include "editor/OVEditorSettings.h"

#include "state/OVBoundedXml.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr auto zoomKey = "zoomPercent";
constexpr auto rootTag = "PROPERTIES"; // as juce::PropertiesFile writes its XML

// The file holds a line or two; anything much larger is not ours.
constexpr size_t maxSettingsBytes = 4096;
} // namespace

namespace ov::zoom
{
bool isChoice (int percent) noexcept
{
    return std::find (choices.begin(), choices.end(), percent) != choices.end();
}
} // namespace ov::zoom

OVEditorSettings::OVEditorSettings (const juce::File& settingsFile)
    : file (settingsFile)
{
    const auto bytes = ov::readSmallRegularFile (file, maxSettingsBytes);

    if (! bytes.has_value())
        return;

    const auto xml = ov::parseBoundedXml (bytes->toString());

    if (xml == nullptr || ! xml->hasTagName (rootTag))
        return;

    juce::PropertySet values;
    values.restoreFromXml (*xml);
    const auto stored = ov::readNumber (values.getValue (zoomKey));

    // A whole number of percent that is one of the choices; NaN and infinities fail both tests.
    if (stored == std::floor (stored) && std::abs (stored) < 1000.0 && ov::zoom::isChoice ((int) stored))
        zoomPercent = (int) stored;
}

bool OVEditorSettings::setZoomPercent (int percent)
{
    if (! ov::zoom::isChoice (percent))
        return false;

    zoomPercent = percent;

    juce::PropertySet values;
    values.setValue (zoomKey, zoomPercent);
    const auto xml = values.createXml (rootTag);

    // A folder in the file's place is left as it is (Wine's rename would replace even that).
    if (file.isDirectory() || ! file.getParentDirectory().createDirectory())
        return false;

    // Moved over the old file only once complete, so a full disk leaves the last choice readable.
    juce::TemporaryFile temporary (file);
    return xml->writeTo (temporary.getFile()) && temporary.overwriteTargetFileWithTemporary();
}
