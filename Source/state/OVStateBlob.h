#pragma once

#include <juce_core/juce_core.h>

/** The binary form in which the plug-in's state travels to a host and back: JUCE's binary XML.
    Little-endian throughout: the magic number, the length of the text in bytes, the UTF-8 XML
    text on one line, and a zero byte. Hosts keep these bytes in their projects, so the form
    never changes. */
namespace ov::stateBlob
{
constexpr juce::uint32 magic = 0x21324356;

/** The magic number and the length. */
constexpr int headerBytes = 8;

/** The header and the closing zero byte: what a blob holds besides its text. */
constexpr int overheadBytes = headerBytes + 1;

/** A blob around the given bytes of text, taken as they are. */
juce::MemoryBlock wrap (const void* text, size_t numBytes);

/** The blob of an XML document, written as JUCE's AudioProcessor::copyXmlToBinary writes it:
    the default declaration, a space and the elements, on a single line. */
juce::MemoryBlock write (const juce::XmlElement& xml);

/** The document inside a blob, through the bounded gate for outside XML, or null for a blob
    that is malformed, too large or too deeply nested. A length beyond the data is cut to the
    data, and a zero byte ends the text early. */
std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);
} // namespace ov::stateBlob
