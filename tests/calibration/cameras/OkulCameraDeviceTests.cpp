// The Okul camera device and its base: the rectangle mask (built from the areas, applied to
// the frames, edited as undo steps), the lens lookup, the device JSON as the Devices section
// reads and writes it (byte for byte against what the program kept as read until now), bad
// settings refused, and the stream driven by Running with a rig camera as its reader.
#include "calibration/cameras/OkulCameraDeviceNode.h"
#include "calibration/cameras/OkulCameraDiscovery.h"
#include "calibration/cameras/OkulCameraReaders.h"
#include "calibration/cameras/OkulCamerasRegistration.h"
#include "calibration/cameras/OkulLensData.h"
#include "calibration/cameras/OkulReader.h"
#include "core/object/UndoApplier.h"
#include "core/wiring/Registrar.h"
#include "devices/DeviceTestKit.h"
#include "render/RenderTestKit.h"
#include "support/rig/VirtualRig.h"
#include "ui/CapturedLog.h"
#include "ui/UiTestKit.h"
#include "core/util/ProjectPath.h"
#include "support/TestFolders.h"

#include <imgui_internal.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <opencv2/imgcodecs.hpp>

namespace
{
using devtest::DeviceWorld;

class OkulCameraWorld : public DeviceWorld
{
protected:
    void SetUp() override
    {
        DeviceWorld::SetUp();
        ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_Okul, RegisterOkulCameras, [] {});
        BuildOkulLensPresets();
    }
    void TearDown() override
    {
        controller->Clear();
        registrar.reset();
        ResetOkulCameraBackEnds();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
        DeviceWorld::TearDown();
    }
    OkulCameraDeviceNode* AddCamera()
    {
        auto* node = static_cast<OkulCameraDeviceNode*>(CreateDeviceNodeOfType(DeviceType_OkulCamera, {48, 48}));
        if (node && !controller->AddDevice(node)) return nullptr;
        return node;
    }
    OkulCameraDeviceNode* Camera(size_t i = 0)
    {
        if (scene->DeviceNodeCollection.Size() <= i) return nullptr;
        return dynamic_cast<OkulCameraDeviceNode*>(scene->DeviceNodeCollection.Items()[i]);
    }
    // A frame of the size with every pixel 200.
    static cv::Mat Grey(int w, int h) { return cv::Mat(h, w, CV_8UC1, cv::Scalar(200)); }
    // The camera given a virtual rig's reader looking at a lit wall and switched on: two status
    // refreshes later it streams, with its first preview made.
    static std::shared_ptr<vxtest::VirtualRigReader> StreamAWall(OkulCameraDeviceNode& node)
    {
        auto rig = vxtest::MakeLitWallRig(glm::ivec2(256, 256), glm::ivec2(64, 48), 50.0);
        auto reader = std::make_shared<vxtest::VirtualRigReader>(
            rig, vxtest::RigPinhole::LookAt(glm::vec3(0, 0, 2.2f), glm::vec3(0.0f), glm::ivec2(80, 60), 40.0));
        node.SetReader(reader);
        node.Running.Set(true);
        node.RefreshStatus();
        node.RefreshStatus();
        return reader;
    }
    // The camera's inspector drawn in frames of a headless interface, in a window "Inspector"
    // of the height at the top left, with the pointer and the left button as the test sets them.
    struct InspectorFrames
    {
        OkulCameraDeviceNode& node;
        float height;
        ImVec2 pointer{0, 0};
        bool down = false;
        void Frame()
        {
            ImGuiIO& io = ImGui::GetIO();
            io.MousePos = pointer;
            io.MouseDown[0] = down;
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(300, height));
            ImGui::Begin("Inspector", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            node.DrawSettings();
            ImGui::End();
            ImGui::Render();
        }
        void Click()
        {
            down = true;
            Frame();
            down = false;
            Frame();
        }
    };

    vxapp::EglHeadlessContext gl;
    std::unique_ptr<Registrar> registrar;
};

// ---- the mask -------------------------------------------------------------------------------

