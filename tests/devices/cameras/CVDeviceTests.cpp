// The computer-vision camera base: its mask keys in the device JSON, the mask raster ANDed onto
// frames (pixel by pixel), the insert position of a new vertex, and the preview texture.
#include "devices/cameras/CVDevice.h"

#include "core/util/NodeTexture.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/ClusterLink.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "devices/DeviceTypes.h"
#include "platform_app/EglHeadlessContext.h"
#include "texnodes/PolygonObjects.h"
#include "core/util/ProjectPath.h"
#include "support/TestFolders.h"
#include "ui/CapturedLog.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <rapidjson/document.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The base on its own: a device that masks its frames with ApplyMask.
class MaskedCamera : public CVDevice
{
public:
    MaskedCamera(uint32_t id, const glm::vec2& position) : CVDevice(id, DeviceType_DepthAiReceiver, position) {}
};

class CVDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        CreateGlobalObject();
        SetUndoController(&undo);
        camera = CreateObjectWithNewId<MaskedCamera>(glm::vec2(0.0f));
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        SetUndoController(nullptr);
    }
    std::string DeviceJson()
    {
        std::string text;
        JsonWriter writer(text, JsonWriter::CompactStyle());
        camera->WriteDeviceJson(writer);
        return text;
    }
    void ReadDeviceJson(const std::string& text)
    {
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        ASSERT_FALSE(doc.HasParseError()) << text;
        camera->ReadDeviceJson(doc);
    }
    // A frame of one grey level.
    static std::shared_ptr<cv::Mat> Frame(int cols, int rows, uint8_t level = 200)
    {
        return std::make_shared<cv::Mat>(rows, cols, CV_8UC1, cv::Scalar(level));
    }
    UndoController undo;
    MaskedCamera* camera = nullptr;
};

TEST_F(CVDeviceTest, ANewDeviceCoversTheWholeFrameWithItsMaskOff)
{
    EXPECT_EQ(DeviceJson(),
              "{\"useMask\":false,\"invertMask\":false,\"maskNodes\":[[0.0,0.0],[1.0,0.0],[1.0,1.0],[0.0,1.0]]}");
    // The three properties follow the base's, in this order.
    const auto& properties = camera->Properties;
    ASSERT_GE(properties.size(), 3u);
    EXPECT_EQ(properties[properties.size() - 3]->PropertyId, kCvUseMaskPropertyId);
    EXPECT_EQ(properties[properties.size() - 2]->PropertyId, kCvInvertMaskPropertyId);
    EXPECT_EQ(properties[properties.size() - 1]->PropertyId, kCvMaskNodesPropertyId);
    EXPECT_EQ(camera->GetTexture(), nullptr);
}

TEST_F(CVDeviceTest, MaskKeysReadBackAndBadValuesAreTakenApartFromGoodOnes)
{
    struct Case
    {
        const char* json;
        bool useMask, invertMask;
        std::vector<glm::vec2> nodes;
        const char* logged;  // a warning that names the problem, or null
    };
    const std::vector<glm::vec2> square = DefaultCvMaskNodes();
    const std::vector<Case> cases = {
        {R"({"useMask":true,"invertMask":true,"maskNodes":[[0.25,0.5],[0.75,0.5],[0.5,1.5]]})", true, true,
         {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.5f, 1.5f}}, nullptr},
        // Only JSON true is true.
        {R"({"useMask":1,"invertMask":"true"})", false, false, square, nullptr},
        // A missing key keeps what the device had.
        {R"({})", false, false, square, nullptr},
        // Not a list: kept, with a line.
        {R"({"maskNodes":{"x":1}})", false, false, square, "not a list of points"},
        // Entries that are not [number, number] are skipped, with a line; the good ones stay.
        {R"({"maskNodes":[[0.1,0.2],"a",[0.3],[null,1],[0.4,0.5,9]]})", false, false, {{0.1f, 0.2f}, {0.4f, 0.5f}},
         "3 mask point(s) skipped"},
        // A number no float holds would be an infinity, which every save and record writes as 1.
        {R"({"maskNodes":[[0.1,0.2],[1e39,0.5],[0.3,-1e300],[0.4,0.5]]})", false, false, {{0.1f, 0.2f}, {0.4f, 0.5f}},
         "2 mask point(s) skipped"},
    };
    for (const Case& c : cases)
    {
        CapturedLog log;
        camera->UseMask.SetSilently(false);
        camera->InvertMask.SetSilently(false);
        camera->MaskNodes.items = square;
        ReadDeviceJson(c.json);
        EXPECT_EQ(camera->UseMask.Value(), c.useMask) << c.json;
        EXPECT_EQ(camera->InvertMask.Value(), c.invertMask) << c.json;
        EXPECT_EQ(camera->MaskNodes.items, c.nodes) << c.json;
        if (c.logged)
        {
            EXPECT_TRUE(log.Has("Device", c.logged)) << c.json << "\n" << log.Text();
        }
        // What was read is what the frame path masks with.
        const CvMaskSettings s = camera->MaskSettingsCopy();
        EXPECT_EQ(s.useMask, c.useMask);
        EXPECT_EQ(s.nodes, c.nodes);
    }
    // Reading does not leave a change to undo.
    EXPECT_TRUE(undo.History().empty());
}

