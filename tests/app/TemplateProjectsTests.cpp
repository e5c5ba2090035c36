// The welcome window's template and sample lists from the web service's cached answer: what
// of the document counts, items with missing keys, appending on every read, and the cache
// file's presence.
#include "app/project/TemplateProjects.h"

#include "remote_services/WebServices.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <fstream>

namespace
{
const char* const kDocument = R"([
  {"template-projects": {
     "a": {"name": "Stage show", "VXVersion": "4.5.2", "notes": "Two projectors", "project": "https://example.test/stage.zip",
           "YTUrl": "https://example.test/video"},
     "b": "not a template",
     "c": {"name": "LED wall", "VXVersion": 5}}},
  {"other": 1, "sample_projects": [{"Ignored": {"url": "x"}}]},
  {"sample_projects": [
     {"Mapping demo": {"url": "https://example.test/mapping", "notes": "A car"}, "Second": {"url": "y"}},
     "not a sample",
     {"Bare": 3},
     {"Empty": {}}]},
  "not an object",
  {}
])";
}  // namespace

TEST(TemplateProjects, OnlyEachElementsFirstMemberCountsAndMissingKeysStayEmpty)
{
    std::vector<TemplateProjectItem> templates;
    std::vector<SampleProjectItem> samples;
    ParseTemplateProjects(kDocument, templates, samples);
    ASSERT_EQ(templates.size(), 2u);
    EXPECT_EQ(templates[0].name, "Stage show");
    EXPECT_EQ(templates[0].version, "4.5.2");
    EXPECT_EQ(templates[0].projectLink, "https://example.test/stage.zip");
    EXPECT_EQ(templates[0].videoLink, "https://example.test/video");
    EXPECT_EQ(templates[1].name, "LED wall");
    EXPECT_TRUE(templates[1].version.empty()) << "a number is no version text";
    ASSERT_EQ(samples.size(), 2u) << "the element whose second member is the sample list adds none";
    EXPECT_EQ(samples[0].title, "Mapping demo");
    EXPECT_EQ(samples[0].pageLink, "https://example.test/mapping");
    EXPECT_EQ(samples[0].notes, "A car");
    EXPECT_EQ(samples[1].title, "Empty");
    EXPECT_TRUE(samples[1].pageLink.empty());

    // Every read appends; a text that holds neither list adds nothing.
    ParseTemplateProjects(kDocument, templates, samples);
    EXPECT_EQ(templates.size(), 4u);
    EXPECT_EQ(samples.size(), 4u);
    for (const char* bad : {"", "{\"template-projects\": {}}", "[{\"template-projects\": [1]}", "\xEF\xBB\xBF[]"})
    {
        ParseTemplateProjects(bad, templates, samples);
        EXPECT_EQ(templates.size(), 4u) << bad;
    }
}

TEST(TemplateProjects, TheCacheFileIsReadWhenItIsThere)
{
    vxtest::ScopedAppFolders folders;
    std::vector<TemplateProjectItem> templates;
    std::vector<SampleProjectItem> samples;
    EXPECT_FALSE(LoadTemplateProjectsCache(templates, samples));
    std::filesystem::create_directories(TemplateProjectsCachePath().parent_path());
    {
        std::ofstream(TemplateProjectsCachePath(), std::ios::binary) << "not json";
    }
    EXPECT_TRUE(LoadTemplateProjectsCache(templates, samples)) << "read, though it holds nothing";
    EXPECT_TRUE(templates.empty());
    {
        std::ofstream(TemplateProjectsCachePath(), std::ios::binary) << kDocument;
    }
    EXPECT_TRUE(LoadTemplateProjectsCache(templates, samples));
    EXPECT_EQ(templates.size(), 2u);
    EXPECT_EQ(samples.size(), 2u);
}