TEST_F(OkulCameraWorld, TheMaskFollowsItsSwitchesAndAreas)
{
    struct Area
    {
        glm::vec2 a, b;
        bool enabled;
    };
    struct Case
    {
        const char* name;
        bool mask, inverse;
        std::vector<Area> areas;
        int expectBlack;  // pixels of the 100 x 50 frame that the mask turns black
        bool built;
    };
    // 100 x 50: the rectangle (0.2, 0.1)..(0.6, 0.8) is x 20..60, y 5..40 inclusive of the
    // fill's edges: 41 x 36 pixels.
    const int rect = 41 * 36;
    const Case cases[] = {
        {"masking off", false, false, {{{0.2f, 0.1f}, {0.6f, 0.8f}, true}}, 0, false},
        {"on, no areas", true, false, {}, 0, true},
        {"inverse, no areas", true, true, {}, 5000, true},
        {"one area", true, false, {{{0.2f, 0.1f}, {0.6f, 0.8f}, true}}, rect, true},
        {"corners the other way round", true, false, {{{0.6f, 0.8f}, {0.2f, 0.1f}, true}}, rect, true},
        {"a disabled area", true, false, {{{0.2f, 0.1f}, {0.6f, 0.8f}, false}}, 0, true},
        {"inverse keeps only the area", true, true, {{{0.2f, 0.1f}, {0.6f, 0.8f}, true}}, 5000 - rect, true},
        {"corners outside the frame are clipped", true, false, {{{-0.5f, -0.5f}, {1.5f, 1.5f}, true}}, 5000, true},
        // A stored corner far out (a hand-edited project) still reaches the frame's edge:
        // x 20..99, y 5..49.
        {"a corner far beyond the frame", true, false, {{{0.2f, 0.1f}, {1.0e20f, 1.0e20f}, true}}, 80 * 45, true},
        {"a corner far before the frame", true, false, {{{-1.0e20f, -1.0e20f}, {0.6f, 0.8f}, true}}, 61 * 41, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OkulCameraDeviceNode* node = AddCamera();
        ASSERT_NE(node, nullptr);
        node->Mask.SetSilently(c.mask);
        node->Inverse.SetSilently(c.inverse);
        for (const Area& a : c.areas)
        {
            VXSimplePolygon* area = node->AddMaskArea();
            area->Nodes.items = {a.a, a.b};
            area->Enabled.SetSilently(a.enabled);
        }
        // No frame yet: nothing can be built and the request stays.
        EXPECT_FALSE(node->RebuildMask());
        EXPECT_TRUE(node->IsMaskDirty());
        node->Frame = Grey(100, 50);
        EXPECT_EQ(node->RebuildMask(), c.built);
        EXPECT_FALSE(node->RebuildMask()) << "rebuilt with nothing changed";
        cv::Mat frame = Grey(100, 50);
        EXPECT_EQ(node->ApplyMask(frame), c.built);
        EXPECT_EQ(100 * 50 - cv::countNonZero(frame), c.expectBlack);
        // A frame of another size never meets the old mask.
        cv::Mat other = Grey(64, 64);
        EXPECT_FALSE(node->ApplyMask(other));
        EXPECT_EQ(cv::countNonZero(other), 64 * 64);
        controller->Clear();
    }
}

// Past a hundred areas the count keeps its digits: the hundred-and-first is M100, not a second M00.
TEST_F(OkulCameraWorld, TheHundredthAreaOnIsNamedByItsWholeCount)
{
    OkulCameraDeviceNode* node = AddCamera();
    ASSERT_NE(node, nullptr);
    for (int i = 0; i < 101; ++i) node->AddMaskArea();
    ASSERT_EQ(node->MaskAreas.Size(), 101u);
    EXPECT_STREQ(node->MaskAreas.Items()[99]->Name.Text(), "M99");
    EXPECT_STREQ(node->MaskAreas.Items()[100]->Name.Text(), "M100");
}

TEST_F(OkulCameraWorld, AreasAreNamedByTheirCountAndAddingAndRemovingAreUndoSteps)
{
    OkulCameraDeviceNode* node = AddCamera();
    ASSERT_NE(node, nullptr);
    node->Mask.SetSilently(true);
    const size_t before = undo->History().size();
    for (int i = 0; i < 3; ++i) node->AddMaskArea();
    ASSERT_EQ(node->MaskAreas.Size(), 3u);
    EXPECT_STREQ(node->MaskAreas.Items()[0]->Name.Text(), "M00");
    EXPECT_STREQ(node->MaskAreas.Items()[2]->Name.Text(), "M02");
    EXPECT_EQ(undo->History().size(), before + 3);
    VXSimplePolygon* middle = node->MaskAreas.Items()[1];
    const uint32_t middleId = middle->VXId();
    ASSERT_TRUE(node->RemoveMaskArea(middle));
    EXPECT_EQ(FindObjectById(middleId), nullptr);
    node->AddMaskArea();
    EXPECT_STREQ(node->MaskAreas.Items()[2]->Name.Text(), "M02");
    EXPECT_EQ(undo->History().size(), before + 5);

    // The removal undone brings the same area back in its place; redone, it goes again.
    ASSERT_TRUE(undo->Undo());  // the last addition
    ASSERT_EQ(node->MaskAreas.Size(), 2u);
    ASSERT_TRUE(undo->Undo());  // the removal
    ASSERT_EQ(node->MaskAreas.Size(), 3u);
    EXPECT_EQ(node->MaskAreas.Items()[1]->VXId(), middleId);
    EXPECT_STREQ(node->MaskAreas.Items()[1]->Name.Text(), "M01");
    EXPECT_TRUE(node->IsMaskDirty());
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(node->MaskAreas.Size(), 2u);
    EXPECT_EQ(FindObjectById(middleId), nullptr);
}

// The "Mask" section as an operator works it: "Enable", "Add" twice, a row's "Enabled" box and
// its remove icon, then "Inverse"; each click is one undo step and the mask follows it.
TEST_F(OkulCameraWorld, TheMaskSectionsSwitchesRowsAndButtonsAreUndoStepsTheMaskFollows)
{
    OkulCameraDeviceNode* node = AddCamera();
    ASSERT_NE(node, nullptr);
    ImGuiContext* ui = CreateHeadlessUiContext();
    ImVec2 pointer(0, 0);
    bool down = false;
    int switched = 0;
    const auto frame = [&] {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = pointer;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 600));
        ImGui::Begin("Inspector", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        ImGui::SetNextItemOpen(true, ImGuiCond_Once);
        if (node->DrawMaskSettings()) ++switched;
        ImGui::End();
        ImGui::Render();
    };
    frame();
    ImGuiWindow* window = ImGui::FindWindowByName("Inspector");
    ASSERT_TRUE(window);
    // The pointer's place over the item `id`, searched down the column at x.
    const auto find = [&](ImGuiID id, float x) {
        for (float y = 2.0f; y < 600.0f; y += 2.0f)
        {
            pointer = ImVec2(x, y);
            frame();
            if (GImGui->HoveredId == id) return pointer;
        }
        return ImVec2(-1.0f, -1.0f);
    };
    const auto click = [&](ImVec2 at) {
        pointer = at;
        frame();
        down = true;
        frame();
        down = false;
        frame();
        frame();
    };
    const auto clickItem = [&](ImGuiID id, float x) {
        const ImVec2 at = find(id, x);
        if (at.x < 0.0f) return false;
        click(at);
        return true;
    };
    const auto id = [&](const char* label) { return ImHashStr(label, 0, window->ID); };
    const size_t start = undo->History().size();

    ASSERT_TRUE(clickItem(id("Enable"), 10.0f)) << "no Enable box";
    EXPECT_TRUE(node->Mask.Value());
    EXPECT_EQ(switched, 1) << "the section tells its node the switch changed";
    EXPECT_EQ(undo->History().size(), start + 1);
    ASSERT_TRUE(clickItem(id("Add"), 150.0f)) << "no Add button";
    ASSERT_TRUE(clickItem(id("Add"), 150.0f));
    ASSERT_EQ(node->MaskAreas.Size(), 2u);
    EXPECT_STREQ(node->MaskAreas.Items()[0]->Name.Text(), "M00");
    EXPECT_STREQ(node->MaskAreas.Items()[1]->Name.Text(), "M01");
    EXPECT_EQ(undo->History().size(), start + 3);
    VXSimplePolygon* first = node->MaskAreas.Items()[0];
    VXSimplePolygon* second = node->MaskAreas.Items()[1];
    first->Nodes.items = {glm::vec2(0.0f, 0.0f), glm::vec2(0.5f, 1.0f)};
    second->Nodes.items = {glm::vec2(0.5f, 0.0f), glm::vec2(1.0f, 1.0f)};
    node->Frame = Grey(100, 50);
    ASSERT_TRUE(node->RebuildMask());
    EXPECT_EQ(cv::countNonZero(node->MaskImage), 0) << "both halves black";

    // The rows of the areas' table: the box in the middle column, the icon in the last.
    const ImGuiID tableId = id("polyTable");
    ImGuiTable* table = ImGui::TableFindByID(tableId);
    ASSERT_TRUE(table);
    const auto rowItem = [&](int row, const char* label) {
        return ImHashStr(label, 0, ImHashData(&row, sizeof row, tableId));
    };
    // The icon button's own id under its label.
    const auto rowIcon = [&](int row, const char* label) { return ImHashStr("#image", 0, rowItem(row, label)); };
    const float boxX = table->Columns[1].MinX + ImGui::GetFrameHeight() * 0.5f;
    ASSERT_TRUE(clickItem(rowItem(0, "##enab"), boxX)) << "no Enabled box in the first row";
    EXPECT_FALSE(first->Enabled.Value());
    EXPECT_EQ(undo->History().size(), start + 4);
    ASSERT_TRUE(node->RebuildMask()) << "the switch makes the mask again";
    EXPECT_EQ(cv::countNonZero(node->MaskImage), 50 * 50) << "the first half passes";

    const float iconX = (table->Columns[2].MinX + table->Columns[2].MaxX) * 0.5f;
    const uint32_t secondId = second->VXId();
    ASSERT_TRUE(clickItem(rowIcon(1, "remove"), iconX)) << "no remove icon in the second row";
    ASSERT_EQ(node->MaskAreas.Size(), 1u);
    EXPECT_EQ(node->MaskAreas.Items()[0], first);
    EXPECT_EQ(FindObjectById(secondId), nullptr);
    EXPECT_EQ(undo->History().size(), start + 5);
    ASSERT_TRUE(node->RebuildMask());
    EXPECT_EQ(cv::countNonZero(node->MaskImage), 100 * 50) << "nothing left to black out";

    ASSERT_TRUE(clickItem(id("Inverse"), 10.0f)) << "no Inverse box";
    EXPECT_TRUE(node->Inverse.Value());
    ASSERT_TRUE(node->RebuildMask());
    EXPECT_EQ(cv::countNonZero(node->MaskImage), 0) << "inverse keeps only enabled areas: none";
    EXPECT_EQ(undo->History().size(), start + 6);
    ImGui::DestroyContext(ui);

    // The removal undone brings the area back in its row, under its name.
    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(node->MaskAreas.Size(), 2u);
    EXPECT_EQ(node->MaskAreas.Items()[1]->VXId(), secondId);
    EXPECT_STREQ(node->MaskAreas.Items()[1]->Name.Text(), "M01");
    EXPECT_TRUE(node->IsMaskDirty());
}

