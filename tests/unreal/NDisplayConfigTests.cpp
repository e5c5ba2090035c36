// The nDisplay file text against fixtures, the export's refusals, and the reading back of a
// file's cluster nodes over good, damaged and cut texts.
#include "unreal/NDisplayConfig.h"

#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <sstream>

namespace
{
std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::filesystem::path FixturePath(const char* name) { return std::filesystem::path(VX_TEST_DATA_DIR) / "unreal" / name; }

// The near clip rectangle at 0.01 of a camera at `world` looking down its -z with the aspect.
std::array<glm::vec3, 4> NearCorners(const glm::mat4& world, float halfWidth, float halfHeight)
{
    const glm::vec3 local[4] = {{-halfWidth, halfHeight, -0.01f},
                                {halfWidth, halfHeight, -0.01f},
                                {-halfWidth, -halfHeight, -0.01f},
                                {halfWidth, -halfHeight, -0.01f}};
    std::array<glm::vec3, 4> out;
    for (int i = 0; i < 4; ++i) out[i] = glm::vec3(world * glm::vec4(local[i], 1.0f));
    return out;
}

// Three machines (this one has a blank in its name) and three viewports: one on this machine,
// one on the second machine alone, one whose list names two machines.
NDisplayExportInput ThreeMachineStage(int32_t engine)
{
    NDisplayExportInput in;
    in.engine = engine;
    in.renderSyncPolicy = 0;
    in.clusterEnabled = true;
    in.generatedOn = "2026-12-28 23:00:00";
    in.machines = {{"Render 1", "127.0.0.1", 0}, {"Render2", "127.0.0.2", 1}, {"Render3", "127.0.0.3", 1}};

    NDisplayActorRecord a;
    a.objectName = "Projector 1";
    a.shareName = "VXProj_1";
    a.frameSync = 1;
    a.textureSync = 0;
    a.gpuIndex = -1;
    a.world = glm::mat4(1.0f);
    a.nearCorners = NearCorners(a.world, 0.008f, 0.0045f);
    a.aspect = 16.0f / 9.0f;
    a.resolution = {1920, 1080};

    NDisplayActorRecord b;
    b.objectName = "Thrower 1";
    b.shareName = "VXThrow_1";
    b.frameSync = 2;
    b.textureSync = 3;
    b.gpuIndex = 0;
    b.world = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)), glm::radians(90.0f),
                          glm::vec3(0.0f, 1.0f, 0.0f));
    b.nearCorners = NearCorners(b.world, 0.005f, 0.005f);
    b.aspect = 1.0f;
    b.resolution = {1024, 1024};
    b.machines = {"127.0.0.2"};

    NDisplayActorRecord c = a;
    c.objectName = "Projector 2";
    c.shareName = "VXProj_2";
    c.machines = {"127.0.0.2", "127.0.0.3"};

    in.actors = {a, b, c};
    return in;
}
}  // namespace

TEST(NDisplayConfigFile, TextMatchesTheFixtureOfEachEngine)
{
    const struct
    {
        int32_t engine;
        const char* fixture;
    } cases[] = {{0, "three_machines_ue4.ndisplay"}, {3, "three_machines_ue5.ndisplay"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fixture);
        std::string expected = ReadWholeFile(FixturePath(c.fixture));
        while (!expected.empty() && expected.back() == '\n') expected.pop_back();
        EXPECT_EQ(BuildNDisplayConfigText(ThreeMachineStage(c.engine)), expected);
    }
}

