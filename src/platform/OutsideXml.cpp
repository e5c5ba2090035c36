#include "platform/OutsideXml.h"

#include "platform/PlatformLog.h"

#include <rapidxml/rapidxml.hpp>

#include <cstring>

namespace vxplatform
{
namespace
{
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// The characters RapidXML takes into an element's and an attribute's name.
bool IsNameChar(char c) { return c && !IsSpace(c) && c != '/' && c != '>' && c != '?'; }
bool IsAttributeNameChar(char c) { return IsNameChar(c) && c != '<' && c != '=' && c != '!'; }

// A walk of the text the way RapidXML's parse with the default flags walks it, counting only
// the element levels it descends into. Where RapidXML would stop with an error, the walk ends
// too: nothing past that point is ever parsed.
class NestingWalk
{
public:
    NestingWalk(const char* text, unsigned limit) : mText(text), mAt(text), mLimit(limit) {}

    unsigned Run()
    {
        if (std::strncmp(mAt, "\xEF\xBB\xBF", 3) == 0) mAt += 3;
        unsigned depth = 0;
        for (;;)
        {
            if (depth == 0)
            {
                SkipSpace();
                if (*mAt != '<') break; // the end of the text, or an error
            }
            else
            {
                while (*mAt && *mAt != '<') ++mAt; // character data
                if (!*mAt) break;
            }
            ++mAt;
            if (*mAt == '/')
            {
                if (depth == 0 || !CloseTag()) break;
                --depth;
                continue;
            }
            const char* opening = mAt - 1;
            const int element = Node();
            if (element < 0) break;
            if (element == 1)
            {
                if (++depth > mDeepest)
                {
                    mDeepest = depth;
                    mDeepestAt = static_cast<std::size_t>(opening - mText);
                }
                if (mDeepest > mLimit) break;
            }
        }
        return mDeepest;
    }

    std::size_t DeepestAt() const { return mDeepestAt; }

private:
    void SkipSpace()
    {
        while (IsSpace(*mAt)) ++mAt;
    }
    bool SkipPast(const char* end)
    {
        const char* found = std::strstr(mAt, end);
        if (!found) return false;
        mAt = found + std::strlen(end);
        return true;
    }
    bool CloseTag()
    {
        ++mAt;
        while (IsNameChar(*mAt)) ++mAt;
        SkipSpace();
        if (*mAt != '>') return false;
        ++mAt;
        return true;
    }
    bool Doctype()
    {
        while (*mAt != '>')
        {
            if (!*mAt) return false;
            if (*mAt++ != '[') continue;
            for (int brackets = 1; brackets > 0; ++mAt)
            {
                if (!*mAt) return false;
                if (*mAt == '[') ++brackets;
                else if (*mAt == ']') --brackets;
            }
        }
        ++mAt;
        return true;
    }
    // An element's start tag: 1 when its contents follow, 0 when it closed itself.
    int StartTag()
    {
        const char* name = mAt;
        while (IsNameChar(*mAt)) ++mAt;
        if (mAt == name) return -1;
        SkipSpace();
        while (IsAttributeNameChar(*mAt))
        {
            while (IsAttributeNameChar(*mAt)) ++mAt;
            SkipSpace();
            if (*mAt != '=') return -1;
            ++mAt;
            SkipSpace();
            const char quote = *mAt;
            if (quote != '"' && quote != '\'') return -1;
            const char* end = std::strchr(mAt + 1, quote);
            if (!end) return -1;
            mAt = end + 1;
            SkipSpace();
        }
        if (*mAt == '>')
        {
            ++mAt;
            return 1;
        }
        if (mAt[0] == '/' && mAt[1] == '>')
        {
            mAt += 2;
            return 0;
        }
        return -1;
    }
    // The node after a '<': 1 for an element with contents, 0 for one without or for markup
    // that holds no elements, -1 where RapidXML stops.
    int Node()
    {
        if (*mAt == '?') return SkipPast("?>") ? 0 : -1;
        if (*mAt != '!') return StartTag();
        if (std::strncmp(mAt, "!--", 3) == 0)
        {
            mAt += 3;
            return SkipPast("-->") ? 0 : -1;
        }
        if (std::strncmp(mAt, "![CDATA[", 8) == 0)
        {
            mAt += 8;
            return SkipPast("]]>") ? 0 : -1;
        }
        if (std::strncmp(mAt, "!DOCTYPE", 8) == 0 && IsSpace(mAt[8]))
        {
            mAt += 9;
            return Doctype() ? 0 : -1;
        }
        const char* end = std::strchr(mAt, '>');
        if (!end) return -1;
        mAt = end + 1;
        return 0;
    }

    const char* mText;
    const char* mAt;
    unsigned mLimit;
    unsigned mDeepest = 0;
    std::size_t mDeepestAt = 0;
};
}

unsigned XmlNestingDepth(const char* text, unsigned limit, std::size_t* offset)
{
    NestingWalk walk(text, limit);
    const unsigned depth = walk.Run();
    if (offset) *offset = walk.DeepestAt();
    return depth;
}

bool ParseOutsideXml(rapidxml::xml_document<char>& document, char* text, XmlParseFailure* failure)
{
    document.clear();
    std::size_t deepestAt = 0;
    if (XmlNestingDepth(text, kOutsideXmlMaxDepth, &deepestAt) > kOutsideXmlMaxDepth)
    {
        if (failure) *failure = {deepestAt, "elements nested deeper than " + std::to_string(kOutsideXmlMaxDepth) + " levels"};
        return false;
    }
    try
    {
        document.parse<0>(text);
        return true;
    }
    catch (const rapidxml::parse_error& e)
    {
        document.clear();
        if (failure)
        {
            const char* where = e.where<char>();
            failure->offset = where && where >= text ? static_cast<std::size_t>(where - text) : 0;
            failure->reason = e.what();
        }
        return false;
    }
}

bool ParseOutsideXml(rapidxml::xml_document<char>& document, char* text, const char* category, const std::string& source)
{
    XmlParseFailure failure;
    if (ParseOutsideXml(document, text, &failure)) return true;
    PlatformLog(category, 1, "%s: not readable as XML at offset %zu (%s)", source.c_str(), failure.offset,
                failure.reason.c_str());
    return false;
}
}