// ---- lens and pixels ------------------------------------------------------------------------

// The lens combo names the lens by its id: with a lens missing from the table, a later one is
// still named right (counting positions would name its neighbour or run past the end).
TEST_F(OkulCameraWorld, LensNamesAreLookedUpByIdAndAnUnknownLensIsWarnedAbout)
{
    const auto saved = OkulLensPresets;
    OkulLensPresets.erase(5);
    EXPECT_STREQ(OkulLensName(11), "Slimx 120 18mm");
    EXPECT_STREQ(OkulLensName(6), "Primex 13 5.5mm");
    EXPECT_STREQ(OkulLensName(5), "None");
    EXPECT_STREQ(OkulLensName(42), "None");
    OkulLensPresets = saved;

    OkulCameraDeviceNode* node = AddCamera();
    ASSERT_NE(node, nullptr);
    CapturedLog log;
    OkulCameraLibrary::Get().SetLensTable({});
    // The inspector's choice: the property, then the lens loaded.
    node->Lens.Set(OkulLenseType_Slimx12018mm);
    EXPECT_FALSE(node->ApplyLens());
    EXPECT_TRUE(log.Has("Undistort", "Failed to load undistort data"));
    EXPECT_EQ(node->GetReader()->LensId, 11);
    EXPECT_TRUE(node->GetReader()->CameraMatrix.empty());
    // Undone and redone, the change reaches the reader through the property handler.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->GetReader()->LensId, 0);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(node->GetReader()->LensId, 11);
    LensRecord record;
    record.LensId = 11;
    record.CameraMatrix = (cv::Mat_<double>(3, 3) << 900, 0, 320, 0, 900, 240, 0, 0, 1);
    record.Distortion = (cv::Mat_<double>(1, 5) << -0.1, 0.01, 0, 0, 0);
    OkulCameraLibrary::Get().SetLensTable({record});
    EXPECT_TRUE(node->ApplyLens());
    EXPECT_EQ(node->GetReader()->CameraMatrix.at<double>(0, 0), 900.0);
    OkulCameraLibrary::Get().SetLensTable({});
}