TEST_F(CVDeviceTest, AMaskOutlineFromAFileOrAnUndoKeepsAtMostTheBoundOfPoints)
{
    // A hostile or damaged file may list millions of points; each would be a handle the mask
    // editor draws in every frame. The outline is held to the polygon masks' bound.
    const size_t held = kMostPolygonPoints + 10;
    std::vector<glm::vec2> outline(held);
    std::string json = R"({"maskNodes":[)";
    for (size_t i = 0; i < held; ++i)
    {
        outline[i] = glm::vec2(0.5f + 0.25f * std::cos(i * 0.001f), 0.5f + 0.25f * std::sin(i * 0.001f));
        json += (i ? "," : "") + std::string("[") + std::to_string(outline[i].x) + "," + std::to_string(outline[i].y) + "]";
    }
    json += "]}";
    const std::string dropped = "of " + std::to_string(held) + " points dropped";
    {
        CapturedLog log;
        ReadDeviceJson(json);
        EXPECT_EQ(camera->MaskNodes.Size(), kMostPolygonPoints) << "from the file";
        EXPECT_EQ(camera->MaskSettingsCopy().nodes.size(), kMostPolygonPoints);
        EXPECT_TRUE(log.Has("Polygon", dropped)) << log.Text();
    }
    // The undo of a clear that took a longer outline away (a peer's record alike).
    undo.ClearHistory();
    camera->MaskNodes.items = outline;
    camera->MaskNodes.Clear();
    {
        CapturedLog log;
        ASSERT_TRUE(undo.Undo());
        EXPECT_EQ(camera->MaskNodes.Size(), kMostPolygonPoints) << "from an undo record";
        EXPECT_TRUE(log.Has("Polygon", dropped)) << log.Text();
    }
}

// Mask JSON of every shape (seeded, so a failure repeats): the device keeps only [number,
// number] points, never crashes, and masks a frame with whatever it kept.
TEST_F(CVDeviceTest, MaskJsonOfAnyShapeIsReadSafely)
{
    const char* const atoms[] = {"0", "1", "-1e308", "1e308", "0.5", "true", "null", "\"x\"", "[]", "{}", "[0.5]",
                                 "[0.25, 0.75]", "[1, 2, 3]", "[[0,0]]", "[\"a\", 1]", "[0.1, null]"};
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    CapturedLog log;
    for (int round = 0; round < 300; ++round)
    {
        std::string nodes = "[";
        const int count = static_cast<int>(next() % 7);
        for (int i = 0; i < count; ++i)
            nodes += std::string(i ? "," : "") + atoms[next() % (sizeof(atoms) / sizeof(atoms[0]))];
        nodes += "]";
        const std::string text = next() % 5 == 0 ? std::string(R"({"maskNodes":)") + atoms[next() % 16] + "}"
                                                 : R"({"useMask":true,"maskNodes":)" + nodes + "}";
        camera->MaskNodes.items = DefaultCvMaskNodes();
        ReadDeviceJson(text);
        for (const glm::vec2& p : camera->MaskNodes.items) EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y)) << text;
        auto frame = Frame(16, 16);
        camera->ApplyMask(frame);
        camera->ApplyMask(frame = Frame(16, 16));
        EXPECT_EQ(frame->size(), cv::Size(16, 16)) << text;
    }
}

TEST_F(CVDeviceTest, TheFirstFrameAfterTheMaskIsOnPassesAndTheNextIsMasked)
{
    // Left half of a 8 × 4 frame; inverted keeps the right half.
    struct Case
    {
        bool invert;
        uint8_t inside, outside;
    };
    for (const Case& c : {Case{false, 200, 0}, Case{true, 0, 200}})
    {
        camera->UseMask.SetSilently(true);
        camera->InvertMask.SetSilently(c.invert);
        camera->MaskNodes.items = {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {0.0f, 1.0f}};
        camera->PublishMaskSettings();

        auto first = Frame(8, 4);
        camera->ApplyMask(first);
        EXPECT_EQ(cv::countNonZero(*first != 200), 0) << "the first frame only makes the mask";
        const CvMatSlot made = camera->MaskRaster();
        ASSERT_FALSE(made.IsEmpty());
        EXPECT_EQ(made.GetImage().size(), cv::Size(8, 4));

        auto second = Frame(8, 4);
        camera->ApplyMask(second);
        // fillPoly takes the edge at x = 4 inside: columns 0..4 are the polygon's.
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 8; ++col)
                EXPECT_EQ(second->at<uint8_t>(row, col), col <= 4 ? c.inside : c.outside)
                    << "invert " << c.invert << " at " << col << "," << row;

        // Off again: the raster goes, its counter moves, the frame passes.
        camera->UseMask.SetSilently(false);
        camera->PublishMaskSettings();
        auto third = Frame(8, 4);
        camera->ApplyMask(third);
        EXPECT_EQ(cv::countNonZero(*third != 200), 0);
        const CvMatSlot dropped = camera->MaskRaster();
        EXPECT_TRUE(dropped.IsEmpty());
        EXPECT_NE(dropped.GetChangeCounter(), made.GetChangeCounter());
    }
}

