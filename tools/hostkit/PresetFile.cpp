#include "PresetFile.h"

#include "Vst3PresetFile.h"
#include "state/OVBoundedXml.h"
#include "state/OVStateBlob.h"
#include "state/OVStateDocument.h"

#include <cmath>

namespace host
{
namespace
{
    // The largest preset whose text still fits in a state blob that the plug-in reads.
    constexpr size_t maxPresetBytes = (size_t) (ov::maxDocumentBytes - ov::stateBlob::overheadBytes);

    // A VST3 preset file holds such a state and the host's chunks around it (its controller's
    // state, a host's description of the preset): far less than this.
    constexpr size_t maxVst3PresetBytes = (size_t) ov::maxDocumentBytes * 16;

    /** What JUCE's VST3 host keeps for a plug-in: the component's state, base64 in XML. Without a
    controller state of its own, the controller is given the component's. */
    juce::MemoryBlock wrapForVst3Host (const juce::MemoryBlock& componentState)
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());

        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary (state, wrapped);
        return wrapped;
    }

    std::optional<juce::String> findProblem (const juce::XmlElement& root)
    {
        // The plug-in restores a "Parameters" document in any letter case and ignores anything else.
        if (ov::classifyDocument (root) == ov::DocumentKind::foreign)
            return "not a Volmira preset (its root element is <" + root.getTagName() + ">)";

        for (auto* child : root.getChildIterator())
            if (child->hasAttribute ("value") && std::isnan (ov::readNumber (child->getStringAttribute ("value"))))
                return "the value of \"" + child->getStringAttribute ("id") + "\" is not a number";

        return std::nullopt;
    }
} // namespace

std::optional<HostedPreset> readPresetForHost (const juce::File& file, juce::String& error)
{
    if (! file.exists())
    {
        error = "preset not found: " + file.getFullPathName();
        return std::nullopt;
    }

    const auto isVst3Preset = file.hasFileExtension ("vstpreset");
    const auto maxBytes = isVst3Preset ? maxVst3PresetBytes : maxPresetBytes;
    const auto bytes = ov::readSmallRegularFile (file, maxBytes);

    if (! bytes.has_value())
    {
        error = "cannot read preset " + file.getFullPathName() + ": not a readable regular file of at most "
                + (isVst3Preset ? juce::String ("1 MB (") : juce::String ("64 KB (")) + juce::String (maxBytes)
                + (isVst3Preset ? " bytes)" : " bytes, what fits the plug-in's state)");
        return std::nullopt;
    }

    // A VST3 preset file gives the plug-in the component state inside it, as a VST3 host does;
    // a ".preset" file is the XML of that state.
    juce::MemoryBlock componentState;
    std::unique_ptr<juce::XmlElement> root;
    std::optional<juce::String> problem;

    if (isVst3Preset)
    {
        juce::String reason;
        const auto contents = readVst3PresetFile (*bytes, reason);

        if (! contents.has_value())
            problem = reason;
        else if (contents->classId != volmiraVst3ClassId())
            problem = "it is a preset of another plug-in (class " + contents->classId + ", Volmira's is " + volmiraVst3ClassId() + ")";
        else
        {
            componentState = contents->componentState;
            root = ov::stateBlob::read (componentState.getData(), (int) componentState.getSize());
            problem = root == nullptr ? std::optional<juce::String> ("its component state is not Volmira's saved state of the size and depth a preset has")
                                      : findProblem (*root);
        }
    }
    else
    {
        componentState = ov::stateBlob::wrap (bytes->getData(), bytes->getSize());
        root = ov::parseBoundedXml (bytes->toString());
        problem = root == nullptr ? std::optional<juce::String> ("not well-formed XML of the size and depth a preset has")
                                  : findProblem (*root);
    }

    if (problem.has_value())
    {
        error = "cannot use preset " + file.getFullPathName() + ": " + *problem;
        return std::nullopt;
    }

    HostedPreset preset { wrapForVst3Host (componentState), {} };

    for (auto* child : root->getChildIterator())
    {
        const auto attribute = [child] (const char* name)
        { return child->hasAttribute (name) ? std::optional<juce::String> (child->getStringAttribute (name)) : std::nullopt; };

        preset.rows.push_back ({ (int) preset.rows.size() + 1, attribute ("id"), attribute ("value"), child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) });
    }

    return preset;
}
} // namespace host