TEST_F(OkulCameraWorld, ThePixelUnderTheMouseIsInsideTheFrameAtEveryEdge)
{
    cv::Mat frame(4, 8, CV_8UC1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) frame.at<uchar>(y, x) = static_cast<uchar>(10 * y + x);
    struct Case
    {
        float u, v;
        bool found;
        int value;
    };
    const Case cases[] = {{0.0f, 0.0f, true, 0}, {1.0f, 1.0f, true, 37}, {0.5f, 0.5f, true, 24},
                          {1.0f, 0.0f, true, 7}, {1.01f, 0.5f, false, 0}, {0.5f, -0.01f, false, 0}};
    for (const Case& c : cases)
    {
        int value = -1;
        EXPECT_EQ(FramePixelAt(frame, c.u, c.v, value), c.found) << c.u << ", " << c.v;
        if (c.found)
        {
            EXPECT_EQ(value, c.value) << c.u << ", " << c.v;
        }
    }
    int value = 0;
    EXPECT_FALSE(FramePixelAt(cv::Mat(), 0.5f, 0.5f, value));
}

// ---- JSON -----------------------------------------------------------------------------------

// What a project saved until now holds for three cameras (a Daheng and an Allied Vision camera
// with their settings and mask areas, and one that never had a camera chosen), and what the
// program wrote back while it kept them as read: read by the camera class now and written
// again, byte for byte.
TEST_F(OkulCameraWorld, CamerasKeptAsReadUntilNowReadAndWriteBackByteForByte)
{
    const std::string stored = R"({
    "Nodes": [
        {"VXId": 40, "VXType": 3, "Type": 10024, "_name": "Okul camera 0", "Pos": [48.0, 48.0], "Name": "Okul camera 0", "Notes": "", "Notes.show": false,
         "IsSender": false, "Thumbnail": false, "Running": false, "LogMessages": true, "WorkOn": [], "ForwardData": false,
         "DMXIndex": -1,
         "Data": {"EditColor": [0.25, 0.5, 0.75], "Undistort": true, "Lens": 8, "Mask": true, "Inverse": false,
                  "MaskList": [{"VXId": 41, "VXType": 34, "Name": "M00", "Enabled": true, "Nodes": [0.125, 0.25, 0.5, 0.75]},
                               {"VXId": 42, "VXType": 34, "Name": "door", "Enabled": false, "Nodes": [0.75, 0.5, 0.875, 1.0]}],
                  "OkulType": 2,
                  "Reader": {"Selected": "DH-4411", "Settings": [
                      {"Name": "3DCal", "FlipX": false, "FlipY": true, "Exposure": 30000.0, "Gain": 0.0, "Gamma": 1.0},
                      {"Name": "Projector calibration", "FlipX": false, "FlipY": false, "Exposure": 800.0, "Gain": 8.0, "Gamma": 1.0}],
                      "Settings.Limits": [20.0, 1000000.0, 0.0, 24.0], "Settings.Index": 1, "Lens": 8, "Undistort": true,
                      "Intrinsics": {"Rows": 3, "Columns": 3, "Data": [900.0, 0.0, 320.0, 0.0, 900.0, 240.0, 0.0, 0.0, 1.0]},
                      "Distortion": {"Rows": 1, "Columns": 5, "Data": [-0.1, 0.01, 0.0, 0.0, 0.0]}}}},
        {"VXId": 43, "VXType": 3, "Type": 10024, "_name": "Okul camera 1", "Pos": [240.0, 48.0], "Name": "Okul camera 1", "Notes": "", "Notes.show": false,
         "IsSender": false, "Thumbnail": false, "Running": false, "LogMessages": true, "WorkOn": [], "ForwardData": false,
         "DMXIndex": -1,
         "Data": {"EditColor": [1.0, 0.5, 0.0], "Undistort": false, "Lens": 0, "Mask": false, "Inverse": true,
                  "OkulType": 1,
                  "Reader": {"Selected": "DEV_000F3102", "Settings": [
                      {"Name": "3DCal", "FlipX": true, "FlipY": false, "Exposure": 25000.0, "Gain": 2.0, "Gamma": 0.75}],
                      "Settings.Limits": [10.0, 500000.0, 0.0, 32.0, 0.25, 4.0], "Settings.Index": 0}}},
        {"VXId": 44, "VXType": 3, "Type": 10024, "_name": "Okul camera 2", "Pos": [48.0, 240.0], "Name": "Okul camera 2", "Notes": "", "Notes.show": false,
         "IsSender": false, "Thumbnail": false, "Running": false, "LogMessages": true, "WorkOn": [], "ForwardData": false,
         "DMXIndex": -1,
         "Data": {"EditColor": [0.5, 0.5, 0.5], "Undistort": false, "Lens": 0, "Mask": false, "Inverse": false,
                  "OkulType": 0, "Reader": {}}}
    ],
    "Comments": []
})";
    // The program as it was: no class for the camera, every camera kept as stored.
    ClearDeviceMakers();
    devtest::RegisterTestMakers();
    Read(stored);
    ASSERT_TRUE(scene->DeviceNodeCollection.Empty());
    const std::string kept = Section();
    controller->Clear();

    RegisterOkulCameraDevice();
    CapturedLog log;
    Read(kept);
    ASSERT_EQ(scene->DeviceNodeCollection.Size(), 3u);
    OkulCameraDeviceNode* daheng = Camera(0);
    ASSERT_NE(daheng, nullptr);
    EXPECT_EQ(daheng->GetReader()->CameraKind, OkulCameraKind_Daheng);
    EXPECT_EQ(daheng->GetReader()->SelectedCameraId, "DH-4411");
    EXPECT_EQ(daheng->GetReader()->PresetIndex, 1);
    EXPECT_FALSE(daheng->IsIn3DCalPreset());
    ASSERT_EQ(daheng->MaskAreas.Size(), 2u);
    EXPECT_EQ(daheng->MaskAreas.Items()[1]->VXId(), 42u);
    EXPECT_TRUE(daheng->IsMaskDirty());
    EXPECT_TRUE(daheng->GetReader()->Undistort);
    ASSERT_NE(Camera(1), nullptr);
    EXPECT_EQ(Camera(1)->GetReader()->CameraKind, OkulCameraKind_Vimba);
    EXPECT_TRUE(Camera(1)->IsIn3DCalPreset());
    ASSERT_NE(Camera(2), nullptr);
    EXPECT_EQ(Camera(2)->GetReader()->CameraKind, OkulCameraKind_None);
    EXPECT_TRUE(log.Has("Okul", "Searching for Okul devices on network ..."));
    EXPECT_TRUE(log.Has("Okul", "0 Okul devices found"));
    EXPECT_EQ(Section(), kept);

    // A few frames of the device step (the lens load, no camera on this machine) change
    // nothing that is saved: the first camera's lens is not in this machine's lens table, and
    // the lens matrices the project carries for it stay (and stay in use).
    OkulCameraLibrary::Get().SetLensTable({});
    for (int i = 0; i < 3; ++i)
        for (VDeviceNode* device : scene->DeviceNodeCollection.Items()) device->RefreshStatus();
    EXPECT_EQ(Section(), kept);
    EXPECT_EQ(daheng->LensPending, 0);
    ASSERT_FALSE(daheng->GetReader()->CameraMatrix.empty());
    EXPECT_EQ(daheng->GetReader()->CameraMatrix.at<double>(0, 0), 900.0);
}