TEST(NDisplayConfigFile, ExportWritesTheTextAndLogsEachStep)
{
    vxtest::TempFolder folder;
    const std::filesystem::path path = folder / "sub" / "show.ndisplay";
    std::vector<std::string> lines;
    std::vector<int> levels;
    std::string reason;
    ASSERT_TRUE(ExportNDisplayConfig(ThreeMachineStage(1), path, reason, [&](int level, const std::string& t) {
        levels.push_back(level);
        lines.push_back(t);
    }));
    EXPECT_EQ(ReadWholeFile(path), BuildNDisplayConfigText(ThreeMachineStage(1)));
    // Every progress line, in the order the steps run: one camera line per viewport in the
    // stage's order, then the nodes with the viewports that belong to each.
    const std::vector<std::string> expected = {"Generating \"" + (folder / "sub").string() + "\\show.ndisplay\"",
                                               "Collecting scene xforms",
                                               "Creating viewport root xform ...",
                                               "Adding viewport cameras ...",
                                               "Adding camera for \"Projector 1\" (handle: VXProj_1).",
                                               "Adding camera for \"Thrower 1\" (handle: VXThrow_1).",
                                               "Adding camera for \"Projector 2\" (handle: VXProj_2).",
                                               "Adding viewport screens ...",
                                               "Collecting cluster data ...",
                                               "Primary cluster is \"Render 1\"",
                                               "Adding \"Render 1\" node",
                                               "\tAdding viewport for \"Projector 1\"",
                                               "\tAdding viewport for \"Projector 2\"",
                                               "Adding \"Render2\" node",
                                               "\tAdding viewport for \"Thrower 1\"",
                                               "Adding \"Render3\" node",
                                               "Collecting custom params ...",
                                               "Config file exported"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(levels, std::vector<int>(expected.size(), 0));
}

TEST(NDisplayConfigFile, RefusedExportsLeaveThePreviousFile)
{
    vxtest::TempFolder folder;
    const std::filesystem::path path = folder / "show.ndisplay";
    std::ofstream(path) << "previous";

    NDisplayExportInput noActors = ThreeMachineStage(0);
    noActors.actors.clear();
    NDisplayExportInput twoPrimariesUE4 = ThreeMachineStage(0);
    twoPrimariesUE4.machines[2].role = 0;
    NDisplayExportInput twoPrimariesUE5 = twoPrimariesUE4;
    twoPrimariesUE5.engine = 5;
    const struct
    {
        NDisplayExportInput input;
        const char* reason;
    } cases[] = {{noActors, "No projectors/throwers for reference"},
                 {twoPrimariesUE4, "More than one masterNode found"},
                 {twoPrimariesUE5, "More than one primaryNode found"}};
    for (const auto& c : cases)
    {
        std::string reason;
        EXPECT_FALSE(ExportNDisplayConfig(c.input, path, reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(ReadWholeFile(path), "previous");
    }
    // Two Primary entries outside an enabled cluster: only this machine counts.
    NDisplayExportInput standalone = twoPrimariesUE4;
    standalone.clusterEnabled = false;
    std::string reason;
    EXPECT_TRUE(ExportNDisplayConfig(standalone, path, reason)) << reason;
}

TEST(NDisplayConfigFile, ReadBackGivesTheNodesInOrder)
{
    const std::string text = ReadWholeFile(FixturePath("three_machines_ue5.ndisplay"));
    std::vector<NDisplayClusterNode> nodes;
    ASSERT_TRUE(ParseNDisplayClusterNodes(text.data(), text.size(), nodes));
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].id, "Render 1");
    EXPECT_EQ(nodes[0].commandLineId, "Render_1");
    EXPECT_EQ(nodes[0].host, "127.0.0.1");
    EXPECT_TRUE(nodes[0].sound);
    EXPECT_EQ(nodes[1].id, "Render2");
    EXPECT_EQ(nodes[2].host, "127.0.0.3");
    EXPECT_FALSE(nodes[2].sound);
}

TEST(NDisplayConfigFile, NodeTextsOfEveryShape)
{
    const struct
    {
        const char* text;
        bool parses;
        std::vector<std::string> ids;
        std::vector<std::string> commandLineIds;
        std::vector<std::string> hosts;
    } cases[] = {
        {R"({"nDisplay": {"cluster": {"nodes": {"a b  c": {"host": "1.2.3.4", "sound": true}}}}})", true,
         {"a b  c"}, {"a_b  c"}, {"1.2.3.4"}},
        {R"({"nDisplay": {"cluster": {"nodes": {"n": {"sound": 1}, "m": 7, "k": {"host": 5}}}}})", true,
         {"n", "m", "k"}, {"n", "m", "k"}, {"", "", ""}},
        {R"({"nDisplay": {"cluster": {}}})", true, {}, {}, {}},
        {R"({"nDisplay": 3})", true, {}, {}, {}},
        {R"([1, 2])", true, {}, {}, {}},
        {R"({"nDisplay": {"cluster": {"nodes": {"n": {}})", false, {}, {}, {}},
        {"", false, {}, {}, {}},
        {"\xff\xfe{", false, {}, {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::vector<NDisplayClusterNode> nodes{{"old", "old", "old", true}};
        EXPECT_EQ(ParseNDisplayClusterNodes(c.text, std::strlen(c.text), nodes), c.parses);
        if (!c.parses) continue;
        ASSERT_EQ(nodes.size(), c.ids.size());
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            EXPECT_EQ(nodes[i].id, c.ids[i]);
            EXPECT_EQ(nodes[i].commandLineId, c.commandLineIds[i]);
            EXPECT_EQ(nodes[i].host, c.hosts[i]);
        }
    }
    // The "sound" flag is only a JSON true.
    const char* sound = R"({"nDisplay": {"cluster": {"nodes": {"a": {"sound": "true"}, "b": {"sound": true}}}}})";
    std::vector<NDisplayClusterNode> nodes;
    ASSERT_TRUE(ParseNDisplayClusterNodes(sound, std::strlen(sound), nodes));
    EXPECT_FALSE(nodes[0].sound);
    EXPECT_TRUE(nodes[1].sound);
}

TEST(NDisplayConfigFile, EveryCutOfAFileIsReadWithinItsLength)
{
    // The bytes after the cut are not part of the text: each prefix is copied into a buffer of
    // exactly its length, so a read past it is caught by the sanitizer builds.
    const std::string text = ReadWholeFile(FixturePath("three_machines_ue4.ndisplay"));
    size_t parsed = 0;
    for (size_t n = 0; n < text.size(); n += 7)
    {
        std::vector<char> cut(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
        std::vector<NDisplayClusterNode> nodes;
        parsed += ParseNDisplayClusterNodes(cut.data(), cut.size(), nodes) ? 1 : 0;
    }
    EXPECT_EQ(parsed, 0u);
}

TEST(NDisplayConfigFile, MissingOrHugeFilesAreNotRead)
{
    vxtest::TempFolder folder;
    std::vector<NDisplayClusterNode> nodes;
    EXPECT_FALSE(ReadNDisplayClusterNodes(folder / "none.ndisplay", nodes));
    EXPECT_FALSE(ReadNDisplayClusterNodes(folder.Path(), nodes));
    std::ofstream(folder / "bad.ndisplay") << "{\"nDisplay\": ";
    EXPECT_FALSE(ReadNDisplayClusterNodes(folder / "bad.ndisplay", nodes));
}

TEST(NDisplayConfigFile, DialogPathsAndTheExtension)
{
    const struct
    {
        const char* chosen;
        const char* stored;
    } cases[] = {{"/show/a.cfg", "/show/a.cfg.ndisplay"},
                 {"/show/a.ndisplay", "/show/a.ndisplay"},
                 {"/show/a.NDISPLAY", "/show/a.NDISPLAY.ndisplay"},
                 {"/show/a", "/show/a.ndisplay"},
                 // A file named only by the extension has it, though the library sees a
                 // dot-file without one.
                 {"/show/.ndisplay", "/show/.ndisplay"},
                 {"/show/x..ndisplay", "/show/x..ndisplay"},
                 {"/show/.cfg", "/show/.cfg.ndisplay"}};
    for (const auto& c : cases) EXPECT_EQ(ConfigPathFromDialog({c.chosen}), c.stored);
    EXPECT_EQ(ConfigPathFromDialog({}), "");
    EXPECT_EQ(ConfigPathFromDialog({std::string(600, 'a')}), "");
    EXPECT_TRUE(HasNDisplayExtension("x.ndisplay"));
    EXPECT_FALSE(HasNDisplayExtension("x.NDISPLAY"));
    EXPECT_FALSE(HasNDisplayExtension(""));
    EXPECT_TRUE(HasNDisplayExtension("/show/.ndisplay"));
    EXPECT_FALSE(HasNDisplayExtension("/show/.ndisplay/"));
}

TEST(NDisplayConfigFile, OverlongNamesHaveADefinedResult)
{
    // A share name over 40 characters is cut for every member it names.
    NDisplayExportInput in = ThreeMachineStage(1);
    in.actors.resize(1);
    in.actors[0].shareName = std::string(45, 'S');
    const std::string text = BuildNDisplayConfigText(in);
    const std::string cut(40, 'S');
    EXPECT_NE(text.find("\"" + cut + "_camera\""), std::string::npos);
    EXPECT_NE(text.find("\"" + cut + "_screen\""), std::string::npos);
    EXPECT_EQ(text.find(std::string(41, 'S')), std::string::npos);
    // A letter that would cross the cut goes whole: the file stays UTF-8 for Unreal's reader.
    in.actors[0].shareName = std::string(39, 'S') + "\xC3\xA9";
    const std::string lettered = BuildNDisplayConfigText(in);
    EXPECT_NE(lettered.find("\"" + std::string(39, 'S') + "_camera\""), std::string::npos);
    EXPECT_EQ(lettered.find('\xC3'), std::string::npos);

    // A file name over 127 characters is refused before anything is written.
    vxtest::TempFolder folder;
    const std::filesystem::path longName = folder / (std::string(120, 'f') + ".ndisplay");
    std::string reason;
    EXPECT_FALSE(ExportNDisplayConfig(in, longName, reason));
    EXPECT_EQ(reason, "Config file name is too long");
    EXPECT_FALSE(std::filesystem::exists(longName));
}
