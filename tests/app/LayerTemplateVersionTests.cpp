// Layer templates saved by an older build are read in that build's numbering, in the running
// program: a curve kept in the old flat "Points" form comes back with its keys when the file's
// "VersionTag" says it is that old, and not when it says it is new; once the read is over no
// file is being read any more, and a template read while a project is loading leaves the stages
// after it reading in the project file's numbering.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "layers/VLayer.h"
#include "variables/V1Curve.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "support/TestFolders.h"
#include "timeline/editor/LayerTemplateFiles.h"
#include "timeline/editor/TimelineManager.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The saved template as an older build would have written it: its build's version tag and
// text, and the curve of the variable "Probe" with its keys as flat time and value numbers.
bool AsOlderBuild(const std::string& saved, int64_t versionTag, std::string& out)
{
    rapidjson::Document doc;
    doc.Parse(saved.c_str());
    if (doc.HasParseError() || !doc.IsObject()) return false;
    auto& alloc = doc.GetAllocator();
    doc["VersionTag"].SetInt64(versionTag);
    doc["Version"].SetString("4.5.1-20220501", alloc);
    bool found = false;
    if (!doc.HasMember("Data") || !doc["Data"].IsObject() || !doc["Data"].HasMember("Variables") ||
        !doc["Data"]["Variables"].IsArray())
        return false;
    for (auto& group : doc["Data"]["Variables"].GetArray())
    {
        if (!group.IsObject() || !group.HasMember("Vars") || !group["Vars"].IsArray()) continue;
        for (auto& var : group["Vars"].GetArray())
        {
            if (!var.IsObject() || !var.HasMember("Name") || !var["Name"].IsString() ||
                std::string(var["Name"].GetString()) != "Probe")
                continue;
            // The variable on its curve, the curve's keys as the flat numbers of the old form.
            if (var.HasMember("VariableCurve")) var.EraseMember("VariableCurve");
            if (var.HasMember("InputSource")) var["InputSource"].SetInt(1);
            rapidjson::Value points(rapidjson::kArrayType);
            for (double n : {0.0, 0.25, 0.5, 0.75}) points.PushBack(n, alloc);
            rapidjson::Value curve(rapidjson::kObjectType);
            curve.AddMember("VXType", 14, alloc);
            curve.AddMember("Type", 1, alloc);
            curve.AddMember("Points", points, alloc);
            rapidjson::Value curves(rapidjson::kArrayType);
            curves.PushBack(curve, alloc);
            rapidjson::Value list(rapidjson::kObjectType);
            list.AddMember("Curves", curves, alloc);
            var.AddMember("VariableCurve", list, alloc);
            found = true;
        }
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    out = buffer.GetString();
    return found;
}

// The keys of the variable "Probe" as (time, value) pairs.
std::vector<std::pair<double, double>> ProbeKeys(VLayer* layer)
{
    std::vector<std::pair<double, double>> keys;
    VVariable* probe = layer && layer->variables ? layer->variables->FindVariable("Probe") : nullptr;
    if (!probe || !probe->curveSet || probe->curveSet->curves.empty()) return keys;
    V1Curve* curve = probe->curveSet->curves.front();
    for (size_t i = 0; i < curve->KeyCount(); ++i) keys.emplace_back(curve->KeyAt(i).time, curve->KeyAt(i).value);
    return keys;
}

class TemplateReader : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (++updates > 3)
        {
            FollowLoad();
            return;
        }
        if (updates != 3) return;
        TimelineManager* manager = GetTimelineManager();
        ProjectManager* pm = GetProjectManager();
        if (!manager || !pm) return;
        step = 1;
        // A layer of our own to save: the standard variables and a float on its curve.
        const fs::path empty = folder / "Empty.lay";
        WriteFile(empty, R"({"Source":"LayerLayouts","Data":{}})");
        VLayer* layer = ReadLayerTemplate(manager, empty);
        if (!layer || !layer->variables) return;
        step = 2;
        if (layer->variables->GroupList().empty()) layer->CreateNewLayerVariables();
        VVariableSubList* custom = layer->variables->FindGroup("Custom");
        if (!custom && !layer->variables->GroupList().empty()) custom = layer->variables->GroupList().back();
        if (!custom) return;
        step = 3;
        VVariable* probe = custom->CreateVariable(VariableType_Float);
        if (!probe || !probe->curveSet || probe->curveSet->curves.empty()) return;
        step = 4;
        custom->Vars.items.push_back(probe);
        probe->Name.SetText("Probe");
        probe->InputSource.SetSilently(InputSource_Curve);
        LayerTemplateSaveRequest request;
        request.path = folder / "Saved.lay";
        request.keepList = true;
        if (!SaveLayerTemplate(layer, request)) return;
        step = 5;
        const std::string saved = ReadFile(request.path);
        savedText = saved;

        for (int i = 0; i < 2; ++i)
        {
            std::string text;
            // 2022-05-01 keeps curve keys flat; the running build's tag does not.
            if (!AsOlderBuild(saved, i == 0 ? 202205010000 : 202205301300, text)) return;
            step = 6;
            const fs::path path = folder / (i == 0 ? "Old.lay" : "New.lay");
            WriteFile(path, text);
            VLayer* read = ReadLayerTemplate(manager, path);
            keys[i] = ProbeKeys(read);
            tagAfter[i] = pm->projectVersionTag;
            numberAfter[i] = pm->LoadingVersionNumber();
        }
        done = true;
        // A project of the same older build, opened in stages; a template is read in between.
        const fs::path project = folder / "Old.vx";
        WriteFile(project, R"({"VersionTag": 202205010000, "Timestamp": "1. May 22, 12:00:00"})");
        pm->RequestOpenProjectFile(project);
    }

    // Runs in the frames after the reads: the template comes in at stage 5, and the tag is
    // looked at then and when the timeline stage comes.
    void FollowLoad()
    {
        ProjectManager* pm = GetProjectManager();
        TimelineManager* manager = GetTimelineManager();
        if (!pm || !manager || !done) return;
        if (pm->IsLoading())
        {
            loadSeen = true;
            if (pm->loadStage == 5 && !readDuringLoad)
            {
                readDuringLoad = ReadLayerTemplate(manager, folder / "New.lay") != nullptr;
                tagAfterReadDuringLoad = pm->ReadingVersionTag();
            }
            if (pm->loadStage == 12) tagAtTimelineStage = pm->ReadingVersionTag();
            return;
        }
        if (loadSeen && !pm->finalizeAfterLoad && !loadEnded)
        {
            loadEnded = true;
            tagAfterLoad = pm->ReadingVersionTag();
            quit();
        }
    }
    fs::path folder;
    int updates = 0;
    bool done = false;
    int step = 0;
    std::string savedText;
    std::vector<std::pair<double, double>> keys[2];
    int64_t tagAfter[2] = {0, 0};
    int32_t numberAfter[2] = {-5, -5};
    bool loadSeen = false, readDuringLoad = false, loadEnded = false;
    int64_t tagAfterReadDuringLoad = 0, tagAtTimelineStage = 0, tagAfterLoad = 0;
};
} // namespace

