#include "devices/network/TextRelay.h"

#include "core/util/JsonWriter.h"
#include "platform/OutsideJson.h"

#include <cstring>
#include <rapidjson/document.h>

std::string RelayFrameText(std::string_view json)
{
    std::string text;
    text.reserve(json.size() + 16);
    for (char c : json)
    {
        if (c == '|') text += "\\u007c";
        else if (c == '\n' || c == '\r') text += ' ';
        else text += c;
    }
    return text;
}

std::string WriteTextRelay(std::string_view bytes)
{
    std::string json;
    JsonWriter writer(json, JsonWriter::LiveEditStyle());
    writer.StartObject();
    writer.Key("Text");
    writer.String(bytes);
    writer.EndObject();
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
