#include "state/OVStateRestore.h"

#include "state/OVBoundedXml.h"
#include "state/OVStateBlob.h"
#include "state/OVStateDocument.h"

#include <cmath>

namespace ov
{
namespace
{
    /** The tree a document restores, in the form that the next save writes: an attribute that an
    element repeats keeps the one value that the saved XML holds, so that a saved state restores
    exactly what this restore set. */
    juce::ValueTree readStateTree (const juce::XmlElement& xml)
    {
        const auto asSaved = juce::ValueTree::fromXml (xml).createXml();
        return asSaved != nullptr ? juce::ValueTree::fromXml (*asSaved) : juce::ValueTree();
    }

    /** True when the tree, saved as a state blob, would be small enough to be read back: the text
    of other elements and attributes grows when it is written again with escaped characters. */
    bool fitsInStateBlob (const juce::ValueTree& tree)
    {
        const auto xml = tree.createXml();

        if (xml == nullptr)
            return false;

        const auto textBytes = xml->toString (juce::XmlElement::TextFormat().singleLine()).getNumBytesAsUTF8();
        return textBytes + (size_t) stateBlob::overheadBytes <= (size_t) maxDocumentBytes;
    }

    void keepCurrentValuesWhereNotGiven (juce::ValueTree& restored, const juce::AudioProcessorValueTreeState& current)
    {
        // A parameter's value text becomes a number here, once.
        for (auto child : restored)
        {
            auto* currentValue = current.getRawParameterValue (child.getProperty ("id").toString());
            auto* value = child.getPropertyPointer ("value");

            if (currentValue != nullptr && value != nullptr && value->isString())
            {
                const auto number = readNumber (value->toString());
                child.setProperty ("value", std::isnan (number) ? (double) currentValue->load() : number, nullptr);
            }
        }

        juce::StringArray missingIds;

        for (auto* parameter : current.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (! restored.getChildWithProperty ("id", ranged->paramID).isValid())
                    missingIds.add (ranged->paramID);

        missingIds.sort (false);

        for (const auto& id : missingIds)
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", (double) current.getRawParameterValue (id)->load(), nullptr);
            restored.appendChild (child, nullptr);
        }
    }
} // namespace

std::optional<juce::ValueTree> stateToRestore (const void* data, int sizeInBytes, const juce::AudioProcessorValueTreeState& current)
{
    const auto xml = stateBlob::read (data, sizeInBytes);

    if (xml == nullptr || classifyDocument (*xml) == DocumentKind::foreign)
        return std::nullopt;

    auto restored = readStateTree (*xml);
    keepCurrentValuesWhereNotGiven (restored, current);

    // A state that could not be read back once saved is refused, like one too large to read.
    if (! fitsInStateBlob (restored))
        return std::nullopt;

    return restored;
}
} // namespace ov
