// The one way text from outside the program (project files, templates, clipboards, preferences,
// launch options, side files, peers' records, web answers) becomes a JSON document: a parse with
// a bound on nesting, so that neither the parser nor any later walk of the document can run deep.
#pragma once

#include <cstddef>
#include <rapidjson/fwd.h>
#include <string>
#include <string_view>

namespace vxplatform
{
// Deeper than any record the program writes (a project nests about 20 levels), shallow enough
// that every reader that walks a document recursively stays far from the end of its stack.
inline constexpr unsigned kOutsideJsonMaxDepth = 512;

struct JsonParseFailure
{
    std::size_t offset = 0; // byte offset of the fault in the text
    std::string reason;     // "nesting deeper than 512 levels", RapidJSON's English text, ...
};

// Parses the whole text with the standard flags (no comments, no NaN, no trailing commas).
// On success the document holds the value and the result is true. On failure the document is
// null, failure (when given) describes the fault, and the result is false. A leading UTF-8
// byte-order mark is refused: the program's own files never carry one. A document parsed
// into again keeps the memory of what it held until it goes (its pool frees nothing before),
// so a reader that parses again and again gives a new document each time.
bool ParseOutsideJson(rapidjson::Document& document, std::string_view text,
                      JsonParseFailure* failure = nullptr);

// The same, and on failure one warning line under category: "<source>: not readable as JSON
// at offset N (<reason>)". source names the file or the kind of text.
bool ParseOutsideJson(rapidjson::Document& document, std::string_view text, const char* category,
                      const std::string& source);

// The failure as the log line above words it, for readers that report it their own way.
std::string DescribeJsonFailure(const std::string& source, const JsonParseFailure& failure);
}
