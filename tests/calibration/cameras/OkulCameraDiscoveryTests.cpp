// The camera searches, the readers they reach, and the camera combo in real Dear ImGui frames.
#include "calibration/cameras/OkulCameraDiscovery.h"
#include "calibration/cameras/OkulCameraTestReader.h"
#include "core/util/LogCapture.h"
#include "ui/ImGuiTextCapture.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <map>

namespace
{
using vxtest::TestFamilyReader;

// Back ends that list the cameras a test puts on its "network" and make test readers.
class OkulCameraDiscoveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (OkulCameraKind kind : {OkulCameraKind_Vimba, OkulCameraKind_Daheng})
        {
            OkulCameraBackEnd backEnd;
            backEnd.List = [this, kind](std::vector<OkulCameraListing>& found, std::string&) {
                found = network[kind];
                return true;
            };
            backEnd.MakeReader = [kind] { return std::make_shared<TestFamilyReader>(kind); };
            SetOkulCameraBackEnd(kind, backEnd);
        }
        network[OkulCameraKind_Vimba] = {{"Alvium 1800", "DEV_1AB22C", {}}, {"Mako G-507", "DEV_000F31", {}}};
        network[OkulCameraKind_Daheng] = {{"MER2-230", "FCS22110001", {}}};
    }
    void TearDown() override { ResetOkulCameraBackEnds(); }

    std::map<OkulCameraKind, std::vector<OkulCameraListing>> network;
};

TEST_F(OkulCameraDiscoveryTest, SearchCountsBothFamilies)
{
    vxtest::LogCapture log;
    EXPECT_TRUE(SearchOkulDevices());
    EXPECT_TRUE(log.Contains("Searching for Okul devices on network ..."));
    EXPECT_TRUE(log.Contains("3 Okul devices found")) << log.Text();
    EXPECT_EQ(DiscoveredVimbaCameras().size(), 2u);
    EXPECT_EQ(OkulCameraFamilyStatus(OkulCameraKind_Daheng), "1 found");

    network[OkulCameraKind_Vimba].clear();
    log.Reset();
    SearchOkulDevices();
    EXPECT_TRUE(log.Contains("1 Okul device found")) << log.Text();
}

TEST(OkulCameraDiscoveryDefaultTest, WithoutTheSdksNothingIsFound)
{
    ResetOkulCameraBackEnds();
    vxtest::LogCapture log;
    EXPECT_TRUE(SearchOkulDevices());
    EXPECT_TRUE(log.Contains("0 Okul devices found")) << log.Text();
    EXPECT_EQ(OkulCameraFamilyStatus(OkulCameraKind_Vimba), "not available");
    std::shared_ptr<OkulReader> reader = std::make_shared<OkulReader>();
    EXPECT_FALSE(ChooseOkulCamera(reader, 1));
    EXPECT_EQ(reader->CameraKind, OkulCameraKind_None);
}

TEST_F(OkulCameraDiscoveryTest, ChoosingACameraMakesAReaderOfItsFamily)
{
    SearchOkulDevices();
    std::shared_ptr<OkulReader> reader = std::make_shared<OkulReader>();
    struct Case
    {
        int choice;
        OkulCameraKind kind;
        const char* id;
    };
    const Case cases[] = {{2, OkulCameraKind_Vimba, "DEV_000F31"}, {3, OkulCameraKind_Daheng, "FCS22110001"},
                          {1, OkulCameraKind_Vimba, "DEV_1AB22C"}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(ChooseOkulCamera(reader, c.choice));
        EXPECT_EQ(reader->CameraKind, c.kind);
        EXPECT_EQ(reader->SelectedCameraId, c.id);
        ASSERT_TRUE(reader->SelectedCamera);
        EXPECT_EQ(reader->Presets.size(), 2u);  // nothing carried over from the previous reader
        reader->Presets.clear();
    }
    EXPECT_FALSE(ChooseOkulCamera(reader, 4));
    EXPECT_FALSE(ChooseOkulCamera(reader, -1));

    // "None" closes the camera; the node sees the flag and switches its stream off.
    ASSERT_TRUE(ChooseOkulCamera(reader, 0));
    EXPECT_TRUE(reader->ClosedByReader);
    EXPECT_EQ(reader->SelectedCamera, nullptr);
    EXPECT_TRUE(reader->SelectedCameraId.empty());
}

