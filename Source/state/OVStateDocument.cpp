/*
 * Tests the exact name first, so "Parameters" is a list and "PARAMETERS" a whole state.
 */
#include "state/OVStateDocument.h"

namespace ov
{
DocumentKind classifyDocument (const juce::XmlElement& root)
{
    const auto& tag = root.getTagName();

    if (tag == stateType.toString())
        return DocumentKind::parameterList;

    return tag.equalsIgnoreCase (stateType.toString()) ? DocumentKind::wholeState : DocumentKind::foreign;
}
} // namespace ov