// An Allied Vision camera whose project carries its own lens matrices, on a machine whose lens
// table has no record of the lens: saved and read again, the matrices are still the project's.
TEST_F(OkulCameraWorld, AnAlliedVisionCamerasOwnLensMatricesSurviveASaveWithoutTheLensTable)
{
    RegisterOkulCameraDevice();
    OkulCameraLibrary::Get().SetLensTable({});
    const std::string stored = R"({
    "Nodes": [
        {"VXId": 43, "VXType": 3, "Type": 10024, "_name": "Okul camera 1", "Pos": [240.0, 48.0], "Name": "Okul camera 1", "Notes": "", "Notes.show": false,
         "IsSender": false, "Thumbnail": false, "Running": false, "LogMessages": true, "WorkOn": [], "ForwardData": false,
         "DMXIndex": -1,
         "Data": {"EditColor": [1.0, 0.5, 0.0], "Undistort": true, "Lens": 8, "Mask": false, "Inverse": false,
                  "OkulType": 1,
                  "Reader": {"Selected": "DEV_000F3102", "Settings": [
                      {"Name": "3DCal", "FlipX": true, "FlipY": false, "Exposure": 25000.0, "Gain": 2.0, "Gamma": 0.75}],
                      "Settings.Limits": [10.0, 500000.0, 0.0, 32.0, 0.25, 4.0], "Settings.Index": 0,
                      "Lens": 8, "Undistort": true,
                      "Intrinsics": {"Rows": 3, "Columns": 3, "Data": [900.0, 0.0, 320.0, 0.0, 900.0, 240.0, 0.0, 0.0, 1.0]},
                      "Distortion": {"Rows": 1, "Columns": 5, "Data": [-0.1, 0.01, 0.0, 0.0, 0.0]}}}}
    ],
    "Comments": []
})";
    Read(stored);
    ASSERT_NE(Camera(0), nullptr);
    ASSERT_EQ(Camera(0)->GetReader()->CameraKind, OkulCameraKind_Vimba);
    for (int i = 0; i < 2; ++i) Camera(0)->RefreshStatus();
    ASSERT_FALSE(Camera(0)->GetReader()->CameraMatrix.empty());

    const std::string saved = Section();
    controller->Clear();
    Read(saved);
    ASSERT_NE(Camera(0), nullptr);
    for (int i = 0; i < 2; ++i) Camera(0)->RefreshStatus();
    const OkulReader& reader = *Camera(0)->GetReader();
    EXPECT_EQ(Camera(0)->LensPending, 0);
    ASSERT_EQ(reader.CameraMatrix.rows, 3);
    ASSERT_EQ(reader.CameraMatrix.cols, 3);
    EXPECT_EQ(reader.CameraMatrix.at<double>(0, 0), 900.0);
    EXPECT_EQ(reader.CameraMatrix.at<double>(1, 2), 240.0);
    ASSERT_EQ(reader.Distortion.cols, 5);
    EXPECT_EQ(reader.Distortion.at<double>(0, 0), -0.1);
    EXPECT_EQ(reader.Distortion.at<double>(0, 1), 0.01);
}

