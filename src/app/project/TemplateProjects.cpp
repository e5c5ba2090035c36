#include "app/project/TemplateProjects.h"

#include "core/util/Paths.h"
#include "platform/OutsideJson.h"

#include <rapidjson/document.h>

#include <fstream>
#include <sstream>

namespace
{
std::string StringMember(const rapidjson::Value& object, const char* key)
{
    const auto member = object.FindMember(key);
    return member != object.MemberEnd() && member->value.IsString()
               ? std::string(member->value.GetString(), member->value.GetStringLength())
               : std::string();
}
}  // namespace

void ParseTemplateProjects(const std::string& text, std::vector<TemplateProjectItem>& templates,
                           std::vector<SampleProjectItem>& samples)
{
    rapidjson::Document document;
    if (!vxplatform::ParseOutsideJson(document, text) || !document.IsArray()) return;
    for (const rapidjson::Value& element : document.GetArray())
    {
        if (!element.IsObject() || element.MemberBegin() == element.MemberEnd()) continue;
        const auto& first = *element.MemberBegin();
        const std::string name(first.name.GetString(), first.name.GetStringLength());
        if (name == "sample_projects" && first.value.IsArray())
        {
            for (const rapidjson::Value& sample : first.value.GetArray())
            {
                if (!sample.IsObject() || sample.MemberBegin() == sample.MemberEnd()) continue;
                const auto& entry = *sample.MemberBegin();
                if (!entry.value.IsObject()) continue;
                SampleProjectItem item;
                item.title.assign(entry.name.GetString(), entry.name.GetStringLength());
                item.pageLink = StringMember(entry.value, "url");
                item.notes = StringMember(entry.value, "notes");
                samples.push_back(std::move(item));
            }
        }
        else if (name == "template-projects" && first.value.IsObject())
        {
            for (const auto& member : first.value.GetObject())
            {
                if (!member.value.IsObject()) continue;
                TemplateProjectItem item;
                item.name = StringMember(member.value, "name");
                item.version = StringMember(member.value, "VXVersion");
                item.notes = StringMember(member.value, "notes");
                item.projectLink = StringMember(member.value, "project");
                item.videoLink = StringMember(member.value, "YTUrl");
                templates.push_back(std::move(item));
            }
        }
    }
}

std::filesystem::path TemplateProjectsCachePath() { return GetProgramDataPath() / "cache" / "templateProjects.data"; }

bool LoadTemplateProjectsCache(std::vector<TemplateProjectItem>& templates, std::vector<SampleProjectItem>& samples)
{
    std::error_code error;
    const std::filesystem::path path = TemplateProjectsCachePath();
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) return false;
    ParseTemplateProjects(text.str(), templates, samples);
    return true;
}

void TemplateChoiceReports::Start(std::function<void()> report)
{
    // Only the finished ones are joined here: joining one still under way would hold the frame.
    for (auto it = mReports.begin(); it != mReports.end();)
    {
        if (it->done->load())
        {
            it->thread.join();
            it = mReports.erase(it);
        }
        else
            ++it;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([report = std::move(report), done] {
        report();
        done->store(true);
    });
    mReports.push_back({std::move(thread), std::move(done)});
}

void TemplateChoiceReports::JoinAll()
{
    for (Report& r : mReports)
        if (r.thread.joinable()) r.thread.join();
    mReports.clear();
}
