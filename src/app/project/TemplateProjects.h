// The template and sample projects the welcome window offers: read from the web service's
// answer that the web-service client keeps in "cache/templateProjects.data" of the
// program-data folder. The document is one object holding the lists, or an array of objects
// of which only each one's first member counts: "template-projects" (an object of template
// objects) or "sample_projects" (an array of objects whose first member names a sample).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct TemplateProjectItem
{
    std::string name;
    std::string version;
    std::string notes;
    std::string projectLink;
    std::string videoLink;
    int32_t id = 0;
};

struct SampleProjectItem
{
    std::string title;
    std::string notes;
    std::string pageLink;
    int32_t id = 0;
};

// Appends the document's templates and samples in document order; a text that is not JSON
// adds nothing. The lists are not emptied first.
void ParseTemplateProjects(const std::string& text, std::vector<TemplateProjectItem>& templates,
                           std::vector<SampleProjectItem>& samples);
// The cache file's path under the program-data folder.
std::filesystem::path TemplateProjectsCachePath();
// Reads the cache file into the lists; true when the file could be read (parsed or not).
bool LoadTemplateProjectsCache(std::vector<TemplateProjectItem>& templates, std::vector<SampleProjectItem>& samples);

// Reports of chosen templates to the web service, each on a thread of its own: a report can
// take up to the service's time limit, so a choice made while an earlier report is still
// under way starts its own report at once instead of holding the frame until the earlier one
// ends. Finished reports are joined when the next one starts; JoinAll waits for the rest
// (before the web-service client goes). Main thread only.
class TemplateChoiceReports
{
public:
    TemplateChoiceReports() = default;
    TemplateChoiceReports(const TemplateChoiceReports&) = delete;
    TemplateChoiceReports& operator=(const TemplateChoiceReports&) = delete;
    ~TemplateChoiceReports() { JoinAll(); }

    void Start(std::function<void()> report);
    void JoinAll();
    // Reports started and not yet joined (finished or not).
    std::size_t Pending() const { return mReports.size(); }

private:
    struct Report
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Report> mReports;
};
