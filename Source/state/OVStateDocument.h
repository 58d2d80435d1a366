#pragma once

#include <juce_core/juce_core.h>

namespace ov
{
/** The type of the parameter state tree, and the root element of its XML. */
inline const juce::Identifier stateType { "Parameters" };

/** What a parameter document's root element makes of it: a list of parameter values (the root
    is exactly "Parameters"), a whole state to restore (the same name in other letter case; the
    state restore takes both), or nothing. */
enum class DocumentKind
{
    parameterList,
    wholeState,
    foreign
};

DocumentKind classifyDocument (const juce::XmlElement& root);
} // namespace ov
