#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The one gate through which outside XML (a host's state blob, a preset file) reaches the
    parser. A real state or preset is a few hundred bytes, two levels deep, with no document
    type declaration; anything far beyond that is refused before the parser sees it, because
    JUCE's parser recurses once per nesting level and expands declared entities. */
namespace ov
{
/** The largest state blob or preset file that is read at all. */
constexpr int maxDocumentBytes = 64 * 1024;

/** The deepest element nesting that is parsed. */
constexpr int maxElementDepth = 8;

/** True when the text's elements nest no deeper than maxDepth and it holds nothing but
    elements, attributes, text, the five named entities and character references, comments and,
    outside the root element, processing instructions. A cheap scan that never parses: anything
    it does not recognise counts as too deep. */
bool hasBoundedNesting (const juce::String& text, int maxDepth = maxElementDepth);

/** The number at the start of the text, as juce::String::getDoubleValue reads it (NaN for
    "nan", an infinity for "inf" or a number too large for a double). JUCE's parser collects an
    exponent's digits in an int, which overflows past nine significant digits; a longer exponent
    is read as nine nines, which gives the same result. Use it for every number read from
    outside text. */
double readNumber (const juce::String& text);

/** The document's root element, or null for text that is too large, is not canonical UTF-8,
    nests too deeply or does not parse. */
std::unique_ptr<juce::XmlElement> parseBoundedXml (const juce::String& text);

/** The whole content of a regular file of at most maxBytes, or nothing. Preset files are read
    on the message thread, so a name that leads to a FIFO (which would wait for a writer), a
    device (which may never end) or a huge file must be turned away before a single byte is
    read: the file is opened without blocking and judged by what was opened. */
std::optional<juce::MemoryBlock> readSmallRegularFile (const juce::File& file, size_t maxBytes = (size_t) maxDocumentBytes);
} // namespace ov