TEST_F(CVDeviceTest, AFrameOfAnotherSizeGetsAMaskOfItsOwnSize)
{
    camera->UseMask.SetSilently(true);
    camera->MaskNodes.items = {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {0.0f, 1.0f}};
    camera->PublishMaskSettings();
    auto frame = Frame(8, 4);
    camera->ApplyMask(frame);
    camera->ApplyMask(frame = Frame(8, 4));

    // Twice as large: still the left half, no stale raster of the old size.
    auto large = Frame(16, 8);
    camera->ApplyMask(large);
    ASSERT_EQ(large->size(), cv::Size(16, 8));
    for (int col = 0; col < 16; ++col)
        EXPECT_EQ(large->at<uint8_t>(5, col), col <= 8 ? 200 : 0) << col;
    EXPECT_EQ(camera->MaskRaster().GetImage().size(), cv::Size(16, 8));
}

TEST_F(CVDeviceTest, AnEditedPolygonIsRasterisedAgainBeforeTheNextFrame)
{
    camera->UseMask.SetSilently(true);
    camera->PublishMaskSettings();
    auto frame = Frame(10, 10);
    camera->ApplyMask(frame);
    camera->ApplyMask(frame = Frame(10, 10));
    EXPECT_EQ(cv::countNonZero(*frame != 200), 0) << "the whole frame is inside";

    // The change goes through the property (one undo record) and reaches the frame path.
    camera->MaskNodes.SetAt(1, glm::vec2(0.3f, 0.0f));
    camera->MaskNodes.SetAt(2, glm::vec2(0.3f, 1.0f));
    EXPECT_EQ(undo.History().size(), 2u);
    camera->ApplyMask(frame = Frame(10, 10));
    EXPECT_EQ(frame->at<uint8_t>(5, 2), 200);
    EXPECT_EQ(frame->at<uint8_t>(5, 6), 0);
}

TEST(CvMaskInsertIndex, TheNewVertexGoesIntoTheNearestEdge)
{
    const std::vector<glm::vec2> square = DefaultCvMaskNodes();
    struct Case
    {
        glm::vec2 point;
        int index;
    };
    // Edges: (0,1) top, (1,2) right, (2,3) bottom, (3,0) the closing left edge.
    for (const Case& c : {Case{{0.5f, 0.05f}, 1}, Case{{0.95f, 0.5f}, 2}, Case{{0.5f, 0.9f}, 3},
                          Case{{0.02f, 0.5f}, 0}})
        EXPECT_EQ(FindPolygonInsertIndex(square, c.point, 640, 480), c.index) << c.point.x << "," << c.point.y;
    EXPECT_EQ(FindPolygonInsertIndex({}, {0.5f, 0.5f}, 640, 480), 0);
}

TEST(CvMaskRaster, FewerThanThreeVerticesMaskEverythingAndFarVerticesDoNotOverflow)
{
    cv::Mat mask(4, 4, CV_8UC1);
    RasteriseCvMask(mask, {{0.0f, 0.0f}, {1.0f, 1.0f}}, false);
    EXPECT_EQ(cv::countNonZero(mask), 0);
    RasteriseCvMask(mask, {{0.0f, 0.0f}, {1.0f, 1.0f}}, true);
    EXPECT_EQ(cv::countNonZero(mask), 16);
    RasteriseCvMask(mask, {{-1e30f, -1e30f}, {1e30f, -1e30f}, {1e30f, 1e30f}, {-1e30f, 1e30f}}, false);
    EXPECT_EQ(cv::countNonZero(mask), 16);
}

