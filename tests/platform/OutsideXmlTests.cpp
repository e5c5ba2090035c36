// The one parse of outside XML: its nesting walk counts the element levels RapidXML would
// descend into (and nothing hidden in comments, sections or attribute values), a text nested
// past the bound is refused before RapidXML sees it, and damaged texts leave an empty document.
#include "platform/OutsideXml.h"

#include <gtest/gtest.h>
#include <rapidxml/rapidxml.hpp>

#include <vector>

using vxplatform::kOutsideXmlMaxDepth;
using vxplatform::ParseOutsideXml;
using vxplatform::XmlNestingDepth;
using vxplatform::XmlParseFailure;

namespace
{
std::string Repeat(const std::string& piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

std::string NestedXml(std::size_t depth) { return Repeat("<a>", depth) + Repeat("</a>", depth); }
}

TEST(OutsideXmlTest, TheWalkCountsTheLevelsRapidXmlDescendsInto)
{
    struct Case
    {
        const char* name;
        std::string text;
        unsigned depth;
    };
    const Case cases[] = {
        {"a workspace's shape", "<?xml version=\"1.0\"?>\n<setup><windows><window><title>Logs</title></window></windows></setup>", 4},
        {"self-closing elements", "<setup>" + Repeat("<x a='1'/>", 1000) + "</setup>", 1},
        {"markup in a comment", "<a><!--" + Repeat("<b>", 1000) + "--></a>", 1},
        {"a closing tag in a comment does not close", "<a><!--</a>--><b><c/></b></a>", 2},
        {"markup in CDATA", "<a><![CDATA[" + Repeat("<b>", 1000) + "]]></a>", 1},
        {"markup and '>' in attribute values", "<a x=\"<b><c>\" y='/>'><d></d></a>", 2},
        {"a doctype's internal subset", "<!DOCTYPE a [<!ELEMENT a ANY> <b><c>]><a></a>", 1},
        {"a processing instruction", "<?pi <a><b>?><a></a>", 1},
        {"a byte-order mark", "\xEF\xBB\xBF<a><b/></a>", 1},
        // RapidXML stops at the first fault, so nothing after it counts.
        {"after a fault", "<a><b =\"x\">" + Repeat("<c>", 1000), 1},
        {"a stray closing tag at the top", "</a>" + Repeat("<c>", 1000), 0},
        {"1 MiB of opening tags", Repeat("<a>", (1u << 20) / 3), kOutsideXmlMaxDepth + 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XmlNestingDepth(c.text.c_str(), kOutsideXmlMaxDepth), c.depth);
    }
}

TEST(OutsideXmlTest, DeepOrDamagedTextsAreRefusedWithTheirOffsetAndLeaveAnEmptyDocument)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::size_t offset;
        const char* reason; // a part of the reason
    };
    const Case cases[] = {
        {"1 MiB of opening tags", Repeat("<a>", (1u << 20) / 3), 3 * kOutsideXmlMaxDepth, "nested deeper than 256 levels"},
        {"one level past the bound", "<r>" + NestedXml(kOutsideXmlMaxDepth) + "</r>", 3 * kOutsideXmlMaxDepth, "nested deeper"},
        {"cut in half", "<setup><windows><window>", 24, "unexpected end of data"},
        {"an attribute without quotes", "<setup a=1/>", 9, "expected ' or \""},
        {"text outside every element", "setup", 0, "expected <"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back('\0');
        rapidxml::xml_document<char> doc;
        XmlParseFailure failure;
        EXPECT_FALSE(ParseOutsideXml(doc, text.data(), &failure));
        EXPECT_EQ(doc.first_node(), nullptr);
        EXPECT_EQ(failure.offset, c.offset);
        EXPECT_NE(failure.reason.find(c.reason), std::string::npos) << failure.reason;
    }

    // At the bound the text is parsed whole.
    std::string deep = NestedXml(kOutsideXmlMaxDepth);
    rapidxml::xml_document<char> doc;
    ASSERT_TRUE(ParseOutsideXml(doc, deep.data()));
    unsigned levels = 0;
    for (const rapidxml::xml_node<char>* n = doc.first_node(); n; n = n->first_node()) ++levels;
    EXPECT_EQ(levels, kOutsideXmlMaxDepth);
}
