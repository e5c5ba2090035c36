// The template and sample projects the welcome window offers: read from the web service's
// answer that the web-service client keeps in "cache/templateProjects.data" of the
// program-data folder. The document's root is an array; of each element only its first
// member counts: "template-projects" (an object of template objects) or "sample_projects"
// (an array of objects whose first member names a sample).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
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