// The preview: uploaded from a frame, handed to nodes, read back by the picker as shown.
TEST(CvDevicePreview, ThePickerReadsTheTexelShownUnderThePoint)
{
    vxapp::EglHeadlessContext gl;
    ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
    ReleaseAllObjects();
    CreateGlobalObject();
    auto* camera = CreateObjectWithNewId<MaskedCamera>(glm::vec2(0.0f));
    cv::Mat image(4, 8, CV_8UC3, cv::Scalar(0, 0, 0));
    image(cv::Rect(0, 0, 4, 2)).setTo(cv::Scalar(255, 0, 0));   // top left blue (BGR)
    image(cv::Rect(4, 2, 4, 2)).setTo(cv::Scalar(0, 0, 255));   // bottom right red
    ASSERT_TRUE(camera->SetPreviewImage(image));
    const auto texture = camera->GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 8);
    EXPECT_EQ(texture->GetHeight(), 4);

    ASSERT_TRUE(camera->PickTexel({0.1f, 0.1f}));
    EXPECT_EQ(camera->PickedColour(), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    ASSERT_TRUE(camera->PickTexel({0.9f, 0.9f}));
    EXPECT_EQ(camera->PickedColour(), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    // A point past the edge picks the edge texel.
    ASSERT_TRUE(camera->PickTexel({2.0f, 2.0f}));
    EXPECT_EQ(camera->PickedColour(), (std::array<uint8_t, 4>{255, 0, 0, 255}));

    // The remote-support export: the preview, upright, in the project's "Exports" folder.
    EXPECT_EQ(camera->ExportPreviewPng(), "") << "no project";
    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder.Path() / "show" / "show.vx");
    camera->Name.SetSilently("Depth cam");
    const std::string written = camera->ExportPreviewPng();
    SetCurrentProjectPath({});
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(std::filesystem::path(written).parent_path(), folder.Path() / "show" / "Exports");
    EXPECT_EQ(std::filesystem::path(written).filename().string().rfind("Depth cam-", 0), 0u) << written;
    const cv::Mat png = cv::imread(written, cv::IMREAD_COLOR);
    ASSERT_EQ(png.size(), cv::Size(8, 4));
    EXPECT_EQ(png.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 0, 0));  // top left blue, as the frame had it
    EXPECT_EQ(png.at<cv::Vec3b>(3, 7), cv::Vec3b(0, 0, 255));
    // A camera's name is the operator's (or a project file's) text: it names the file and never
    // places it outside the Exports folder.
    SetCurrentProjectPath(folder.Path() / "show" / "show.vx");
    camera->Name.SetSilently("../../Depth cam");
    const std::string cleaned = camera->ExportPreviewPng();
    SetCurrentProjectPath({});
    ASSERT_FALSE(cleaned.empty());
    EXPECT_EQ(std::filesystem::path(cleaned).parent_path(), folder.Path() / "show" / "Exports") << cleaned;
    EXPECT_EQ(std::filesystem::path(cleaned).filename().string().rfind(".._.._Depth cam-", 0), 0u) << cleaned;

    // An empty frame drops the preview.
    EXPECT_FALSE(camera->SetPreviewImage(cv::Mat()));
    EXPECT_EQ(camera->GetTexture(), nullptr);
    EXPECT_FALSE(camera->PickTexel({0.5f, 0.5f}));
    ReleaseAllObjects();
}
}  // namespace

// The mask editor in real Dear ImGui frames with synthetic mouse input: a drag moves a vertex
// and leaves one undo record, a double click removes one (never below three), a double click on
// an edge inserts one there.
#include "ui/HeadlessImGui.h"

#include <imgui_internal.h>

namespace
{
class MaskEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
        ReleaseAllObjects();
        CreateGlobalObject();
        SetUndoController(&undo);
        camera = CreateObjectWithNewId<MaskedCamera>(glm::vec2(0.0f));
        ASSERT_TRUE(camera->SetPreviewImage(cv::Mat(40, 64, CV_8UC1, cv::Scalar(90))));
        camera->UseMask.SetSilently(true);
        Frame();
        rect = camera->MaskEditorImageRect();
        ASSERT_GT(rect.z, 100.0f);
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        SetUndoController(nullptr);
    }
    void Frame()
    {
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(420, 700));
            ImGui::Begin("Inspector", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            if (camera->DrawMaskEditor()) ++changes;
            ImGui::End();
        });
    }
    ImVec2 At(glm::vec2 v) const { return ImVec2(rect.x + rect.z * v.x, rect.y + rect.w * v.y); }
    void Mouse(ImVec2 p, bool down)
    {
        imgui.Mouse(p, down);
        Frame();
    }
    void DoubleClick(ImVec2 p)
    {
        Mouse(p, false);
        Mouse(p, true);
        Mouse(p, false);
        Mouse(p, true);
        Mouse(p, false);
        Frame();
    }
    // A right click at p; the menu it opened, or none.
    ImGuiWindow* RightClick(ImVec2 p)
    {
        Mouse(p, false);
        ImGui::GetIO().MouseDown[1] = true;
        Frame();
        ImGui::GetIO().MouseDown[1] = false;
        Frame();
        Frame();
        return GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
    }
    // Moves down the menu until its item `label` is hovered, then clicks it.
    bool ChooseItem(ImGuiWindow* menu, const char* label)
    {
        if (!menu) return false;
        const ImGuiID id = ImHashStr(label, 0, menu->ID);
        for (float y = menu->Pos.y + 2.0f; y < menu->Pos.y + menu->Size.y; y += 2.0f)
        {
            Mouse(ImVec2(menu->Pos.x + menu->Size.x * 0.5f, y), false);
            if (GImGui->HoveredId != id) continue;
            Mouse(ImVec2(menu->Pos.x + menu->Size.x * 0.5f, y), true);
            Mouse(ImVec2(menu->Pos.x + menu->Size.x * 0.5f, y), false);
            Frame();
            return true;
        }
        return false;
    }
    void PressEscape()
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Escape] = 27;
        io.KeysDown[27] = true;
        Frame();
        io.KeysDown[27] = false;
        Frame();
    }
    vxapp::EglHeadlessContext gl;
    HeadlessImGui imgui{ImVec2(800, 800)};
    UndoController undo;
    MaskedCamera* camera = nullptr;
    glm::vec4 rect{0.0f};
    int changes = 0;
};

