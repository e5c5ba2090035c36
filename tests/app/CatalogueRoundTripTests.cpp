// Every node of the catalogue, made by this build in a layer of the real program, saved, opened
// again and saved once more gives the same project file: no pin lost or retyped, no value
// changed on the way. Between them the nodes hold a pin of every data type that has pins.
#include "app/Vorexa4App.h"

#include "app/project/ProjectManager.h"
#include "core/util/JsonWriter.h"
#include "core/util/ProjectPath.h"
#include "catalogue/NodeCatalogue.h"
#include "layers/VLayer.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/VNodeInputOutput.h"
#include "e2e/ProjectText.h"
#include "support/TestFolders.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
const char* kStart = R"({
  "Groups": [{"VXId": 5010, "VXType": 38, "Name": "Shows", "Timelines": [
    {"VXId": 5020, "VXType": 19, "Name": "Catalogue", "Duration": 60.0, "AutoDuration": false,
     "Lanes": [{"VXId": 5021, "VXType": 16, "Name": "Track 1"}],
     "Layers": [{"VXId": 5022, "VXType": 29, "Name": "Every node", "Timeline": 5020, "Pos": [0.0, 0.0],
                 "Size": 30.0, "Setup": {"VXId": 5022, "Variables": [], "Nodes": [], "Connections": [],
                                         "Comments": []}}]}]}],
  "Focused": 5020
})";

// The pin data types that node pins have: 1 to 23, and 81 (string array), 82 (transform
// array), 83 (blank) and 89 (mapping), the ones from 37 on being those that older files number
// one lower. (The event pin, 85, is only ever the value pin of an event variable.)
std::set<int32_t> TypesWithPins()
{
    std::set<int32_t> types{81, 82, 83, 89};
    for (int32_t t = 1; t <= 23; ++t) types.insert(t);
    return types;
}

// The real program, headless, opening project files one after another: after each load has
// settled, an optional step changes the project, its text is taken as a save would write it
// and, with chained set, written into the next file before that one is opened.
class ProjectSequenceApp : public Vorexa4App
{
public:
    std::vector<fs::path> files;
    bool chained = false;
    std::function<bool(size_t)> beforeSave;  // false: try again next frame
    std::vector<std::string> texts;
    bool done = false;

    void update() override
    {
        Vorexa4App::update();
        ProjectManager* pm = GetProjectManager();
        if (done) quit();
        if (!pm || done || pm->IsLoading() || pm->finalizeAfterLoad || pm->busyCount > 0 || pm->busyMessageFading)
            return;
        // A file of an older build asks first; the answer the operator gives is go ahead.
        if (pm->versionNoticePending)
        {
            pm->AnswerVersionNotice(true);
            return;
        }
        const size_t step = texts.size();
        if (step >= files.size() || CurrentProjectPath() != files[step] || ++mIdleFrames < 3) return;
        if (beforeSave && !beforeSave(step)) return;
        mIdleFrames = 0;
        texts.push_back(pm->BuildProjectText(false));
        if (step + 1 == files.size())
        {
            done = true;
            return;
        }
        if (chained) std::ofstream(files[step + 1], std::ios::binary) << texts.back();
        pm->RequestOpenProjectFile(files[step + 1]);
    }

    // Runs the program on the first file; true when every file was opened and taken.
    bool Run(const fs::path& programFolder, const char* blockName)
    {
        SetOptionsFolder(programFolder);
        SetRunDataBlockName(std::string(blockName) + "_" + std::to_string(getpid()));
        vxapp::AppSettings settings;
        settings.arguments = {"vorexa", "-headless", "-frames", "1200", "-project", files.front().string()};
        vxapp::ReadAppLayerOptions(settings);
        // Nothing here waits on time: the files load a stage a frame (the test programs'
        // setting), and the frames follow each other unpaced.
        settings.unpacedFrames = true;
        return run(settings) == 0 && done;
    }

private:
    int mIdleFrames = 0;
};

VLayer* FindLayer(const char* name)
{
    TimelineManager* manager = GetTimelineManager();
    if (!manager) return nullptr;
    for (VXTimeline* timeline : manager->AllTimelines())
        for (VLayer* layer : timeline->Layers.Items())
            if (layer && std::string(layer->Name.Text()) == name) return layer;
    return nullptr;
}

struct MadeNodes
{
    std::vector<int32_t> refused, unbuilt;
    size_t count = 0;
    std::set<int32_t> pinTypes;
    size_t collapsedGroups = 0;
};

