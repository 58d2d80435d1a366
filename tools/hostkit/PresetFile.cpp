#include "PresetFile.h"

#include "state/OVBoundedXml.h"

#include <cmath>

namespace volmira
{
namespace
{
    // The layout of the plug-in's state blob: JUCE's binary XML (magic number, length, UTF-8 text
    // and a zero byte), which its setStateInformation reads through the bounded parser.
    constexpr juce::uint32 stateBlobMagic = 0x21324356;
    constexpr size_t stateBlobOverhead = 9;
    constexpr size_t maxPresetBytes = (size_t) ov::maxDocumentBytes - stateBlobOverhead;

    juce::MemoryBlock makeStateBlob (const juce::MemoryBlock& text)
    {
        juce::MemoryOutputStream blob;
        blob.writeInt ((int) stateBlobMagic);
        blob.writeInt ((int) (text.getSize() + 1));
        blob.write (text.getData(), text.getSize());
        blob.writeByte (0);
        return blob.getMemoryBlock();
    }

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
        if (! root.getTagName().equalsIgnoreCase ("Parameters"))
            return "not a Volmira preset (its root element is <" + root.getTagName() + ">)";

        for (auto* child : root.getChildIterator())
            if (child->hasAttribute ("value") && std::isnan (ov::readNumber (child->getStringAttribute ("value"))))
                return "the value of \"" + child->getStringAttribute ("id") + "\" is not a number";

        return std::nullopt;
    }
} // namespace

std::optional<juce::MemoryBlock> readPresetAsHostedState (const juce::File& file, juce::String& error)
{
    const auto bytes = ov::readSmallRegularFile (file, maxPresetBytes);

    if (! bytes.has_value())
    {
        error = "cannot read preset " + file.getFullPathName() + ": not a readable regular file of at most 64 KB ("
                + juce::String (maxPresetBytes) + " bytes, what fits the plug-in's state)";
        return std::nullopt;
    }

    const auto root = ov::parseBoundedXml (bytes->toString());
    const auto problem = root == nullptr ? std::optional<juce::String> ("not well-formed XML of the size and depth a preset has")
                                         : findProblem (*root);
    if (problem.has_value())
    {
        error = "cannot use preset " + file.getFullPathName() + ": " + *problem;
        return std::nullopt;
    }

    return wrapForVst3Host (makeStateBlob (*bytes));
}
} // namespace volmira
