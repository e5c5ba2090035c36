// Feeds arbitrary payloads to the text a cluster command travels as. Whatever a payload holds,
// a message that is built splits at "|" into the command's name, exactly the pieces the
// command takes (and the closing piece DDD and Okul payloads may carry), then nothing; a JSON
// payload reads back as the same document. Nothing may crash or hang.
#include "cluster/VornetCommandText.h"
#include "core/object/vocabulary/VornetCommandNames.h"

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
void Check(bool ok, const char* what, const std::string& text)
{
    if (ok) return;
    std::fprintf(stderr, "%s:\n%s\n", what, text.c_str());
    std::abort();
}

std::vector<std::string> Pieces(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start))
    {
        pieces.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const int index = data[0] % (VornetCommandCount + 2);
    const std::string payload(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string text, error;
    if (!vornet::BuildCommandText(index, payload, text, error))
    {
        Check(!error.empty(), "refused without a reason", payload);
        return 0;
    }
    Check(index < VornetCommandCount, "a command outside the table was built", text);
    const std::vector<std::string> pieces = Pieces(text);
    const size_t least = 1 + static_cast<size_t>(vornet::CommandPieces(index)) + 1;
    const bool closes = index == VornetCommand_DDD || index == VornetCommand_Okul;
    Check(pieces.size() == least || (closes && pieces.size() == least + 1), "a payload cut into other pieces", text);
    Check(pieces.front() == VornetCommandName(index), "the name piece changed", text);
    Check(pieces.back().empty(), "something after the closing bar", text);

    // A one-piece JSON payload reads as the document that was given.
    if (vornet::CommandPieces(index) == 1 && !closes)
    {
        rapidjson::Document given;
        given.Parse(payload.data(), payload.size());
        if (!given.HasParseError())
        {
            rapidjson::Document sent;
            sent.Parse(pieces[1].data(), pieces[1].size());
            Check(!sent.HasParseError() && sent == given, "a JSON payload reads back otherwise", text);
        }
    }
    return 0;
}