// The two switches above the picture: each click is one undo record that reaches the frame
// path; "Invert mask" and the polygon's handles are there only while "Mask area" is on.
TEST_F(MaskEditorTest, TheMaskSwitchesAreUndoStepsAndHideWhatTheyTurnOff)
{
    const ImGuiWindow* window = ImGui::FindWindowByName("Inspector");
    ASSERT_NE(window, nullptr);
    // The y at which the pointer at x = 14 is over the item, or -1.
    auto find = [&](const char* label) {
        const ImGuiID id = ImHashStr(label, 0, window->ID);
        for (float y = 0.0f; y < rect.y; y += 1.0f)
        {
            Mouse(ImVec2(14.0f, y), false);
            Frame();
            if (GImGui->HoveredId == id) return y;
        }
        return -1.0f;
    };
    auto click = [&](float y) {
        Mouse(ImVec2(14.0f, y), false);
        Mouse(ImVec2(14.0f, y), true);
        Mouse(ImVec2(14.0f, y), false);
        Frame();
    };
    const float invert = find("Invert mask");
    ASSERT_GE(invert, 0.0f) << "shown while the mask is on";
    click(invert);
    EXPECT_TRUE(camera->InvertMask.Value());
    EXPECT_TRUE(camera->MaskSettingsCopy().invertMask) << "the frame path follows";
    EXPECT_EQ(undo.History().size(), 1u);
    EXPECT_EQ(changes, 1);

    const float mask = find("Mask area");
    ASSERT_GE(mask, 0.0f);
    click(mask);
    EXPECT_FALSE(camera->UseMask.Value());
    EXPECT_FALSE(camera->MaskSettingsCopy().useMask);
    EXPECT_EQ(undo.History().size(), 2u);
    EXPECT_EQ(changes, 2);
    EXPECT_LT(find("Invert mask"), 0.0f) << "hidden while the mask is off";
    // Without the mask a double click on the picture adds no vertex.
    DoubleClick(At({0.5f, 0.02f}));
    EXPECT_EQ(camera->MaskNodes.items.size(), 4u);

    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(camera->UseMask.Value());
    EXPECT_TRUE(camera->MaskSettingsCopy().useMask) << "an undo reaches the frame path too";
}

TEST_F(MaskEditorTest, ADraggedVertexMovesWithTheMouseAndIsOneUndoRecord)
{
    const ImVec2 from = At({1.0f, 1.0f});
    const ImVec2 to(from.x - rect.z * 0.25f, from.y - rect.w * 0.25f);
    Mouse(from, false);
    Mouse(from, true);
    for (int i = 1; i <= 8; ++i)
        Mouse(ImVec2(from.x + (to.x - from.x) * i / 8.0f, from.y + (to.y - from.y) * i / 8.0f), true);
    Mouse(to, false);
    Frame();
    ASSERT_EQ(camera->MaskNodes.items.size(), 4u);
    EXPECT_NEAR(camera->MaskNodes.items[2].x, 0.75f, 0.02f);
    EXPECT_NEAR(camera->MaskNodes.items[2].y, 0.75f, 0.02f);
    EXPECT_EQ(undo.History().size(), 1u);
    EXPECT_EQ(changes, 1);
    // The frame path masks with the moved polygon.
    EXPECT_NEAR(camera->MaskSettingsCopy().nodes[2].x, 0.75f, 0.02f);
    // Undo gives the corner back.
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(camera->MaskNodes.items[2], glm::vec2(1.0f, 1.0f));
}

TEST_F(MaskEditorTest, DoubleClicksRemoveDownToATriangleAndInsertIntoTheNearestEdge)
{
    DoubleClick(At({1.0f, 0.0f}));
    ASSERT_EQ(camera->MaskNodes.items.size(), 3u);
    EXPECT_EQ(camera->MaskNodes.items[1], glm::vec2(1.0f, 1.0f));
    EXPECT_EQ(undo.History().size(), 1u);
    DoubleClick(At({1.0f, 1.0f}));
    EXPECT_EQ(camera->MaskNodes.items.size(), 3u) << "never below a triangle";
    EXPECT_EQ(undo.History().size(), 1u);

    // Near the middle of the closing edge (last vertex (0,1) to the first (0,0)): index 0.
    DoubleClick(At({0.02f, 0.5f}));
    ASSERT_EQ(camera->MaskNodes.items.size(), 4u);
    EXPECT_NEAR(camera->MaskNodes.items[0].x, 0.02f, 0.02f);
    EXPECT_NEAR(camera->MaskNodes.items[0].y, 0.5f, 0.02f);
    EXPECT_EQ(undo.History().size(), 2u);
}