TEST_F(OkulCameraDiscoveryTest, SearchesCloseTheCamerasThatWentAway)
{
    SearchOkulDevices();
    auto kept = std::make_shared<TestFamilyReader>(OkulCameraKind_Vimba);
    auto lost = std::make_shared<TestFamilyReader>(OkulCameraKind_Vimba);
    kept->SelectCamera(static_cast<VimbaCameraRecord*>(FindDiscoveredCamera(OkulCameraKind_Vimba, "DEV_1AB22C")));
    lost->SelectCamera(static_cast<VimbaCameraRecord*>(FindDiscoveredCamera(OkulCameraKind_Vimba, "DEV_000F31")));
    // A reader read from a project before its camera was found.
    auto waiting = std::make_shared<TestFamilyReader>(OkulCameraKind_Daheng);
    vxtest::ReadReader(*waiting, R"({"Selected":"FCS22110009"})");
    EXPECT_EQ(waiting->SelectedCamera, nullptr);
    EXPECT_NE(vxtest::WriteReader(*waiting).find("\"Selected\": \"FCS22110009\""), std::string::npos)
        << vxtest::WriteReader(*waiting);

    network[OkulCameraKind_Vimba] = {{"Alvium 1800", "DEV_1AB22C", {}}};
    network[OkulCameraKind_Daheng].push_back({"MER2-502", "FCS22110009", {}});
    SearchOkulDevices();

    EXPECT_FALSE(kept->ClosedByReader);
    EXPECT_EQ(kept->stops, 1);
    ASSERT_TRUE(kept->SelectedCamera);
    EXPECT_EQ(kept->SelectedCamera, FindDiscoveredCamera(OkulCameraKind_Vimba, "DEV_1AB22C"));
    EXPECT_EQ(kept->SelectedCamera->Name, "Alvium 1800");

    EXPECT_TRUE(lost->ClosedByReader);
    EXPECT_EQ(lost->SelectedCamera, nullptr);
    EXPECT_TRUE(lost->SelectedCameraId.empty());

    EXPECT_EQ(waiting->SelectedCamera, FindDiscoveredCamera(OkulCameraKind_Daheng, "FCS22110009"));
}

// A search stops the family's streams before its library lists (which may renew the camera
// handles the streams use); the streams restart with their devices' next steps.
TEST_F(OkulCameraDiscoveryTest, StreamsStopBeforeTheLibraryLists)
{
    SearchOkulDevices();
    auto streaming = std::make_shared<TestFamilyReader>(OkulCameraKind_Vimba);
    streaming->SelectCamera(static_cast<VimbaCameraRecord*>(FindDiscoveredCamera(OkulCameraKind_Vimba, "DEV_1AB22C")));
    streaming->Streaming = true;
    auto otherFamily = std::make_shared<TestFamilyReader>(OkulCameraKind_Daheng);
    otherFamily->Streaming = true;
    int streamingWhileListed = 0;
    OkulCameraBackEnd backEnd;
    backEnd.List = [&](std::vector<OkulCameraListing>& found, std::string&) {
        for (OkulReader* reader : LiveOkulReadersOf(OkulCameraKind_Vimba))
            if (reader->Streaming.load()) ++streamingWhileListed;
        found = network[OkulCameraKind_Vimba];
        return true;
    };
    backEnd.MakeReader = [] { return std::make_shared<TestFamilyReader>(OkulCameraKind_Vimba); };
    SetOkulCameraBackEnd(OkulCameraKind_Vimba, backEnd);
    const OkulCameraRecord* record = streaming->SelectedCamera;
    SearchOkulCameraFamily(OkulCameraKind_Vimba);
    EXPECT_EQ(streamingWhileListed, 0);
    EXPECT_FALSE(streaming->Streaming.load());
    EXPECT_FALSE(streaming->ClosedByReader);
    // The camera found again keeps its record.
    EXPECT_EQ(streaming->SelectedCamera, record);
    EXPECT_TRUE(otherFamily->Streaming.load());
}

// Real Dear ImGui frames with synthetic mouse input.
class OkulCameraComboTest : public OkulCameraDiscoveryTest
{
protected:
    void SetUp() override
    {
        OkulCameraDiscoveryTest::SetUp();
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(640, 480);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        OkulCameraDiscoveryTest::TearDown();
    }
    // One frame of the node's settings with the mouse at pos.
    void Frame(ImVec2 pos, bool down)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = pos;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("Okul camera");
        if (settingsOf)
            settingsOf->DrawSettings();
        else
            DrawOkulCameraCombo(reader);
        if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId) && !settingsOf) comboRect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::End();
        ImGui::EndFrame();
        ImGui::Render();
    }
    void Click(ImVec2 pos)
    {
        Frame(pos, false);
        Frame(pos, true);
        Frame(pos, false);
        Frame(pos, false);
    }
    // The centre of entry `row` of the open combo list.
    ImVec2 Entry(int row)
    {
        ImGuiWindow* popup = nullptr;
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
            if ((window->Flags & ImGuiWindowFlags_Popup) && window->Active) popup = window;
        EXPECT_TRUE(popup);
        if (!popup) return ImVec2(-1, -1);
        const ImGuiStyle& style = ImGui::GetStyle();
        const float line = ImGui::GetFontSize() + style.ItemSpacing.y;
        return ImVec2(popup->Pos.x + 30, popup->Pos.y + style.WindowPadding.y + row * line + ImGui::GetFontSize() / 2);
    }

    std::shared_ptr<OkulReader> reader = std::make_shared<OkulReader>();
    TestFamilyReader* settingsOf = nullptr;  // draws this reader's settings instead of the combo
    ImRect comboRect;
};