// Settings a hand-edited or damaged project may carry: each refused or bounded with a line,
// and the device stays usable.
TEST_F(OkulCameraWorld, BadCameraSettingsAreRefusedOrBounded)
{
    struct Case
    {
        const char* name;
        const char* data;
        const char* line;  // a warning the read gives, or null
    };
    const Case cases[] = {
        {"short limits", R"({"OkulType": 2, "Reader": {"Settings.Limits": [1.0, 2.0]}})", "Camera reader settings: \"Settings.Limits\" holds 2 values"},
        {"preset index past the list", R"({"OkulType": 2, "Reader": {"Settings.Index": 7}})", "Camera reader settings: preset 7 does not exist, preset 1 is used"},
        {"no presets", R"({"OkulType": 1, "Reader": {"Settings": []}})", "Camera reader settings hold no capture presets"},
        {"unknown camera kind", R"({"OkulType": 9, "Reader": {"Selected": "x"}})", nullptr},
        {"colour of two numbers", R"({"EditColor": [1.0, 2.0]})", nullptr},
        {"mask areas that are not objects", R"({"MaskList": [5, "x", {"Name": "no id"}]})", nullptr},
        {"reader settings that are not an object", R"({"OkulType": 2, "Reader": 5})", "Camera reader settings are not an object"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OkulCameraDeviceNode* node = AddCamera();
        ASSERT_NE(node, nullptr);
        const glm::vec3 colour = node->EditColor.Value();
        rapidjson::Document doc;
        doc.Parse(c.data);
        ASSERT_FALSE(doc.HasParseError());
        CapturedLog log;
        node->ReadDeviceJson(doc);
        if (c.line)
        {
            EXPECT_TRUE(log.Has("Okul", c.line)) << c.line << "\n" << log.Text();
        }
        OkulReader& reader = *node->GetReader();
        EXPECT_FALSE(reader.Presets.empty());
        EXPECT_GE(reader.PresetIndex, 0);
        EXPECT_LT(reader.PresetIndex, static_cast<int>(reader.Presets.size()));
        if (std::string(c.name) == "unknown camera kind")
        {
            EXPECT_EQ(reader.CameraKind, OkulCameraKind_None);
        }
        if (std::string(c.name) == "colour of two numbers")
        {
            EXPECT_EQ(node->EditColor.Value(), colour);
        }
        EXPECT_EQ(node->MaskAreas.Size(), 0u);
        // The device still steps.
        node->RefreshStatus();
        node->IsIn3DCalPreset();
        controller->Clear();
    }
}

// ---- the stream -----------------------------------------------------------------------------

TEST_F(OkulCameraWorld, RunningStartsAndStopsTheStreamAndAFailedStartTurnsItOff)
{
    OkulCameraDeviceNode* node = AddCamera();
    ASSERT_NE(node, nullptr);
    // The bare reader never streams: Running goes off again by itself.
    node->Running.Set(true);
    for (int i = 0; i < 3; ++i) node->RefreshStatus();
    EXPECT_FALSE(node->Running.Value());
    EXPECT_FALSE(node->IsStreaming());
    EXPECT_EQ(node->GetResolution(), glm::ivec2(0, 0));

    auto rig = vxtest::MakeLitWallRig(glm::ivec2(256, 256), glm::ivec2(64, 48), 50.0);
    auto reader = std::make_shared<vxtest::VirtualRigReader>(
        rig, vxtest::RigPinhole::LookAt(glm::vec3(0, 0, 2.2f), glm::vec3(0.0f), glm::ivec2(80, 60), 40.0));
    reader->StartFails = true;
    node->SetReader(reader);
    node->Running.Set(true);
    for (int i = 0; i < 3; ++i) node->RefreshStatus();
    EXPECT_FALSE(node->Running.Value());
    EXPECT_NE(reader->Log.Text().find("cannot be opened"), std::string::npos);

    reader->StartFails = false;
    node->Running.Set(true);
    node->RefreshStatus();
    node->RefreshStatus();
    ASSERT_TRUE(node->IsStreaming());
    // The start asked for a frame and a preview of it.
    EXPECT_EQ(node->GetFrameCounter(), 1);
    EXPECT_EQ(node->GetPreviewCount(), 1);
    ASSERT_TRUE(node->PreviewTexture());
    EXPECT_EQ(node->PreviewTexture()->GetWidth(), 80);
    ASSERT_TRUE(node->GetTexture());
    EXPECT_EQ(node->Frame.size(), cv::Size(80, 60));
    EXPECT_GT(cv::countNonZero(node->Frame), 80 * 60 / 2);
    // Without a live preview nothing more is taken until asked.
    node->RefreshStatus();
    EXPECT_EQ(reader->Rendered, 1);
    node->RequestFrame();
    node->RefreshStatus();
    EXPECT_EQ(node->GetFrameCounter(), 2);
    EXPECT_EQ(node->GetPreviewCount(), 1);
    // A mask change (here as a peer's or the redo's record brings it) takes a new frame and a
    // preview of its own.
    node->Mask.Set(true);
    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Redo());
    EXPECT_TRUE(node->IsMaskDirty());
    node->RefreshStatus();
    EXPECT_FALSE(node->MaskImage.empty());
    EXPECT_EQ(node->GetPreviewCount(), 2);
    node->ResetFrameCounter();
    EXPECT_EQ(reader->FrameCounter.load(), 0);

    node->Running.Set(false);
    node->RefreshStatus();
    node->RefreshStatus();
    EXPECT_FALSE(node->IsStreaming());
    node->Update(nullptr);
    EXPECT_FALSE(node->PreviewTexture());
}

// "Export image" writes the previewed frame, as masked, into the project's Exports folder under
// the camera's name; with no preview (the camera stopped) there is nothing to write.
TEST_F(OkulCameraWorld, ExportImageWritesThePreviewedFrameIntoTheProjectsExports)
{
    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder.Path() / "show.vxp");
    OkulCameraDeviceNode* node = AddCamera();
    ASSERT_NE(node, nullptr);
    node->Name.SetSilently("Cam/left");
    auto rig = vxtest::MakeLitWallRig(glm::ivec2(256, 256), glm::ivec2(64, 48), 50.0);
    auto reader = std::make_shared<vxtest::VirtualRigReader>(
        rig, vxtest::RigPinhole::LookAt(glm::vec3(0, 0, 2.2f), glm::vec3(0.0f), glm::ivec2(80, 60), 40.0));
    node->SetReader(reader);
    node->Running.Set(true);
    node->RefreshStatus();
    node->RefreshStatus();
    ASSERT_TRUE(node->IsStreaming());
    ASSERT_TRUE(node->PreviewTexture());
    const cv::Mat shown = node->Frame.clone();

    const std::string written = node->ExportPreview();
    ASSERT_FALSE(written.empty());
    const std::filesystem::path path(written);
    EXPECT_EQ(path.parent_path(), folder.Path() / "Exports");
    EXPECT_EQ(path.filename().string().rfind("Cam_left-", 0), 0u) << path;
    const cv::Mat read = cv::imread(written, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(read.size(), shown.size());
    ASSERT_EQ(read.type(), shown.type());
    EXPECT_EQ(cv::countNonZero(read != shown), 0);

    node->Running.Set(false);
    node->RefreshStatus();
    node->RefreshStatus();
    node->Update(nullptr);
    EXPECT_EQ(node->ExportPreview(), "");
    SetCurrentProjectPath({});
}

