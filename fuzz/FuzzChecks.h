// Checks the fuzz targets share: what the program writes it must be able to read again.
#pragma once

#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzchecks
{
// Aborts (a finding) when a text the program wrote is not one JSON object; an empty text is
// no copy at all and passes.
inline void CheckParses(const std::string& text, const char* what)
{
    if (text.empty()) return;
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject())
    {
        std::fprintf(stderr, "%s does not parse:\n%s\n", what, text.c_str());
        std::abort();
    }
}
}  // namespace fuzzchecks