// One node of each type as the add-node menu makes it, and one more for each data-type pair the
// type can be made for (a Convert from Float to String, an Equals of Canvases).
void MakeEveryNode(VLayer& layer, MadeNodes& made)
{
    float x = 0.0f;
    auto make = [&](const NodeCatalogueEntry& entry, const NodeTypeConversion* typed) {
        VLayerNode* node = CreateNodeOfType(entry.TypeId, &layer, glm::vec2(x, typed ? 480.0f : 0.0f));
        if (!node || !layer.AddNode(node)) return false;
        if (typed) node->RebuildPins(typed->From, typed->To);
        for (VNodeInput* pin : node->inputs)
            if (pin) made.pinTypes.insert(pin->DataTypeId());
        for (VNodeOutput* pin : node->outputs)
            if (pin) made.pinTypes.insert(pin->DataTypeId());
        // Every group of pins is folded, so that the file carries the folding and the members
        // of each group, and reading it back must keep both.
        for (VNodeInput* pin : node->inputs)
            if (auto* group = dynamic_cast<VXGroupSeparatorInput*>(pin))
            {
                group->collapsed = true;
                ++made.collapsedGroups;
            }
        ++made.count;
        return true;
    };
    for (const auto& entry : NodeCatalogue)
    {
        if (!(entry->EditorMask & NodeEditorMask_Layer)) continue;
        x += 240.0f;
        // A type whose class is not built yet has no maker; it is left for its subsystem.
        if (!FindLayerNodeMaker(entry->TypeId))
        {
            made.unbuilt.push_back(entry->TypeId);
            continue;
        }
        if (!make(*entry, nullptr))
        {
            made.refused.push_back(entry->TypeId);
            continue;
        }
        for (const NodeTypeConversion& pair : entry->Conversions) make(*entry, &pair);
    }
}

// The document without its save time and folder listing, member by member, for a readable difference.
std::map<std::string, std::string> Sections(const std::string& text)
{
    std::map<std::string, std::string> out;
    rapidjson::Document d;
    d.Parse(text.c_str());
    if (!d.IsObject()) return out;
    for (auto m = d.MemberBegin(); m != d.MemberEnd(); ++m)
    {
        const std::string key = m->name.GetString();
        // "RAssets" lists the folders found in the project's folder, which opening a project
        // makes: it tells what is on the disk now, not what the file held.
        if (key == "Timestamp" || key == "RAssets") continue;
        // This machine's entry of "VornetNodes" names the project it was saved as.
        if (key == "Devices" && m->value.IsObject())
        {
            auto machines = m->value.FindMember("VornetNodes");
            if (machines != m->value.MemberEnd() && machines->value.IsArray() && !machines->value.Empty() &&
                machines->value[0].IsObject() && machines->value[0].HasMember("Project"))
                machines->value[0]["Project"].SetString("(this project)");
        }
        std::string value;
        JsonWriter w(value);
        WriteJsonValue(w, m->value);
        out[key] = value;
    }
    return out;
}

// Where two texts part, with some text around it in each.
std::string Difference(const std::string& a, const std::string& b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    const size_t from = at > 100 ? at - 100 : 0;
    return "saved: ..." + a.substr(from, 160) + "\nagain: ..." + b.substr(from, 160);
}

// The node records of the layer by node id.
std::map<uint32_t, std::pair<int, std::string>> NodesOf(const std::string& text)
{
    std::map<uint32_t, std::pair<int, std::string>> out;
    rapidjson::Document d;
    d.Parse(text.c_str());
    if (!d.IsObject() || !d.HasMember("Groups")) return out;
    for (const auto& group : d["Groups"].GetArray())
        for (const auto& timeline : group["Timelines"].GetArray())
            for (const auto& layer : timeline["Layers"].GetArray())
                for (const auto& node : layer["Setup"]["Nodes"].GetArray())
                {
                    std::string value;
                    JsonWriter w(value);
                    WriteJsonValue(w, node);
                    out[node["VXId"].GetUint()] = {node["Type"].GetInt(), value};
                }
    return out;
}
}  // namespace

