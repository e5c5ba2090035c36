// Test-run files: the single-line writer and the bounded reader.
#include "app/qa/QATestRunFile.h"

#include "platform/OutsideJson.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string_view>

std::string QaJsonQuoted(const std::string& text)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string FormatTestRunJson(const std::string& date, const std::vector<TestRunFileEntry>& entries)
{
    std::string text = "{\"Date\": " + QaJsonQuoted(date) + ",\"Entries\": [";
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (i > 0) text += ", ";
        text += "{\"project\": " + QaJsonQuoted(entries[i].project) + ",\"aqa\": " + QaJsonQuoted(entries[i].aqa) + "}";
    }
    text += "]}";
    return text;
}

bool ParseTestRunJson(const char* data, size_t size, std::vector<TestRunFileEntry>& entries, std::string* error)
{
    entries.clear();
    rapidjson::Document doc;
    vxplatform::JsonParseFailure failure;
    if (!data || !vxplatform::ParseOutsideJson(doc, std::string_view(data, size), &failure))
    {
        if (error) *error = vxplatform::DescribeJsonFailure("The test-run file", failure);
        return false;
    }
    if (!doc.IsObject())
    {
        if (error) *error = "The test-run file is not a JSON object";
        return false;
    }
    const auto list = doc.FindMember("Entries");
    if (list == doc.MemberEnd() || !list->value.IsArray())
    {
        if (error) *error = "The test-run file has no \"Entries\" array";
        return false;
    }
    for (const rapidjson::Value& element : list->value.GetArray())
    {
        if (!element.IsObject()) continue;
        const auto project = element.FindMember("project");
        const auto aqa = element.FindMember("aqa");
        if (project == element.MemberEnd() || aqa == element.MemberEnd() || !project->value.IsString() ||
            !aqa->value.IsString())
            continue;
        entries.push_back({std::string(project->value.GetString(), project->value.GetStringLength()),
                           std::string(aqa->value.GetString(), aqa->value.GetStringLength())});
    }
    return true;
}
