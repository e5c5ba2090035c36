#include "remote/web/WebUiState.h"

#include "core/util/JsonWriter.h"
#include "variables/VVariableList.h"
#include "platform/OutsideJson.h"
#include "timeline/editor/TimelineProjectFile.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string_view>

namespace
{
void WriteWebUiState(JsonWriter& w)
{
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
}
}  // namespace

bool BuildWebUiState(const std::string& /*request*/, std::string& text)
{
    text.clear();
    // One line: ": " after keys, "," between members, ", " between array elements, at most
    // five decimals, as the WebUI pages read it.
    JsonWriter w(text, JsonWriter::LiveEditStyle());
    WriteWebUiState(w);
    w.EndObject();
    return w.IsComplete();
}

bool BuildWebUiVersionDocument(const std::string& version, const std::string& link, std::string& out)
{
    out.clear();
    // The same document without whitespace, written directly rather than parsed and written
    // again: the numbers keep the five decimals they have in the state document.
    JsonWriter::Style style = JsonWriter::CompactStyle();
    style.maxDecimalPlaces = JsonWriter::LiveEditStyle().maxDecimalPlaces;
    JsonWriter w(out, style);
    WriteWebUiState(w);
    w.Member("Latest.Version", version);
    w.Member("Download.URL", link);
    w.EndObject();
    return w.IsComplete();
}

bool BuildWebUiVersionDocumentByParsing(const std::string& state, const std::string& version, const std::string& link,
                                        std::string& out)
{
    out.clear();
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, state, "WebUI", "The state document") || !doc.IsObject()) return false;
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