// The service's answer as one object holding both lists reads as the array of one-list
// objects does: the same items, in the document's order, through the cache file.
TEST(TemplateProjects, BothDocumentShapesGiveTheSameLists)
{
    vxtest::ScopedAppFolders folders;
    std::filesystem::create_directories(TemplateProjectsCachePath().parent_path());
    const char* const kTemplates = R"({"a": {"name": "Stage show", "VXVersion": "4.5.2", "project": "https://example.test/stage.zip"},
                                       "b": "not a template", "c": {"name": "LED wall"}})";
    const char* const kSamples = R"([{"Mapping demo": {"url": "https://example.test/mapping", "notes": "A car"}}, 3])";
    const std::string shapes[] = {
        std::string(R"({"template-projects": )") + kTemplates + R"(, "sample_projects": )" + kSamples + "}",
        std::string(R"([{"template-projects": )") + kTemplates + R"(}, {"sample_projects": )" + kSamples + "}]",
    };
    for (const std::string& shape : shapes)
    {
        std::ofstream(TemplateProjectsCachePath(), std::ios::binary | std::ios::trunc) << shape;
        std::vector<TemplateProjectItem> templates;
        std::vector<SampleProjectItem> samples;
        ASSERT_TRUE(LoadTemplateProjectsCache(templates, samples)) << shape;
        ASSERT_EQ(templates.size(), 2u) << shape;
        EXPECT_EQ(templates[0].name, "Stage show");
        EXPECT_EQ(templates[0].version, "4.5.2");
        EXPECT_EQ(templates[0].projectLink, "https://example.test/stage.zip");
        EXPECT_EQ(templates[1].name, "LED wall");
        ASSERT_EQ(samples.size(), 1u) << shape;
        EXPECT_EQ(samples[0].title, "Mapping demo");
        EXPECT_EQ(samples[0].pageLink, "https://example.test/mapping");
        EXPECT_EQ(samples[0].notes, "A car");
    }
}

// The cache file is loaded under the same bound as the service's answer it holds, as the
// other caches are: a file past it is refused and leaves the lists as they were.
TEST(TemplateProjects, ACacheFileLongerThanAnAnswerIsRefused)
{
    vxtest::ScopedAppFolders folders;
    std::filesystem::create_directories(TemplateProjectsCachePath().parent_path());
    const std::string document = R"({"template-projects": {"a": {"name": "Stage show"}}})";
    for (const std::size_t size : {WebServices::kMaxAnswerBytes, WebServices::kMaxAnswerBytes + 1})
    {
        std::string text = document;
        text.resize(size, ' ');
        std::ofstream(TemplateProjectsCachePath(), std::ios::binary | std::ios::trunc) << text;
        std::vector<TemplateProjectItem> templates;
        std::vector<SampleProjectItem> samples;
        const bool withinBound = size <= WebServices::kMaxAnswerBytes;
        EXPECT_EQ(LoadTemplateProjectsCache(templates, samples), withinBound) << size;
        EXPECT_EQ(templates.size(), withinBound ? 1u : 0u) << size;
    }
}

// A second template chosen while the report of the first still waits on a slow web service
// starts its own report at once: the choosing frame does not wait for the earlier report.
TEST(TemplateProjects, ASecondChoiceDoesNotWaitForTheFirstReport)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool secondStarted = false;
    bool firstSawSecond = false;
    TemplateChoiceReports reports;
    reports.Start([&] {
        // The first report is still under way when the second choice is made. The bound only
        // ends the wait of a report that would otherwise never be joined.
        std::unique_lock lock(mutex);
        firstSawSecond = changed.wait_for(lock, std::chrono::seconds(20), [&] { return secondStarted; });
    });
    reports.Start([&] {
        std::lock_guard lock(mutex);
        secondStarted = true;
        changed.notify_all();
    });
    EXPECT_EQ(reports.Pending(), 2u);
    reports.JoinAll();
    EXPECT_TRUE(firstSawSecond) << "the second report started only after the first had ended";
    EXPECT_EQ(reports.Pending(), 0u);

}