// The last vertex has no handle after it to take over the double click's press: its removal is
// still one undo step of its own, forwarded to the peers, and the next edit is a step of its own.
TEST_F(MaskEditorTest, DoubleClickingTheLastVertexAwayIsAnUndoStepOfItsOwnThatReachesThePeers)
{
    std::vector<SentClusterMessage>& sent = DefaultClusterLink().sent;
    sent.clear();
    DoubleClick(At({0.0f, 1.0f}));
    ASSERT_EQ(camera->MaskNodes.items,
              (std::vector<glm::vec2>{{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}));
    EXPECT_FALSE(camera->MaskNodes.HasOpenBatch());
    EXPECT_EQ(undo.History().size(), 1u);
    ASSERT_EQ(sent.size(), 1u) << "the removal reaches the peers";
    EXPECT_EQ(sent[0].command, 10);
    EXPECT_NE(sent[0].payload.find("\"Kind\": 1"), std::string::npos) << sent[0].payload;

    // The next edit, a drag of the corner (1, 1), is a step and a record of its own.
    const ImVec2 from = At({1.0f, 1.0f});
    const ImVec2 to(from.x - rect.z * 0.25f, from.y - rect.w * 0.25f);
    Mouse(from, false);
    Mouse(from, true);
    for (int i = 1; i <= 8; ++i)
        Mouse(ImVec2(from.x + (to.x - from.x) * i / 8.0f, from.y + (to.y - from.y) * i / 8.0f), true);
    Mouse(to, false);
    Frame();
    EXPECT_NEAR(camera->MaskNodes.items[2].x, 0.75f, 0.02f);
    EXPECT_EQ(undo.History().size(), 2u);
    EXPECT_EQ(sent.size(), 2u);

    // Undo takes the drag back, then brings the vertex back at the end of the polygon.
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(camera->MaskNodes.items,
              (std::vector<glm::vec2>{{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}));
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(camera->MaskNodes.items,
              (std::vector<glm::vec2>{{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}));
    sent.clear();
}

// A drag the handle never sees released (the camera stops and its preview goes, or the mask is
// switched off elsewhere, while the button is held) still ends as one undo step that reaches the
// peers, when it is cut short: not left waiting for the next edit of the polygon.
TEST_F(MaskEditorTest, ADragCutShortIsStillOneUndoStepThatReachesThePeers)
{
    std::vector<SentClusterMessage>& sent = DefaultClusterLink().sent;
    struct Way
    {
        const char* name;
        bool previewGoes;
        size_t vertex;  // each way its own corner: a press where the last ended is a double click
    };
    for (const Way& way : {Way{"the preview goes", true, 2}, Way{"the mask is switched off", false, 1}})
    {
        SCOPED_TRACE(way.name);
        sent.clear();
        undo.ClearHistory();
        const glm::vec2 corner = camera->MaskNodes.items[way.vertex];
        const ImVec2 from = At(corner);
        Mouse(from, false);
        Mouse(from, true);
        for (int i = 1; i <= 4; ++i) Mouse(ImVec2(from.x - rect.z * 0.05f * i, from.y + rect.w * 0.05f * i), true);
        ASSERT_LT(camera->MaskNodes.items[way.vertex].x, 0.9f) << "the vertex follows the drag";
        ASSERT_TRUE(camera->MaskNodes.HasOpenBatch());
        if (way.previewGoes)
        {
            camera->DropPreview();
            // The inspector shows no editor without a preview: the drag ends with it.
            EXPECT_FALSE(camera->MaskNodes.HasOpenBatch());
            EXPECT_EQ(undo.History().size(), 1u);
        }
        else
            camera->UseMask.SetSilently(false);
        Mouse(from, true);
        Mouse(from, false);
        Frame();
        EXPECT_FALSE(camera->MaskNodes.HasOpenBatch());
        EXPECT_EQ(undo.History().size(), 1u);
        EXPECT_EQ(sent.size(), 1u) << "the moved vertex reaches the peers";
        ASSERT_EQ(camera->MaskNodes.items.size(), 4u);
        ASSERT_TRUE(undo.Undo());
        EXPECT_EQ(camera->MaskNodes.items[way.vertex], corner);
        // Back as the fixture had it for the next way.
        ASSERT_TRUE(camera->SetPreviewImage(cv::Mat(40, 64, CV_8UC1, cv::Scalar(90))));
        camera->UseMask.SetSilently(true);
        Frame();
    }
    sent.clear();
}

// The image's menu: "Add point here" puts a vertex where the menu was opened, into the nearest
// edge; "Reset" gives the whole frame back; each is one undo step, and Escape shuts the menu.
TEST_F(MaskEditorTest, TheImageMenuAddsAPointWhereItOpenedAndResetsToTheWholeFrame)
{
    ImGuiWindow* menu = RightClick(At({0.5f, 0.1f}));
    ASSERT_NE(menu, nullptr) << "maskfullarea.context is open";
    ASSERT_TRUE(ChooseItem(menu, "Add point here"));
    ASSERT_EQ(camera->MaskNodes.items.size(), 5u);
    EXPECT_NEAR(camera->MaskNodes.items[1].x, 0.5f, 0.01f) << "between the first two corners";
    EXPECT_NEAR(camera->MaskNodes.items[1].y, 0.1f, 0.01f);
    EXPECT_EQ(undo.History().size(), 1u);
    EXPECT_EQ(changes, 1);
    Frame();
    EXPECT_TRUE(GImGui->OpenPopupStack.empty()) << "the menu closes";
    EXPECT_NEAR(camera->MaskSettingsCopy().nodes[1].y, 0.1f, 0.01f) << "the frame path masks with it";

    // Escape shuts the menu and changes nothing.
    ASSERT_NE(RightClick(At({0.6f, 0.6f})), nullptr);
    PressEscape();
    EXPECT_TRUE(GImGui->OpenPopupStack.empty());
    EXPECT_EQ(camera->MaskNodes.items.size(), 5u);
    EXPECT_EQ(undo.History().size(), 1u);

    menu = RightClick(At({0.6f, 0.6f}));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(ChooseItem(menu, "Reset"));
    const std::vector<glm::vec2> whole = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    EXPECT_EQ(camera->MaskNodes.items, whole);
    EXPECT_EQ(undo.History().size(), 2u);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(camera->MaskSettingsCopy().nodes, whole);
    ASSERT_TRUE(undo.Undo());
    ASSERT_EQ(camera->MaskNodes.items.size(), 5u) << "undo gives the added point back";
    EXPECT_NEAR(camera->MaskNodes.items[1].y, 0.1f, 0.01f);
}

// A vertex's menu: "Remove" takes it away, never below a triangle.
TEST_F(MaskEditorTest, AVertexMenuRemovesItDownToATriangle)
{
    ImGuiWindow* menu = RightClick(At({1.0f, 0.0f}));
    ASSERT_NE(menu, nullptr) << "maskhandle.context is open";
    ASSERT_TRUE(ChooseItem(menu, "Remove"));
    EXPECT_EQ(camera->MaskNodes.items, (std::vector<glm::vec2>{{0.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}));
    EXPECT_EQ(undo.History().size(), 1u);
    Frame();
    menu = RightClick(At({1.0f, 1.0f}));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(ChooseItem(menu, "Remove"));
    EXPECT_EQ(camera->MaskNodes.items.size(), 3u) << "never below a triangle";
    EXPECT_EQ(undo.History().size(), 1u);
}

// Ctrl+click on the preview picks the texel shown under the pointer and shows it in a popup; it
// adds no vertex, also with the mask on.
TEST_F(MaskEditorTest, ACtrlClickPicksTheColourShownUnderThePointer)
{
    cv::Mat image(40, 64, CV_8UC3, cv::Scalar(0, 0, 0));
    image(cv::Rect(0, 0, 32, 20)).setTo(cv::Scalar(255, 0, 0));     // top left blue (BGR)
    image(cv::Rect(32, 0, 32, 20)).setTo(cv::Scalar(0, 255, 0));    // top right green
    image(cv::Rect(0, 20, 32, 20)).setTo(cv::Scalar(0, 0, 255));    // bottom left red
    image(cv::Rect(32, 20, 32, 20)).setTo(cv::Scalar(10, 20, 30));  // bottom right
    ASSERT_TRUE(camera->SetPreviewImage(image));
    struct Probe
    {
        glm::vec2 at;
        std::array<uint8_t, 4> colour;
    } probes[] = {{{0.25f, 0.25f}, {0, 0, 255, 255}},
                  {{0.75f, 0.25f}, {0, 255, 0, 255}},
                  {{0.25f, 0.75f}, {255, 0, 0, 255}},
                  {{0.75f, 0.75f}, {30, 20, 10, 255}}};
    ImGui::GetIO().KeyCtrl = true;
    for (const Probe& p : probes)
    {
        Mouse(At(p.at), false);
        Mouse(At(p.at), true);
        Mouse(At(p.at), false);
        Frame();
        EXPECT_EQ(camera->PickedColour(), p.colour) << p.at.x << "," << p.at.y;
        EXPECT_FALSE(GImGui->OpenPopupStack.empty()) << "the picked colour is shown";
        PressEscape();
        EXPECT_TRUE(GImGui->OpenPopupStack.empty());
    }
    DoubleClick(At({0.5f, 0.02f}));
    ImGui::GetIO().KeyCtrl = false;
    EXPECT_EQ(camera->MaskNodes.items.size(), 4u) << "a Ctrl+double click adds no vertex";
    EXPECT_TRUE(undo.History().empty());

    // Without Ctrl a click picks nothing.
    camera->PickTexel({0.25f, 0.25f});
    Mouse(At({0.75f, 0.75f}), false);
    Mouse(At({0.75f, 0.75f}), true);
    Mouse(At({0.75f, 0.75f}), false);
    Frame();
    EXPECT_EQ(camera->PickedColour(), (std::array<uint8_t, 4>{0, 0, 255, 255}));
}

// The node box's "Receive" check box switches the device on and off, each click one undo step.
TEST_F(MaskEditorTest, TheReceiveBoxSwitchesRunningAsOneUndoStepAClick)
{
    ImGuiID windowId = 0;
    const auto box = [&] {
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(300, 100));
            ImGui::Begin("Devices", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            windowId = ImGui::GetCurrentWindow()->ID;
            camera->DrawReceiveToggle();
            ImGui::End();
        });
    };
    box();
    const ImGuiID receive = ImHashStr("Receive", 0, windowId);
    ImVec2 at(-1.0f, -1.0f);
    for (float y = 2.0f; y < 100.0f && at.x < 0.0f; y += 2.0f)
    {
        imgui.Mouse(ImVec2(14.0f, y), false);
        box();
        if (GImGui->HoveredId == receive) at = ImVec2(14.0f, y);
    }
    ASSERT_GE(at.x, 0.0f) << "the box is drawn";
    for (const bool expected : {true, false})
    {
        undo.ClearHistory();
        imgui.Mouse(at, true);
        box();
        imgui.Mouse(at, false);
        box();
        box();
        EXPECT_EQ(camera->Running.Value(), expected);
        ASSERT_EQ(undo.History().size(), 1u) << "one click, one step";
        ASSERT_TRUE(undo.Undo());
        EXPECT_EQ(camera->Running.Value(), !expected) << "the step gives back the switch before the click";
        ASSERT_TRUE(undo.Redo());
        EXPECT_EQ(camera->Running.Value(), expected);
    }
}
}  // namespace

namespace
{
// "Export" under the picture is there in remote-support mode only; pressing it writes the
// preview, upright, into the project's "Exports" folder under the device's name.
TEST_F(MaskEditorTest, TheExportButtonIsThereOnlyForRemoteSupportAndWritesThePreview)
{
    cv::Mat image(40, 64, CV_8UC3, cv::Scalar(0, 0, 0));
    image(cv::Rect(0, 0, 64, 20)).setTo(cv::Scalar(0, 255, 0));  // top half green (BGR)
    ASSERT_TRUE(camera->SetPreviewImage(image));
    camera->Name.SetSilently("Depth cam");
    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder.Path() / "show" / "show.vx");
    const ImGuiWindow* window = ImGui::FindWindowByName("Inspector");
    ASSERT_NE(window, nullptr);
    const ImGuiID exportId = ImHashStr("Export", 0, window->ID);
    // The point over the button, or none.
    const auto findButton = [&] {
        for (float y = rect.y + rect.w; y < 700.0f; y += 2.0f)
        {
            Mouse(ImVec2(rect.x + rect.z * 0.5f, y), false);
            if (GImGui->HoveredId == exportId) return ImVec2(rect.x + rect.z * 0.5f, y);
        }
        return ImVec2(-1.0f, -1.0f);
    };
    SetRemoteSupportMode(false);
    EXPECT_LT(findButton().x, 0.0f) << "Export is shown outside remote-support mode";

    SetRemoteSupportMode(true);
    const ImVec2 at = findButton();
    ASSERT_GE(at.x, 0.0f) << "Export is not shown in remote-support mode";
    Mouse(at, true);
    Mouse(at, false);
    Frame();
    SetRemoteSupportMode(false);
    SetCurrentProjectPath({});
    std::vector<std::filesystem::path> written;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path() / "show" / "Exports"))
        written.push_back(entry.path());
    ASSERT_EQ(written.size(), 1u) << "one press, one file";
    EXPECT_EQ(written[0].filename().string().rfind("Depth cam-", 0), 0u) << written[0];
    EXPECT_EQ(written[0].extension(), ".png");
    const cv::Mat png = cv::imread(written[0].string(), cv::IMREAD_COLOR);
    ASSERT_EQ(png.size(), cv::Size(64, 40));
    EXPECT_EQ(png.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 255, 0)) << "the top row is the preview's top";
    EXPECT_EQ(png.at<cv::Vec3b>(39, 0), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(undo.History().size(), 0u) << "an export is no edit";
}
}  // namespace