TEST(CatalogueRoundTrip, EveryNodeSavedByThisBuildReadsBackAndSavesTheSame)
{
    vxtest::ScopedAppFolders folders;
    // Each file in a folder of its own: opening a project makes its asset folders, which the
    // next project in the same folder would find.
    ProjectSequenceApp app;
    app.files = {folders.Folder() / "start" / "Start.vx", folders.Folder() / "first" / "First.vx",
                 folders.Folder() / "second" / "Second.vx"};
    for (const fs::path& file : app.files) fs::create_directories(file.parent_path());
    std::ofstream(app.files.front(), std::ios::binary) << kStart;
    app.chained = true;
    MadeNodes made;
    app.beforeSave = [&made](size_t step) {
        if (step != 0) return true;
        VLayer* layer = FindLayer("Every node");
        if (!layer) return false;
        MakeEveryNode(*layer, made);
        return true;
    };
    ASSERT_TRUE(app.Run(folders.Folder() / "program", "VXRunShDataCatalogueRoundTrip")) << "the loads never finished";
    ASSERT_EQ(app.texts.size(), 3u);
    std::string refusedText;
    for (int32_t t : made.refused) refusedText += " " + std::to_string(t);
    EXPECT_TRUE(made.refused.empty()) << "node types that made no node:" << refusedText;
    EXPECT_LT(made.unbuilt.size(), 40u) << "most node types have their class";
    std::set<int32_t> missing;
    for (int32_t t : TypesWithPins())
        if (!made.pinTypes.count(t)) missing.insert(t);
    std::string missingText;
    for (int32_t t : missing) missingText += " " + std::to_string(t);
    EXPECT_TRUE(missing.empty()) << "pin types held by no node:" << missingText;
    EXPECT_GT(made.collapsedGroups, 0u);
    EXPECT_NE(app.texts[0].find("\"Collapsed\": true"), std::string::npos) << "the folded groups are saved folded";

    // The file says it was written by this build, in this build's numbering.
    rapidjson::Document d;
    d.Parse(app.texts[0].c_str());
    ASSERT_TRUE(d.IsObject() && d.HasMember("Version"));
    EXPECT_EQ(std::string(d["Version"].GetString()), ProgramVersion().Build);

    const auto firstNodes = NodesOf(app.texts[0]);
    const auto secondNodes = NodesOf(app.texts[1]);
    EXPECT_EQ(firstNodes.size(), made.count);
    for (const auto& [id, saved] : firstNodes)
    {
        const auto& [type, record] = saved;
        const auto again = secondNodes.find(id);
        if (again == secondNodes.end())
        {
            ADD_FAILURE() << "the node of type " << type << " is gone after reading back: " << record.substr(0, 2000);
            continue;
        }
        EXPECT_TRUE(again->second.second == record)
            << "the node of type " << type << " differs\n" << Difference(record, again->second.second);
    }
    const auto firstSections = Sections(app.texts[0]);
    const auto secondSections = Sections(app.texts[1]);
    const auto thirdSections = Sections(app.texts[2]);
    for (const auto& [key, value] : firstSections)
    {
        const std::string second = secondSections.count(key) ? secondSections.at(key) : "(missing)";
        const std::string third = thirdSections.count(key) ? thirdSections.at(key) : "(missing)";
        EXPECT_TRUE(second == value) << "\"" << key << "\" differs\n" << Difference(value, second);
        EXPECT_TRUE(third == value) << "\"" << key << "\" differs the second time\n" << Difference(value, third);
    }
}

namespace
{
// A show whose layer maps a Checkerboard into canvas 7001 through a Render texture node, its
// Mapping pin stored as the given type, written by the given version ("" for none).
std::string ShowOfVersion(const std::string& version, int storedMappingType)
{
    using namespace vxtest;
    const std::string render =
        Node(3, 5, "Render texture", 480.0f, LifePins(3, "Render"),
             Pin(3, "RenderMappingAaa", storedMappingType, "Mapping", false, R"({"Parent": 7001})") + "," +
                 Pin(3, "RenderTextureAaa", 7, "Texture", false),
             "");
    std::string text = CanvasOnOutputShow(64, 36, TickNode() + "," + CheckerboardNode(2, 64, 36, 2, 1) + "," + render,
                                          Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," +
                                              Wire(11, "CheckerOutputAaa", "RenderTextureAaa"));
    const std::string stored = "\"Version\": \"4.0.0-dev\",";
    const size_t at = text.find(stored);
    return text.replace(at, stored.size(), version.empty() ? "" : "\"Version\": \"" + version + "\",");
}
}  // namespace

