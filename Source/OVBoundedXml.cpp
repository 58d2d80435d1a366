/*
 * Guards juce::XmlDocument, whose parser recurses once for each nested element, by scanning the
 * text first without recursion. The scan moves a single cursor from one '<' to the next; helpers
 * that take the cursor by reference advance it past a comment, instruction or tag, and a depth
 * counter follows the open elements. Only text that passes the size and depth checks is parsed, so
 * a null result can mean either a refusal or a parse failure.
 */
#include "OVBoundedXml.h"

namespace ov
{
namespace
{
using Cursor = juce::String::CharPointerType;

bool startsWith (Cursor p, const char* prefix)
{
    // The text's terminating zero matches no prefix character, so the comparison stops there and
    // never reads beyond the end.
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

bool isNameCharacter (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.' || c >= 0x80;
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

        // Reading p[1] is within bounds because at least the terminating zero follows the '/'. A
        // '/' anywhere else between attributes fails the name check below.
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

        // Inside quotes '<' and '>' are plain characters, so a="x>y" does not end the tag early.
        // The end of the text differs from the quote and is caught in the body.
        for (++p; *p != quote; ++p)
            if (p.isEmpty())
                return TagEnd::malformed;

        ++p;
    }
}
} // namespace

bool hasBoundedNesting (const juce::String& text, int maxDepth)
{
    int depth = 0;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, "<!--"))
        {
            if (! skipPast (p, "-->"))
                return true; // the parser stops at an unterminated comment
        }
        else if (startsWith (p, "<?"))
        {
            if (! skipPast (p, "?>"))
                return true;
        }
        else if (startsWith (p, "<!"))
        {
            return false; // document types, entity declarations and CDATA have no place here
        }
        else if (startsWith (p, "</"))
        {
            // Clamped so that stray end tags cannot build up credit: at -2, two further levels
            // would slip under the limit.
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

            // Self-closing tags add no level. With maxDepth 2, <a><b/><c> reaches 2 and passes,
            // while <a><b><c> reaches 3 and is refused.
            if (end == TagEnd::open && ++depth > maxDepth)
                return false;
        }
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parseBoundedXml (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > (size_t) maxDocumentBytes || ! hasBoundedNesting (text))
        return nullptr;

    return juce::XmlDocument (text).getDocumentElement();
}
} // namespace ov
