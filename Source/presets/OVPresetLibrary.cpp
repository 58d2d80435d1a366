#include "presets/OVPresetLibrary.h"

#include "presets/OVFactoryPresets.h"
#include "state/OVBoundedXml.h"
#include "state/OVStateBlob.h"
#include "state/OVStateDocument.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
const juce::String userExtension { ".preset" };
const juce::String factoryExtension { ".vstpreset" };
const char xmlMarker[] = "<?xml";
constexpr size_t xmlMarkerLength = sizeof (xmlMarker) - 1;

bool containsControlCharacter (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return true;

    return false;
}

/** The XML text inside a host's preset file: from the first "<?xml" up to the zero byte that
    ends the plug-in state it wraps, or to the end of the file. Each byte becomes one character. */
juce::String findEmbeddedXml (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();

    for (size_t i = 0; i + xmlMarkerLength < size; ++i)
        if (std::memcmp (data + i, xmlMarker, xmlMarkerLength) == 0)
            return juce::String (data + i, size - i);

    return {};
}

/** Writes text (UTF-8, CR LF line ends) over target only once all of it is on disk. On any
    failure the target keeps its content and the temporary file is removed. */
bool replaceFileSafely (const juce::File& target, const juce::String& text)
{
    juce::MemoryOutputStream wanted;
    wanted.writeText (text, false, false, "\r\n");

    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream stream (temporary.getFile());

        if (! stream.openedOk())
            return false;

        stream.write (wanted.getData(), wanted.getDataSize());
        stream.flush(); // on POSIX this also syncs the file to the disk

        if (stream.getStatus().failed())
            return false;
    }

    // The stream does not notice a short write (a full disk, a file size limit), so what
    // reached the disk is compared with what was meant.
    const auto written = ov::readSmallRegularFile (temporary.getFile());

    if (! written.has_value() || written->getSize() != wanted.getDataSize()
        || std::memcmp (written->getData(), wanted.getData(), wanted.getDataSize()) != 0)
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace

OVPresetLibrary::OVPresetLibrary (juce::AudioProcessorValueTreeState& parameterState,
                                  const juce::File& presetFolder,
                                  const juce::StringArray& factoryPresetNames)
    : apvts (parameterState)
    , folder (presetFolder)
    , factoryNames (factoryPresetNames)
{
}

juce::File OVPresetLibrary::getDefaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getParentDirectory()
        .getChildFile ("Audio/Presets/Quillory/Volmira");
}

juce::StringArray OVPresetLibrary::scanUserPresets() const
{
    juce::StringArray names;

    if (folder.exists())
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + userExtension))
            names.add (file.getFileNameWithoutExtension());

    return names;
}

void OVPresetLibrary::load (const juce::String& name, bool isFactory)
{
    const auto file = folder.getChildFile (name + (isFactory ? factoryExtension : userExtension));

    // A factory preset that the folder does not hold comes from the copy compiled into the
    // plug-in; one that it does hold (a host's file saved under that name) is read from there.
    const auto bytes = isFactory && ! file.exists() ? ov::factory::embeddedFile (name) : ov::readSmallRegularFile (file);

    if (! bytes.has_value())
        return;

    applyXml (isFactory ? findEmbeddedXml (*bytes) : bytes->toString());
}

void OVPresetLibrary::applyXml (const juce::String& xmlText)
{
    const auto root = ov::parseBoundedXml (xmlText);

    if (root == nullptr)
        return;

    switch (ov::classifyDocument (*root))
    {
        case ov::DocumentKind::parameterList:
            applyParameterList (*root);
            break;
        case ov::DocumentKind::wholeState:
            restoreWholeState (*root);
            break;
        case ov::DocumentKind::foreign:
            break;
    }
}

void OVPresetLibrary::applyParameterList (const juce::XmlElement& root)
{
    // The value each parameter ends with, in the order the parameters first appear, so that
    // each is set once, in a gesture of its own: a host records the load as one change.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> values;

    for (auto* child : root.getChildIterator())
    {
        auto* parameter = apvts.getParameter (child->getStringAttribute ("id"));
        const auto value = ov::readNumber (child->getStringAttribute ("value"));

        // A value that reads as NaN says nothing, so its parameter keeps the value it has.
        if (parameter == nullptr || std::isnan (value))
            continue;

        // Clamped while still a double: an infinity or a number beyond float's range then
        // lands on the range's end instead of overflowing the narrowing.
        const auto& range = parameter->getNormalisableRange();
        const auto clamped = (float) juce::jlimit ((double) range.start, (double) range.end, value);
        const auto seen = std::find_if (values.begin(), values.end(), [parameter] (const auto& entry)
                                        { return entry.first == parameter; });

        if (seen != values.end())
            seen->second = clamped;
        else
            values.emplace_back (parameter, clamped);
    }

    for (const auto& [parameter, value] : values)
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        parameter->endChangeGesture();
    }
}

void OVPresetLibrary::restoreWholeState (const juce::XmlElement& root)
{
    // A whole state goes through the processor's own restore, as a host's would: on its own
    // the parameter state would reset every parameter the file lacks to its default. It is
    // wrapped as a value tree, which drops text: JUCE's single-line writer crashes on an element
    // that follows text inside another element.
    const auto xml = juce::ValueTree::fromXml (root).createXml();

    if (xml == nullptr)
        return;

    const auto blob = ov::stateBlob::write (*xml);
    const auto& parameters = apvts.processor.getParameters();

    // The restore sets the parameters itself; each of them changes inside a gesture of its own.
    for (auto* parameter : parameters)
        parameter->beginChangeGesture();

    apvts.processor.setStateInformation (blob.getData(), (int) blob.getSize());

    for (auto* parameter : parameters)
        parameter->endChangeGesture();
}

juce::File OVPresetLibrary::getSafePresetFile (const juce::String& name) const
{
    // The typed name must stay a plain file name: no separator of any platform, no "." or
    // "..", nothing that getChildFile would read as a path elsewhere (such as a leading "~").
    if (name == "." || name == ".." || name.containsAnyOf ("/\\:") || containsControlCharacter (name))
        return {};

    const auto fileName = name + userExtension;
    const auto file = folder.getChildFile (fileName);

    if (file.getParentDirectory() != folder || file.getFileName() != fileName)
        return {};

    return file;
}

bool OVPresetLibrary::save (const juce::String& name)
{
    const auto file = getSafePresetFile (name);

    if (file == juce::File())
        return false;

    // Ok when the folder is there already.
    if (folder.createDirectory().failed())
        return false;

    const auto state = apvts.copyState();

    if (! state.isValid())
        return false;

    const auto xml = state.createXml();
    return xml != nullptr && replaceFileSafely (file, xml->toString());
}
