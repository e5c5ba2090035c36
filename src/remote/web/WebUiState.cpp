#include "remote/web/WebUiState.h"

#include "core/util/JsonWriter.h"
#include "graph/variables/VVariableList.h"
#include "timeline/editor/TimelineProjectFile.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string_view>

bool BuildWebUiState(const std::string& /*request*/, std::string& text)
{
    text.clear();
    // One line: ": " after keys, "," between members, ", " between array elements, at most
    // five decimals, as the WebUI pages read it.
    JsonWriter w(text, JsonWriter::LiveEditStyle());
    w.StartObject();
    WriteTimelineStatusList(w);
    w.Key("Global.Variables");
    // The export's filter travels with this write only: a save running meanwhile still
    // writes every variable.
    if (VVariableList* list = GetGlobalVariableList())
        list->WriteGroups(w, true);
    else
    {
        w.StartArray();
        w.EndArray();
    }
    w.EndObject();
    return w.IsComplete();
}

namespace
{
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpperHex(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }

// The escape at in[at] (its backslash) as RapidJSON writes the character it stands for: the
// short forms, and \u00XX in upper-case hex for the other control characters.
bool EscapeKept(std::string_view in, size_t at)
{
    if (at + 1 >= in.size()) return false;
    switch (in[at + 1])
    {
    case '"': case '\\': case 'b': case 'f': case 'n': case 'r': case 't': return true;
    case 'u':
    {
        if (at + 5 >= in.size() || in[at + 2] != '0' || in[at + 3] != '0') return false;
        const char high = in[at + 4], low = in[at + 5];
        if ((high != '0' && high != '1') || !IsUpperHex(low)) return false;
        // These five have short forms.
        return !(high == '0' && (low == '8' || low == '9' || low == 'A' || low == 'C' || low == 'D'));
    }
    default: return false;
    }
}

// A number token RapidJSON would write back with the same characters once parsed: an integer,
// or a decimal of at most 15 digits, without an exponent, whose fraction does not end in a
// zero unless it is the single zero of a whole number ("2.0").
bool KeepsItsText(std::string_view number)
{
    int digits = 0;
    size_t point = std::string_view::npos;
    for (size_t i = 0; i < number.size(); ++i)
    {
        const char c = number[i];
        if (IsDigit(c))
            ++digits;
        else if (c == '.')
            point = i;
        else if (c != '-')
            return false;  // an exponent
    }
    if (digits >= 16) return false;
    // "-0" is read as the integer 0.
    if (point == std::string_view::npos) return !(number.size() == 2 && number[0] == '-' && number[1] == '0');
    const size_t fraction = number.size() - point - 1;
    return fraction == 1 || number.back() != '0';
}

// Copies JSON text without its whitespace outside strings; false when a number needs the
// parse for its written form, or the text ends inside a string.
bool CopyCompact(std::string_view in, std::string& out)
{
    const size_t n = in.size();
    size_t i = 0;
    while (i < n)
    {
        const char c = in[i];
        if (c == '"')
        {
            size_t j = i + 1;
            for (;;)
            {
                while (j < n && in[j] != '"' && in[j] != '\\') ++j;
                if (j >= n) return false;
                if (in[j] == '"') break;
                if (!EscapeKept(in, j)) return false;
                j += 2;  // the backslash and the escape's letter; hex digits follow as text
            }
            out.append(in.data() + i, j + 1 - i);
            i = j + 1;
        }
        else if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
        {
            ++i;
        }
        else if (c == '-' || IsDigit(c))
        {
            size_t j = i + 1;
            while (j < n && (IsDigit(in[j]) || in[j] == '.' || in[j] == 'e' || in[j] == 'E' || in[j] == '+' ||
                             in[j] == '-'))
                ++j;
            const std::string_view number = in.substr(i, j - i);
            if (!KeepsItsText(number)) return false;
            out.append(number);
            i = j;
        }
        else
        {
            out += c;
            ++i;
        }
    }
    return true;
}

void AppendVersionMembers(std::string& out, const std::string& version, const std::string& link, bool first)
{
    if (!first) out += ',';
    out += "\"Latest.Version\":";
    AppendJsonString(out, version);
    out += ",\"Download.URL\":";
    AppendJsonString(out, link);
    out += '}';
}
}  // namespace

// The state document is our own writer's text, so its strings are escaped as RapidJSON escapes
// them and its separators are the only whitespace: dropping that whitespace gives the bytes
// RapidJSON writes after a parse, at a fraction of the parse's cost. Numbers whose written
// form a parse could change take the parse.
bool BuildWebUiVersionDocument(const std::string& state, const std::string& version, const std::string& link,
                               std::string& out)
{
    out.clear();
    const size_t begin = state.find_first_not_of(" \n\r\t");
    const size_t end = state.find_last_not_of(" \n\r\t");
    if (begin == std::string::npos || state[begin] != '{' || state[end] != '}')
        return BuildWebUiVersionDocumentByParsing(state, version, link, out);
    out.reserve(state.size() + version.size() + link.size() + 40);
    if (!CopyCompact(std::string_view(state).substr(begin, end + 1 - begin), out))
        return BuildWebUiVersionDocumentByParsing(state, version, link, out);
    out.pop_back();  // the root's closing brace
    AppendVersionMembers(out, version, link, out.size() == 1);
    return true;
}

bool BuildWebUiVersionDocumentByParsing(const std::string& state, const std::string& version, const std::string& link,
                                        std::string& out)
{
    out.clear();
    rapidjson::Document doc;
    doc.Parse(state.c_str(), state.size());
    if (doc.HasParseError() || !doc.IsObject()) return false;
    auto& alloc = doc.GetAllocator();
    doc.AddMember("Latest.Version", rapidjson::Value(version.c_str(), static_cast<rapidjson::SizeType>(version.size()), alloc),
                  alloc);
    doc.AddMember("Download.URL", rapidjson::Value(link.c_str(), static_cast<rapidjson::SizeType>(link.size()), alloc),
                  alloc);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    out.assign(buffer.GetString(), buffer.GetSize());
    return true;
}
