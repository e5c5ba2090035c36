// The one way XML text from outside the program (workspace layouts) becomes a RapidXML
// document: RapidXML descends on the stack once per element level and has no bound of its own,
// so the text's nesting is measured first and a text nested past the bound is never parsed.
#pragma once

#include <cstddef>
#include <string>

namespace rapidxml
{
template <class Ch> class xml_document;
}

namespace vxplatform
{
// A workspace layout nests five levels; thousands of levels would exhaust the stack.
inline constexpr unsigned kOutsideXmlMaxDepth = 256;

struct XmlParseFailure
{
    std::size_t offset = 0; // byte offset of the fault in the text
    std::string reason;     // "elements nested deeper than 256 levels", RapidXML's text, ...
};

// Parses the zero-terminated text in place with RapidXML's default flags (the document points
// into the text, which must outlive it). On failure the document is empty, failure (when given)
// describes the fault, and the result is false.
bool ParseOutsideXml(rapidxml::xml_document<char>& document, char* text, XmlParseFailure* failure = nullptr);

// The same, and on failure one warning line under category: "<source>: not readable as XML at
// offset N (<reason>)".
bool ParseOutsideXml(rapidxml::xml_document<char>& document, char* text, const char* category,
                     const std::string& source);

// The deepest element nesting RapidXML would reach in the zero-terminated text, counted no
// further than limit + 1; offset is where that level opens.
unsigned XmlNestingDepth(const char* text, unsigned limit, std::size_t* offset = nullptr);
}