// "Refresh texture", pressed in the inspector of a streaming camera without a live preview:
// a new frame is asked for and the preview is made from it at the next status refresh.
TEST_F(OkulCameraWorld, RefreshTextureTakesANewFrameIntoThePreview)
{
    OkulCameraDeviceNode* node = AddCamera();
    ASSERT_NE(node, nullptr);
    const auto reader = StreamAWall(*node);
    ASSERT_TRUE(node->IsStreaming());
    ASSERT_EQ(node->GetPreviewCount(), 1);
    node->RefreshStatus();
    ASSERT_EQ(node->GetPreviewCount(), 1) << "a preview without being asked";

    ImGuiContext* ui = CreateHeadlessUiContext();
    InspectorFrames inspector{*node, 1000.0f};
    inspector.Frame();
    ImGuiWindow* window = ImGui::FindWindowByName("Inspector");
    ASSERT_TRUE(window);
    const ImGuiID button = ImHashStr("Refresh texture##okulStream", 0, window->ID);
    bool found = false;
    for (float y = 2.0f; y < 1000.0f && !found; y += 3.0f)
    {
        inspector.pointer = ImVec2(150.0f, y);
        inspector.Frame();
        found = GImGui->HoveredId == button;
    }
    ASSERT_TRUE(found) << "no Refresh texture button";
    inspector.Click();
    ImGui::DestroyContext(ui);

    node->RefreshStatus();
    EXPECT_EQ(node->GetPreviewCount(), 2);
    EXPECT_EQ(reader->Rendered, 2);
}

// The operator's way to undistort a stream: the "Undistort" box and, while it is on, the
// "Lens##streamLens" combo, each one undo step that the reader takes over at once, with a new
// preview asked for; a lens the lens table does not hold is warned about.
TEST_F(OkulCameraWorld, TheUndistortBoxAndTheLensComboReachTheReaderAsUndoSteps)
{
    OkulCameraDeviceNode* node = AddCamera();
    ASSERT_NE(node, nullptr);
    const auto reader = StreamAWall(*node);
    ASSERT_TRUE(node->IsStreaming());
    ASSERT_EQ(node->GetPreviewCount(), 1);
    OkulCameraLibrary::Get().SetLensTable({});
    CapturedLog log;

    ImGuiContext* ui = CreateHeadlessUiContext();
    InspectorFrames inspector{*node, 1400.0f};
    const auto frame = [&] { inspector.Frame(); };
    const auto click = [&] { inspector.Click(); };
    // The pointer moved down the window at x until it is over the item; false when it never is.
    const auto pointAt = [&](ImGuiID item, float x, float from, float to) {
        for (float y = from; y < to; y += 2.0f)
        {
            inspector.pointer = ImVec2(x, y);
            frame();
            frame();
            if (GImGui->HoveredId == item) return true;
        }
        return false;
    };
    frame();
    ImGuiWindow* window = ImGui::FindWindowByName("Inspector");
    ASSERT_TRUE(window);
    const ImGuiID lensCombo = ImHashStr("Lens##streamLens", 0, window->ID);
    EXPECT_FALSE(pointAt(lensCombo, 150.0f, 2.0f, 1400.0f)) << "a lens choice while Undistort is off";

    // The box ticked: one step, the reader undistorts, a new preview comes with the next frame.
    const size_t before = undo->History().size();
    ASSERT_TRUE(pointAt(ImHashStr("Undistort", 0, window->ID), 8.0f, 2.0f, 1400.0f)) << "no Undistort box";
    click();
    EXPECT_TRUE(node->Undistort.Value());
    EXPECT_TRUE(reader->Undistort);
    EXPECT_EQ(undo->History().size(), before + 1);
    node->RefreshStatus();
    EXPECT_EQ(node->GetPreviewCount(), 2);

    // The lens chosen from the combo's list: one step, the reader holds the lens, and the table
    // without it is warned about.
    ASSERT_TRUE(pointAt(lensCombo, 150.0f, 2.0f, 1400.0f)) << "no lens combo with Undistort on";
    click();
    frame();  // the list takes its size
    ImGuiWindow* list = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if ((w->Flags & ImGuiWindowFlags_ChildMenu) == 0 && std::string(w->Name).rfind("##Combo_", 0) == 0 && w->Active)
            list = w;
    ASSERT_NE(list, nullptr) << "the combo's list did not open";
    const float left = list->Pos.x + 20.0f;
    ASSERT_TRUE(pointAt(ImHashStr("Primex 13 5.5mm", 0, list->ID), left, list->Pos.y, list->Pos.y + list->Size.y))
        << "no such lens in the list";
    click();
    EXPECT_EQ(node->Lens.Value(), OkulLenseType_Primex1355mm);
    EXPECT_EQ(reader->LensId, int(OkulLenseType_Primex1355mm));
    EXPECT_TRUE(log.Has("Undistort", "Failed to load undistort data"));
    EXPECT_EQ(undo->History().size(), before + 2);
    ImGui::DestroyContext(ui);

    // Both undone: the reader follows the property back.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(reader->LensId, 0);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(node->Undistort.Value());
    EXPECT_FALSE(reader->Undistort);
}

// On a Secondary machine the camera is the Primary's to drive: its inspector says so and
// draws nothing else, and its "Receive" box does not take a click.
TEST_F(OkulCameraWorld, OnASecondaryMachineTheInspectorOnlySaysWhoseStreamItIs)
{
    OkulCameraDeviceNode* node = AddCamera();
    ASSERT_NE(node, nullptr);
    ImGuiContext* ui = CreateHeadlessUiContext();
    auto drawn = [&](const char* part) {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        for (ImGuiWindow* w : g.Windows)
            if (std::string(w->Name).find(part) != std::string::npos && w->LastFrameActive >= g.FrameCount - 1) return true;
        return false;
    };
    ImVec2 box(0, 0);
    auto frame = [&](bool click) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(box.x + 6.0f, box.y + 6.0f);
        io.MouseDown[0] = click;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(500, 700));
        ImGui::Begin("Inspector");
        box = ImGui::GetCursorScreenPos();
        node->DrawReceiveToggle();
        node->DrawSettings();
        ImGui::End();
        ImGui::Render();
    };
    struct Case
    {
        int32_t role;
        bool panel, clickTaken;
    };
    for (const Case& c : {Case{MachineRole_Secondary, false, false}, Case{MachineRole_Primary, true, true}})
    {
        local->SetRole(c.role);
        node->Running.SetSilently(false);
        frame(false);
        frame(false);
        EXPECT_EQ(drawn("reader_logs"), c.panel) << c.role;
        frame(true);
        frame(false);
        EXPECT_EQ(node->Running.Value(), c.clickTaken) << c.role;
    }
    local->SetRole(MachineRole_Primary);
    ImGui::DestroyContext(ui);
}

