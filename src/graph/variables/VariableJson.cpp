/*
 * Turns a parsed JSON value into compact text and replays such text through a JsonWriter.
 * KeepJsonText serialises the value; WriteKeptJson parses the text again and hands the document to
 * WriteJsonValueTo, which walks objects and arrays recursively.
 */
#include "graph/variables/VariableJson.h"

#include "core/util/JsonWriter.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

std::string KeepJsonText(const JsonValue& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

void WriteJsonValueTo(JsonWriter& w, const JsonValue& v)
{
    switch (v.GetType())
    {
    case rapidjson::kNullType: w.Null(); break;
    case rapidjson::kFalseType: w.Bool(false); break;
    case rapidjson::kTrueType: w.Bool(true); break;
    // The length goes along so that a string with an embedded NUL is not cut there.
    case rapidjson::kStringType: w.String(std::string_view(v.GetString(), v.GetStringLength())); break;
    case rapidjson::kNumberType:
        // The narrowest integer type is tried first: 5 goes out as Int, 3000000000 as Uint, and
        // 2.5 falls through to Double.
        if (v.IsInt()) w.Int(v.GetInt());
        else if (v.IsUint()) w.Uint(v.GetUint());
        else if (v.IsInt64()) w.Int64(v.GetInt64());
        else if (v.IsUint64()) w.Uint64(v.GetUint64());
        else w.Double(v.GetDouble());
        break;
    case rapidjson::kObjectType:
        w.StartObject();
        for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it)
        {
            w.Key(std::string_view(it->name.GetString(), it->name.GetStringLength()));
            WriteJsonValueTo(w, it->value);
        }
        w.EndObject();
        break;
    case rapidjson::kArrayType:
        w.StartArray();
        for (const JsonValue& e : v.GetArray()) WriteJsonValueTo(w, e);
        w.EndArray();
        break;
    }
}

bool WriteKeptJson(JsonWriter& w, const std::string& text)
{
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    // Empty text is a parse error too.
    if (doc.HasParseError()) return false;
    WriteJsonValueTo(w, doc);
    return true;
}
