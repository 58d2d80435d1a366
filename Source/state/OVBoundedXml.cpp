#include "state/OVBoundedXml.h"

#include "state/OVRegularFile.h"

#include <cstring>

namespace ov
{
namespace
{
    using Cursor = juce::String::CharPointerType;

    bool startsWith (Cursor p, const char* prefix)
    {
        for (; *prefix != 0; ++prefix, ++p)
            if (*p != (juce::juce_wchar) *prefix)
                return false;

        return true;
    }

    /** Moves past the next occurrence of terminator; false when there is none. */
    bool skipPast (Cursor& p, const char* terminator)
    {
        for (; ! p.isEmpty(); ++p)
        {
            if (startsWith (p, terminator))
            {
                p += (int) std::strlen (terminator);
                return true;
            }
        }

        return false;
    }

    /** Moves past an entity reference, from its '&' to just after its ';', where the parser reads it
    the same way: the five named entities and character references of a few digits. False for
    anything else, because the parser reads an unknown name up to the next ';' anywhere in the
    text, and a broken character reference up to twelve characters on, quotes and tags included:
    it would then take what this scan reads as a quoted value for elements, or the other way
    round. */
    bool skipEntity (Cursor& p)
    {
        ++p;

        for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = (int) std::strlen (name);

            if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
            {
                p += length;
                return true;
            }
        }

        if (*p != '#')
            return false;

        ++p;
        const auto isHex = *p == 'x' || *p == 'X';

        if (isHex)
            ++p;

        const auto isDigit = [isHex] (juce::juce_wchar c)
        { return isHex ? juce::CharacterFunctions::getHexDigitValue (c) >= 0 : (c >= '0' && c <= '9'); };
        const auto maxDigits = isHex ? 8 : 12;
        auto digits = 0;

        for (; digits < maxDigits && isDigit (*p); ++digits)
            ++p;

        if (digits == 0 || *p != ';')
            return false;

        ++p;
        return true;
    }

    /** What the parser takes for a character of a name. A character it does not take ends the tag
    for it, and what follows is read as the element's text, so the scan must stop there too. */
    bool isNameCharacter (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    enum class TagEnd
    {
        open,
        selfClosing,
        malformed
    };

    /** Reads a start tag from just after its '<' to just after its '>', the way the parser reads
    one: a name, then name="value" or name='value' pairs. */
    TagEnd readStartTag (Cursor& p)
    {
        p.incrementToEndOfWhitespace();

        if (! isNameCharacter (*p))
            return TagEnd::malformed;

        while (isNameCharacter (*p))
            ++p;

        for (;;)
        {
            p.incrementToEndOfWhitespace();
            const auto c = *p;

            if (c == '>')
            {
                ++p;
                return TagEnd::open;
            }

            if (c == '/' && p[1] == '>')
            {
                p += 2;
                return TagEnd::selfClosing;
            }

            if (! isNameCharacter (c))
                return TagEnd::malformed;

            while (isNameCharacter (*p))
                ++p;

            p.incrementToEndOfWhitespace();

            if (*p != '=')
                return TagEnd::malformed;

            ++p;
            p.incrementToEndOfWhitespace();
            const auto quote = *p;

            if (quote != '"' && quote != '\'')
                return TagEnd::malformed;

            for (++p; *p != quote;)
            {
                if (p.isEmpty())
                    return TagEnd::malformed;

                if (*p != '&')
                    ++p;
                else if (! skipEntity (p))
                    return TagEnd::malformed;
            }

            ++p;
        }
    }

    /** True when the text's bytes are canonical UTF-8. A juce::String takes its bytes on trust: it
    steps past the end of a broken sequence, and writes an overlong one back shorter than it
    counts it. */
    bool isCanonicalUtf8 (const juce::String& text)
    {
        const auto* bytes = text.toRawUTF8();
        const auto size = std::strlen (bytes);
        return juce::CharPointer_UTF8::isValidString (bytes, (int) size) && text.getNumBytesAsUTF8() == size;
    }
} // namespace

bool hasBoundedNesting (const juce::String& text, int maxDepth)
{
    int depth = 0;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        if (*p == '&')
        {
            if (! skipEntity (p))
                return false;

            continue;
        }

        if (*p != '<')
        {
            ++p;
            continue;
        }

        // The parser looks for a comment's or an instruction's end only after its opening, so
        // "<!-->" and "<?>" open one that ends further on.
        if (startsWith (p, "<!--"))
        {
            p += 4;

            if (! skipPast (p, "-->"))
                return true; // the parser stops at an unterminated comment
        }
        else if (startsWith (p, "<?"))
        {
            // Inside an element, the parser loops for ever on one that text follows.
            if (depth > 0)
                return false;

            p += 2;

            if (! skipPast (p, "?>"))
                return true;
        }
        else if (startsWith (p, "<!"))
        {
            return false; // document types, entity declarations and CDATA have no place here
        }
        else if (startsWith (p, "</"))
        {
            depth = juce::jmax (0, depth - 1);

            if (! skipPast (p, ">"))
                return true;
        }
        else
        {
            ++p;
            const auto end = readStartTag (p);

            if (end == TagEnd::malformed)
                return false;

            if (end == TagEnd::open && ++depth > maxDepth)
                return false;
        }
    }

    return true;
}

double readNumber (const juce::String& text)
{
    constexpr int maxExponentDigits = 9;

    auto p = text.getCharPointer().findEndOfWhitespace();

    if (*p == '-' || *p == '+')
        ++p;

    while (p.isDigit() || *p == '.')
        ++p;

    if (*p != 'e' && *p != 'E')
        return text.getDoubleValue();

    ++p;

    if (*p == '-' || *p == '+')
        ++p;

    while (*p == '0')
        ++p;

    const auto exponentDigits = p;

    while (p.isDigit())
        ++p;

    if (exponentDigits.lengthUpTo (p) <= (size_t) maxExponentDigits)
        return text.getDoubleValue();

    return (juce::String (text.getCharPointer(), exponentDigits) + juce::String::repeatedString ("9", maxExponentDigits)
            + juce::String (p))
        .getDoubleValue();
}

std::unique_ptr<juce::XmlElement> parseBoundedXml (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > (size_t) maxDocumentBytes || ! isCanonicalUtf8 (text) || ! hasBoundedNesting (text))
        return nullptr;

    return juce::XmlDocument (text).getDocumentElement();
}

std::optional<juce::MemoryBlock> readSmallRegularFile (const juce::File& file, size_t maxBytes)
{
    OVRegularFile regularFile (file, maxBytes);

    if (! regularFile.isOpen())
        return {};

    // One byte of room beyond the cap tells a file that grew since it was opened from one that fits.
    juce::MemoryBlock bytes (maxBytes + 1);
    size_t total = 0;

    while (total < bytes.getSize())
    {
        const auto count = regularFile.read (static_cast<char*> (bytes.getData()) + total, bytes.getSize() - total);

        if (count == 0)
            break;

        if (count < 0)
            return {};

        total += (size_t) count;
    }

    if (total > maxBytes)
        return {};

    bytes.setSize (total);
    return bytes;
}
} // namespace ov