// A project's lens that the lens table does not hold yet is tried again at every status
// refresh; once the table has it, a distorting rig camera's frames reach the device straight
// (undistorted with the lens's own matrices).
TEST_F(OkulCameraWorld, AReadLensIsRetriedUntilTheTableHasItAndThenFramesComeUndistorted)
{
    auto rig = std::make_shared<vxtest::VirtualRig>();
    vxtest::RigSurface wall;
    wall.mesh = vxtest::MakeRigPlane(3.0f, 3.0f);
    wall.bakeSize = glm::ivec2(512, 512);
    rig->surfaces.push_back(wall);
    // Vertical stripes 16 pixels wide.
    cv::Mat stripes(240, 320, CV_8UC1);
    for (int x = 0; x < 320; ++x) stripes.col(x).setTo((x / 16) % 2 ? 255 : 40);
    vxtest::RigProjector projector;
    projector.view = vxtest::RigPinhole::LookAt(glm::vec3(0, 0, 2.5f), glm::vec3(0.0f), glm::ivec2(320, 240), 55.0);
    projector.image = [&stripes] { return stripes; };
    rig->projectors.push_back(projector);
    vxtest::RigPinhole pinhole = vxtest::RigPinhole::LookAt(glm::vec3(0.1f, 0.05f, 2.0f), glm::vec3(0.0f),
                                                            glm::ivec2(320, 240), 50.0);
    vxtest::RigPinhole distorted = pinhole;
    distorted.D = (cv::Mat_<double>(1, 5) << -0.25, 0.08, 0.0, 0.0, 0.0);
    const cv::Mat straight = rig->Render(pinhole);
    const cv::Mat bent = rig->Render(distorted);

    OkulCameraLibrary::Get().SetLensTable({});
    OkulCameraDeviceNode* node = AddCamera();
    ASSERT_NE(node, nullptr);
    rapidjson::Document doc;
    doc.Parse(R"({"Undistort": true, "Lens": 8})");
    node->ReadDeviceJson(doc);
    node->SetReader(std::make_shared<vxtest::VirtualRigReader>(rig, distorted));
    for (int i = 0; i < 3; ++i) node->RefreshStatus();
    EXPECT_EQ(node->LensPending, 1);
    EXPECT_TRUE(node->GetReader()->CameraMatrix.empty());

    LensRecord record;
    record.LensId = 8;
    record.CameraMatrix = cv::Mat(distorted.K).clone();
    record.Distortion = distorted.D.clone();
    OkulCameraLibrary::Get().SetLensTable({record});
    node->RefreshStatus();
    EXPECT_EQ(node->LensPending, 0);
    ASSERT_FALSE(node->GetReader()->CameraMatrix.empty());
    EXPECT_TRUE(node->GetReader()->Undistort);

    node->Running.Set(true);
    node->RefreshStatus();
    node->RefreshStatus();
    ASSERT_TRUE(node->IsStreaming());
    ASSERT_EQ(node->Frame.size(), straight.size());
    // Inside the border the undistortion leaves black, the device's frame is the pinhole
    // picture, the raw one is not.
    const cv::Rect middle(24, 18, 272, 204);
    const double undistortedError = cv::mean(cv::abs(node->Frame(middle) - straight(middle)) +
                                             cv::abs(straight(middle) - node->Frame(middle)))[0];
    const double rawError = cv::mean(cv::abs(bent(middle) - straight(middle)) + cv::abs(straight(middle) - bent(middle)))[0];
    std::printf("[ rig      ] mean grey difference from the pinhole picture: raw %.1f, undistorted %.1f\n", rawError,
                undistortedError);
    EXPECT_LT(undistortedError, 8.0);
    EXPECT_GT(rawError, 2.0 * undistortedError);
    OkulCameraLibrary::Get().SetLensTable({});
}
}  // namespace

// A device that stops by itself switches Running off as an edit, when its stream does not start
// and when its camera is lost: the undo history and the cluster's copies see it off.
TEST_F(OkulCameraWorld, AFailedStartOrALostCameraSwitchesRunningOffForUndoAndPeers)
{
    const auto toldOff = [] {
        const auto& sent = DefaultClusterLink().sent;
        return std::count_if(sent.begin(), sent.end(), [](const SentClusterMessage& m) {
            return m.payload.find("\"Current\": false") != std::string::npos;
        });
    };
    OkulCameraDeviceNode* node = AddCamera();
    ASSERT_NE(node, nullptr);
    auto rig = vxtest::MakeLitWallRig(glm::ivec2(256, 256), glm::ivec2(64, 48), 50.0);
    auto reader = std::make_shared<vxtest::VirtualRigReader>(
        rig, vxtest::RigPinhole::LookAt(glm::vec3(0, 0, 2.2f), glm::vec3(0.0f), glm::ivec2(80, 60), 40.0));
    reader->StartFails = true;
    node->SetReader(reader);
    undo->ClearHistory();
    DefaultClusterLink().sent.clear();
    node->Running.Set(true);
    size_t history = undo->History().size();
    node->RefreshStatus();
    node->RefreshStatus();
    EXPECT_FALSE(node->Running.Value());
    EXPECT_EQ(undo->History().size(), history + 1);
    EXPECT_EQ(toldOff(), 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(node->Running.Value());

    // Streaming, then the camera is lost.
    reader->StartFails = false;
    node->RefreshStatus();
    node->RefreshStatus();
    ASSERT_TRUE(node->IsStreaming());
    undo->ClearHistory();
    DefaultClusterLink().sent.clear();
    reader->ClosedByReader = true;  // as the reader marks a camera the search no longer finds
    node->RefreshStatus();
    EXPECT_FALSE(node->Running.Value());
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_EQ(toldOff(), 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(node->Running.Value());
}
