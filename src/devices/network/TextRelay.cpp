#include "devices/network/TextRelay.h"

#include "core/util/JsonWriter.h"
#include "platform/OutsideJson.h"

#include <cstring>
#include <rapidjson/document.h>

void MakeRelaySafe(std::string& json)
{
    size_t at = json.find('|');
    if (at == std::string::npos) return;
    std::string out;
    out.reserve(json.size() + 16);
    size_t start = 0;
    for (; at != std::string::npos; at = json.find('|', start))
    {
        out.append(json, start, at - start);
        out += "\\u007c";
        start = at + 1;
    }
    out.append(json, start, std::string::npos);
    json.swap(out);
}

std::string WriteTextRelay(std::string_view bytes)
{
    std::string json;
    JsonWriter writer(json, JsonWriter::LiveEditStyle());
    writer.StartObject();
    writer.Key("Text");
    writer.String(bytes);
    writer.EndObject();
    MakeRelaySafe(json);
    return json;
}

bool ReadTextRelay(std::string_view relay, std::string& text)
{
    rapidjson::Document document;
    if (!vxplatform::ParseOutsideJson(document, relay) || !document.IsObject()) return false;
    const auto member = document.FindMember("Text");
    if (member == document.MemberEnd() || !member->value.IsString()) return false;
    const char* data = member->value.GetString();
    const size_t length = member->value.GetStringLength();
    text.assign(data, strnlen(data, length));
    return true;
}
