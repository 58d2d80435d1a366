/*
 * Writes and reads the same layout, with the header checked before any text goes to the parser.
 */
#include "state/OVStateBlob.h"

#include "state/OVBoundedXml.h"

#include <cstring>

namespace ov::stateBlob
{
juce::MemoryBlock wrap (const void* text, size_t numBytes)
{
    juce::MemoryOutputStream blob;
    blob.writeInt ((int) magic);
    blob.writeInt ((int) numBytes);
    blob.write (text, numBytes);
    // The closing zero is not counted in the length written above.
    blob.writeByte (0);
    return blob.getMemoryBlock();
}

juce::MemoryBlock write (const juce::XmlElement& xml)
{
    const auto text = xml.toString (juce::XmlElement::TextFormat().singleLine());
    return wrap (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerBytes || sizeInBytes > maxDocumentBytes)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    // A length of 2^31 or more has turned negative in the cast and is refused here too.
    if (juce::ByteOrder::littleEndianInt (bytes) != magic || length <= 0)
        return nullptr;

    const auto* text = bytes + headerBytes;
    // A blob of 20 bytes that claims 50 of text has 12 available.
    const auto available = (size_t) juce::jmin (sizeInBytes - headerBytes, length);
    return parseBoundedXml (juce::String::fromUTF8 (text, (int) strnlen (text, available)));
}
} // namespace ov::stateBlob