TEST(LayerTemplateVersion, AnOlderBuildsTemplateIsReadInItsNumbering)
{
    vxtest::ScopedAppFolders folders;
    vxtest::TempFolder templates;
    TemplateReader app;
    app.folder = templates.Path();
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataTemplateVersion_" + std::to_string(getpid()), 400), 0);
    ASSERT_TRUE(app.done) << "reached step " << app.step << "\n" << app.savedText;
    // The old file's flat numbers are the keys (0, 0.25) and (0.5, 0.75); a new file's reader
    // takes no key from plain numbers.
    const std::vector<std::pair<double, double>> flat = {{0.0, 0.25}, {0.5, 0.75}};
    EXPECT_EQ(app.keys[0], flat);
    EXPECT_NE(app.keys[1], flat);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(app.tagAfter[i], -1) << i;
        EXPECT_EQ(app.numberAfter[i], 0) << i;
    }
    // The project's own tag holds for its stages after the template's read, not "no file".
    ASSERT_TRUE(app.loadEnded);
    EXPECT_TRUE(app.readDuringLoad);
    EXPECT_EQ(app.tagAfterReadDuringLoad, 202205010000);
    EXPECT_EQ(app.tagAtTimelineStage, 202205010000);
    EXPECT_EQ(app.tagAfterLoad, -1);
}
