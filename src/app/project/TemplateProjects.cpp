#include "app/project/TemplateProjects.h"

#include "core/util/LogMessage.h"
#include "core/util/Paths.h"
#include "remote_services/WebServices.h"
#include "platform/OutsideJson.h"

#include <rapidjson/document.h>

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

namespace
{
// One named list of the document: "sample_projects" (an array of objects whose first member
// names a sample) or "template-projects" (an object of template objects); anything else adds
// nothing.
void ReadList(const std::string& name, const rapidjson::Value& value, std::vector<TemplateProjectItem>& templates,
              std::vector<SampleProjectItem>& samples)
{
    if (name == "sample_projects" && value.IsArray())
    {
        for (const rapidjson::Value& sample : value.GetArray())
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
    else if (name == "template-projects" && value.IsObject())
    {
        for (const auto& member : value.GetObject())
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
}  // namespace

void ParseTemplateProjects(const std::string& text, std::vector<TemplateProjectItem>& templates,
                           std::vector<SampleProjectItem>& samples)
{
    rapidjson::Document document;
    if (!vxplatform::ParseOutsideJson(document, text)) return;
    // The service has answered in two shapes: one object holding both lists, and an array of
    // one-list objects of which only the first member counts. Either is read, in its order.
    if (document.IsObject())
    {
        for (const auto& member : document.GetObject())
            ReadList(std::string(member.name.GetString(), member.name.GetStringLength()), member.value, templates,
                     samples);
        return;
    }
    if (!document.IsArray()) return;
    for (const rapidjson::Value& element : document.GetArray())
    {
        if (!element.IsObject() || element.MemberBegin() == element.MemberEnd()) continue;
        const auto& first = *element.MemberBegin();
        ReadList(std::string(first.name.GetString(), first.name.GetStringLength()), first.value, templates, samples);
    }
}

std::filesystem::path TemplateProjectsCachePath() { return GetProgramDataPath() / "cache" / "templateProjects.data"; }

bool LoadTemplateProjectsCache(std::vector<TemplateProjectItem>& templates, std::vector<SampleProjectItem>& samples)
{
    // The file holds a web answer, and is read with an answer's bound: anything may have been
    // put in its place.
    std::string text;
    if (!WebServices::ReadCachedAnswer(TemplateProjectsCachePath(), text)) return false;
    ParseTemplateProjects(text, templates, samples);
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
