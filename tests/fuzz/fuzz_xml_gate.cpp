// The XML gate against JUCE's parser: any text. The gate's scan must read a document as the
// parser does; where the two disagree about nesting, a processing instruction the scan placed
// outside the root can end up inside an element, where the parser loops for ever. Such a
// disagreement shows here as a hang, or, in a document the parser accepts, as a tree deeper than
// the scan counted. The target needs no plug-in, so it runs many times faster than the state and
// preset targets.

#include "state/OVBoundedXml.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
/** The deepest nesting the scan counts in the text, or -1 when it refuses the text at every
    depth the gate allows. */
int getScannedDepth (const juce::String& text)
{
    for (int depth = 0; depth <= ov::maxElementDepth; ++depth)
        if (ov::hasBoundedNesting (text, depth))
            return depth;

    return -1;
}

/** How many levels of the tree were certainly written with an open tag: an element with
    content was, but one without may have been self-closing, which the scan does not count. */
int getOpenedDepth (const juce::XmlElement& element)
{
    if (element.isTextElement() || element.getNumChildElements() == 0)
        return 0;

    int deepestChild = 0;

    for (const auto* child : element.getChildIterator())
        deepestChild = juce::jmax (deepestChild, getOpenedDepth (*child));

    return 1 + deepestChild;
}

/** The text as a juce::String when its bytes are canonical UTF-8 without a NUL, as the gate
    requires of everything it lets through. */
bool readCanonicalText (const uint8_t* data, size_t size, juce::String& text)
{
    const auto* bytes = reinterpret_cast<const char*> (data);

    if (std::memchr (bytes, 0, size) != nullptr || ! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return false;

    text = juce::String::fromUTF8 (bytes, (int) size);
    return text.getNumBytesAsUTF8() == size;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String text;

    if (size > (size_t) ov::maxDocumentBytes || ! readCanonicalText (data, size, text))
        return 0;

    const auto scannedDepth = getScannedDepth (text);

    if (scannedDepth < 0)
        return 0;

    if (const auto root = juce::XmlDocument (text).getDocumentElement())
    {
        const auto openedDepth = getOpenedDepth (*root);

        if (openedDepth > scannedDepth)
        {
            std::fprintf (stderr, "\nInvariant broken: the parser opened %d levels where the gate counted %d\n", openedDepth, scannedDepth);
            std::abort();
        }
    }

    return 0;
}