// Files of every build the readers know are read with that build's numbering of the pin data
// types: up to 4.5.1 (and the 4.0.0 of the builds before this one) the types from 37 on are one
// lower, from 4.5.2 on and in files without a readable version they are as this build numbers
// them. Each is opened in the program and saved again with its Mapping pin whole.
TEST(CatalogueRoundTrip, FilesOfEveryStoredVersionOpenWithTheirPinTypes)
{
    struct Case
    {
        std::string version;
        int storedMappingType;
    };
    const std::vector<Case> cases = {{"4.0.0-dev", 88},        {"4.0.0-0-g0000000", 88}, {"4.5.1-3-gabc1234", 88},
                                     {"4.5.2-0-g0000000", 89}, {ProgramVersion().Build, 89}, {"", 89},
                                     {"2.3", 89}};
    vxtest::ScopedAppFolders folders;
    ProjectSequenceApp app;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const fs::path file = folders.Folder() / ("show" + std::to_string(i)) / "Show.vx";
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << ShowOfVersion(cases[i].version, cases[i].storedMappingType);
        app.files.push_back(file);
    }
    ASSERT_TRUE(app.Run(folders.Folder() / "program", "VXRunShDataStoredVersions")) << "the loads never finished";
    ASSERT_EQ(app.texts.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
    {
        rapidjson::Document d;
        d.Parse(app.texts[i].c_str());
        ASSERT_TRUE(d.IsObject()) << cases[i].version;
        EXPECT_EQ(std::string(d["Version"].GetString()), ProgramVersion().Build);
        const auto& nodes = d["Groups"][0]["Timelines"][0]["Layers"][0]["Setup"]["Nodes"];
        std::string types, parent;
        for (const auto& node : nodes.GetArray())
        {
            if (node["Type"].GetInt() != 5) continue;
            for (const auto& pin : node["Inputs"].GetArray())
            {
                types += std::to_string(pin["Type"].GetInt()) + " ";
                if (pin["Type"].GetInt() == 89 && pin["Data"].HasMember("Parent"))
                    parent = std::to_string(pin["Data"]["Parent"].GetUint());
            }
        }
        // (A Render texture node of a file without its later inputs gets them on reading.)
        EXPECT_EQ(types.substr(0, 5), "89 7 ") << "version \"" << cases[i].version << "\": " << types;
        EXPECT_EQ(parent, "7001") << "version \"" << cases[i].version << "\"";
    }
}

// A node of a deprecated type read from a saved layout is made as any other and says in its
// status that its type is deprecated; a node of a current type says nothing of the kind.
TEST(CatalogueRoundTrip, NodesOfDeprecatedTypesReadFromAFileWorkAndSayTheyAreDeprecated)
{
    struct Case
    {
        int32_t type;
        bool deprecated;
    };
    // Timeline play (group 132), Larger or equal (group 13), Color maker (flag only), Add.
    const Case cases[] = {{50, true}, {14, true}, {26, true}, {17, false}};
    std::string nodes;
    uint32_t id = 6101;
    for (const Case& c : cases)
    {
        if (!nodes.empty()) nodes += ",";
        const uint32_t nodeId = id++;
        nodes += "{\"VXId\": " + std::to_string(nodeId) + ", \"VXType\": 2, \"Type\": " + std::to_string(c.type) +
                 ", \"Pos\": [" + std::to_string(240 * (nodeId - 6101)) + ", 0]}";
    }
    std::string show = kStart;
    const std::string empty = "\"Nodes\": []";
    show.replace(show.find(empty), empty.size(), "\"Nodes\": [" + nodes + "]");

    vxtest::ScopedAppFolders folders;
    ProjectSequenceApp app;
    app.files = {folders.Folder() / "show" / "Show.vx"};
    fs::create_directories(app.files.front().parent_path());
    std::ofstream(app.files.front(), std::ios::binary) << show;
    std::map<int32_t, std::string> status;
    app.beforeSave = [&status](size_t) {
        VLayer* layer = FindLayer("Every node");
        if (!layer) return false;
        for (VLayerNode* node : layer->nodes)
        {
            node->RefreshStatusText();
            status[node->TypeId()] = node->statusText;
        }
        return true;
    };
    ASSERT_TRUE(app.Run(folders.Folder() / "program", "VXRunShDataDeprecatedTypes")) << "the load never finished";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        ASSERT_TRUE(status.count(c.type)) << "the node was not made";
        EXPECT_EQ(status[c.type].rfind("- Deprecated", 0) == 0, c.deprecated) << status[c.type];
    }
}