TEST_F(OkulCameraComboTest, PickingACameraAndThenNone)
{
    SearchOkulDevices();
    Frame(ImVec2(-1, -1), false);
    ASSERT_GT(comboRect.GetWidth(), 0.0f);
    // The Daheng camera comes after both Vimba cameras: row 3 under "None".
    Click(comboRect.GetCenter());
    const ImVec2 daheng = Entry(3);
    Click(daheng);
    ASSERT_EQ(reader->CameraKind, OkulCameraKind_Daheng);
    EXPECT_EQ(reader->SelectedCameraId, "FCS22110001");
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));

    Click(comboRect.GetCenter());
    Click(Entry(0));
    EXPECT_TRUE(reader->ClosedByReader);
    EXPECT_EQ(reader->SelectedCamera, nullptr);
}

// A camera's name is its owner's: a "##" in it is shown whole in the list and in the preview,
// and two cameras of one name stay two rows.
TEST_F(OkulCameraComboTest, CameraNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    network[OkulCameraKind_Vimba] = {{"Stage##left", "DEV_1", {}}, {"Stage##left", "DEV_2", {}}};
    network[OkulCameraKind_Daheng].clear();
    SearchOkulDevices();
    Frame(ImVec2(-1, -1), false);
    Click(comboRect.GetCenter());
    Frame(ImVec2(-1, -1), false);
    const std::string listed = LettersOfTopPopup();
    EXPECT_NE(listed.find("Stage##left(DEV_1)"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Stage##left(DEV_2)"), std::string::npos) << listed;
    Click(Entry(2));
    ASSERT_EQ(reader->CameraKind, OkulCameraKind_Vimba);
    EXPECT_EQ(reader->SelectedCameraId, "DEV_2");
    Frame(ImVec2(-1, -1), false);
    const std::string preview = LettersDrawnInWindow(ImGui::FindWindowByName("Okul camera"));
    EXPECT_NE(preview.find("Stage##left"), std::string::npos) << preview;
}

TEST_F(OkulCameraComboTest, ModeAndFlipsGoToTheCamera)
{
    TestFamilyReader camera;
    settingsOf = &camera;
    Frame(ImVec2(-1, -1), false);
    ImGuiWindow* window = ImGui::FindWindowByName("Okul camera");
    ASSERT_TRUE(window);
    // Rows: the camera's text, "Mode", then the two flips.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float row = ImGui::GetFrameHeight() + style.ItemSpacing.y;
    const float top = window->DC.CursorStartPos.y;
    const ImVec2 mode(window->Pos.x + 60, top + ImGui::GetTextLineHeight() + style.ItemSpacing.y + ImGui::GetFrameHeight() / 2);
    Click(mode);
    Click(Entry(1));
    EXPECT_EQ(camera.PresetIndex, 1);
    EXPECT_EQ(camera.applied, 1);
    EXPECT_EQ(camera.Features[2].Value, 800.0f);
    EXPECT_EQ(camera.Features[3].Value, 8.0f);

    const ImVec2 flipX(window->Pos.x + style.WindowPadding.x + 8, mode.y + row);
    Click(flipX);
    EXPECT_TRUE(camera.Presets[1].FlipX);
    EXPECT_TRUE(camera.Features[0].On);
    EXPECT_EQ(camera.applied, 2);
    EXPECT_FALSE(camera.Presets[0].FlipX);
}

// A capture preset's name comes from the project: a "##" in it is shown whole in the "Mode"
// preview and list, so that two presets of such names stay told apart.
TEST_F(OkulCameraComboTest, PresetNamesHoldingLabelMarkupAreShownWhole)
{
    TestFamilyReader camera;
    camera.Presets[0].Name = "Stage ##A";
    camera.Presets[1].Name = "Stage ##B";
    settingsOf = &camera;
    Frame(ImVec2(-1, -1), false);
    ImGuiWindow* window = ImGui::FindWindowByName("Okul camera");
    ASSERT_TRUE(window);
    const std::string preview = LettersDrawnInWindow(window);
    EXPECT_NE(preview.find("Stage##A"), std::string::npos) << preview;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float top = window->DC.CursorStartPos.y;
    const ImVec2 mode(window->Pos.x + 60, top + ImGui::GetTextLineHeight() + style.ItemSpacing.y + ImGui::GetFrameHeight() / 2);
    Click(mode);
    Frame(ImVec2(-1, -1), false);
    const std::string listed = LettersOfTopPopup();
    EXPECT_NE(listed.find("Stage##AStage##B"), std::string::npos) << listed;
    Click(Entry(1));
    EXPECT_EQ(camera.PresetIndex, 1);
}
}
