// The DMX fixture on a real stage with a headless GL context and fixture models in the template
// list: its JSON goes out and comes back the same, damaged entries load with a log line and
// lose nothing, the DMX section's fields are recorded edits, and the placement import's dialog
// puts a CSV file's fixtures under one placement in one undo step.
#include "stage/objects/ObjectsTestKit.h"

#include "ui/CapturedLog.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PanelTestKit.h"
#include "core/util/TextFileWriter.h"
#include "dmx/FixtureFile.h"
#include "dmx/FixtureLibrary.h"
#include "dmx/FixturePlacementCsv.h"
#include "stage/ObjectsWindow.h"
#include "stage/ViewportSection.h"
#include "core/object/UndoController.h"
#include "core/util/ObjectHousekeeping.h"
#include "stage/objects/FixturePlacement.h"
#include "stage/objects/MarkerAndNull.h"
#include "stage/objects/VFixture.h"
#include "stage/objects/Primitive.h"
#include "stage/objects/VThrower.h"
#include "stage/StageQueries.h"
#include "platform_app/WindowImagePng.h"
#include "support/ImGuiOffscreen.h"
#include "support/TestFolders.h"
#include "ui/UiStyle.h"

#include <backends/imgui_impl_opengl3.h>
#include <epoxy/gl.h>
#include <imgui_internal.h>

#include <cmath>
#include <limits>
#include <cstring>
#include <memory>

namespace
{
// The frame the draw call makes, rendered by Dear ImGui's GL back end offscreen and written as
// PNG into the tests' working folder (under the build tree); its path.
std::filesystem::path SaveFrame(const char* name, int w, int h, const std::function<void()>& frame)
{
    vxtest::ImGuiOffscreen target(w, h);
    target.NewFrame();
    frame();
    const vxapp::WindowImage image = target.Draw(0.1f);
    const std::filesystem::path png = std::filesystem::current_path() / name;
    vxapp::WriteWindowImagePng(png, image);
    return png;
}

// A grid model of cols x rows RGB pixels, all connected in row order, listed as "<name>.xml".
FixtureModel* AddModel(const std::string& name, int cols, int rows, const std::string& product = "")
{
    auto model = std::make_unique<FixtureModel>();
    model->SetFilePath(std::filesystem::path("/models") / (name + ".xml"));
    model->productName = product;
    model->columns = cols;
    model->rows = rows;
    for (int i = 0; i < cols * rows; ++i)
    {
        FixturePixel p;
        p.connected = true;
        p.id = i;
        p.orderIndex = i;
        p.x = -0.5f + (i % cols + 0.5f) / cols;
        p.y = -0.5f + (i / cols + 0.5f) / rows;
        model->pixels.push_back(p);
        model->dmxOrder.push_back(i);
    }
    FixtureModel* raw = model.get();
    GetFixtureTemplates().push_back(std::move(model));
    return raw;
}

class FixtureTest : public uitest::PanelHarness<objectstest::ObjectsTest>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(objectstest::ObjectsTest::SetUp());
        RegisterFixtureKind();
        RegisterMarkerAndNullKinds();
        generic = AddModel("Generic 4x4 RGB", 4, 4, "Generic panel");
        strip = AddModel("Strip", 8, 1);
    }
    void TearDown() override
    {
        objectstest::ObjectsTest::TearDown();
        UnregisterMarkerAndNullKinds();
        UnregisterFixtureKind();
        ClearFixtureTemplates();
    }
    void Redraw() override
    {
        PanelFrame(ImVec2(420, 500), [this] {
            ImGui::PushID(static_cast<int>(fixture->VXId()));
            if (withSizeInfo) fixture->DrawSizeInfo();
            fixture->DrawTypeSection();
            ImGui::PopID();
        });
    }
    VFixture* Fixture(const FixtureModel* model)
    {
        return CreateObjectWithNewId<VFixture>(glm::vec3(1.0f, 2.0f, 3.0f), model, glm::vec3(0.0f));
    }

    HeadlessImGui imgui{ImVec2(1280, 900)};
    FixtureModel* generic = nullptr;
    FixtureModel* strip = nullptr;
    VFixture* fixture = nullptr;
    bool withSizeInfo = false;  // the size line above the section, as the inspector has it
};
}  // namespace

TEST_F(FixtureTest, ANewFixtureTakesItsModelsNameAndPanel)
{
    VFixture* f = Fixture(generic);
    EXPECT_EQ(f->Type, ViewportActorType_Fixture);
    EXPECT_EQ(f->CapabilityFlags, 0x15);
    EXPECT_STREQ(f->Name.Text(), "Generic panel") << "the product name, when the model has one";
    EXPECT_EQ(f->Resolution.current, glm::ivec2(320, 320));
    EXPECT_EQ(f->Content.Size(), glm::ivec2(320, 320));
    EXPECT_EQ(f->Model(), generic);
    EXPECT_STREQ(Fixture(strip)->Name.Text(), "Strip") << "else the model's name";
    // Size.y stays 1 whatever is asked.
    f->Size.Set(glm::vec3(2.0f, 5.0f, 3.0f));
    f->ConstrainSize();
    EXPECT_FLOAT_EQ(f->Size.current.y, 1.0f);
    ASSERT_TRUE(AddStageObject(f));
    stagetest::ExpectHeldSizeIsWhereTheNextEditStarts(*f, *undo, glm::vec3(2.0f, 3.0f, 2.0f));
}

TEST_F(FixtureTest, AFixtureGoesOutAndComesBackAsItWas)
{
    VFixture* f = Fixture(strip);
    ASSERT_TRUE(AddStageObject(f));
    f->StartUniverse.SetSilently(3);
    f->StartChannel.SetSilently(100);
    f->Enabled.SetSilently(false);
    f->AllowPixelSplitting.SetSilently(false);
    f->Blending.SetSilently(1);
    f->Resolution.Set(glm::ivec2(64, 32));
    f->OnOwnPropertyChanged(FixturePropId_Resolution);
    const std::string written = Write(*f);
    RemoveObject(f);

    auto* back = dynamic_cast<VFixture*>(Make(written));
    ASSERT_NE(back, nullptr) << written;
    EXPECT_EQ(back->Model(), strip);
    EXPECT_EQ(back->StartUniverse.current, 3);
    EXPECT_EQ(back->StartChannel.current, 100);
    EXPECT_FALSE(back->Enabled.current);
    EXPECT_FALSE(back->AllowPixelSplitting.current);
    EXPECT_EQ(back->Blending.current, 1);
    EXPECT_EQ(back->Resolution.current, glm::ivec2(64, 32));
    EXPECT_TRUE(back->PixelsDirty);
    EXPECT_EQ(Write(*back), written);
}

// A machine that another one shows the fixture on keeps its content at a fraction of the size:
// the project it saves still holds the fixture's own resolution, so a save there (the Primary,
// when the pixels run on a Secondary) and the next load lose nothing.
TEST_F(FixtureTest, AFixtureSavedWhereItIsDownsampledKeepsItsResolution)
{
    objectstest::DownsamplingMachine machine;
    VFixture* f = Fixture(strip);
    ASSERT_TRUE(AddStageObject(f));
    f->Resolution.Set(glm::ivec2(640, 320));
    f->OnOwnPropertyChanged(FixturePropId_Resolution);
    objectstest::DownsamplingMachine::ShowElsewhere(*f);
    f->UpdateFrame();  // the pixel layout
    f->UpdateFrame();  // the content at this machine's size
    ASSERT_EQ(f->Content.Size(), glm::ivec2(320, 160)) << "shown elsewhere, kept at half the size here";
    const std::string written = Write(*f);
    const rapidjson::Document d = Parse(written);
    const JsonValue& stored = d["Data"]["Resolution"];
    ASSERT_TRUE(stored.IsArray() && stored.Size() == 2) << written;
    EXPECT_EQ(glm::ivec2(stored[0].GetInt(), stored[1].GetInt()), glm::ivec2(640, 320)) << written;
    RemoveObject(f);
    auto* back = dynamic_cast<VFixture*>(Make(written));
    ASSERT_NE(back, nullptr) << written;
    EXPECT_EQ(back->Resolution.current, glm::ivec2(640, 320));
}

TEST_F(FixtureTest, DamagedEntriesAreLoggedAndLoseNothing)
{
    CapturedLog log;
    // Without "Data" or its "Fixture" text there is no fixture to make.
    for (const char* entry : {R"({"VXId": 900, "VXType": 0, "Type": 6})",
                              R"({"VXId": 901, "VXType": 0, "Type": 6, "Data": {"Start channel": 4}})",
                              R"({"VXId": 902, "VXType": 0, "Type": 6, "Data": {"Fixture": 7}})"})
        EXPECT_EQ(Make(entry), nullptr) << entry;

    // A model that is not loaded: the first model stands in, the name is kept for the next save.
    auto* f = dynamic_cast<VFixture*>(Make(R"({"VXId": 903, "VXType": 0, "Type": 6,
        "Data": {"Fixture": "Gone", "SourceType": 3, "Start universe": 99999999999, "Start channel": 9999,
                 "Enabled": 1, "AllowPixelSplitting": true}})"));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(log.Has("Fixture", "\"Gone\" missing. Using default dmx fixture.")) << log.Text();
    EXPECT_TRUE(log.Has("Parallel bake", "Please use Throwers.")) << log.Text();
    EXPECT_EQ(f->Model(), generic);
    EXPECT_EQ(f->Resolution.current, glm::ivec2(960, 540)) << "a file without a resolution";
    // Addresses past what the inspector allows are held there, with a line each: a pixel can
    // never be written past the DMX buffer.
    EXPECT_EQ(f->StartUniverse.current, kFixtureMaxStartUniverse);
    EXPECT_EQ(f->StartChannel.current, 512);
    EXPECT_TRUE(log.Has("Fixture", "start channel 9999 held to 512")) << log.Text();
    EXPECT_FALSE(f->Enabled.current) << "only the literal true turns it on";
    EXPECT_TRUE(f->AllowPixelSplitting.current);
    EXPECT_NE(Write(*f).find(R"("Fixture": "Gone")"), std::string::npos) << Write(*f);

    // A record or a peer with a channel of 0 is held too (as the undo applier hands it over).
    f->StartChannel.Store(0);
    f->OnPropertyChanged(FixturePropId_StartChannel);
    EXPECT_EQ(f->StartChannel.current, 1);
}

TEST_F(FixtureTest, AReleasedModelIsNeverUsedAgain)
{
    VFixture* f = Fixture(strip);
    ASSERT_EQ(f->Model(), strip);
    // The project reset releases every model; a new list holds one of the same name.
    ClearFixtureTemplates();
    EXPECT_EQ(f->Model(), nullptr) << "no model left and no default";
    FixtureModel* again = AddModel("Strip", 8, 1);
    EXPECT_EQ(f->Model(), again);
}

// A fixture is saved under the name of the model it uses: a template renamed in the fixture
// editor takes its fixtures' stored name with it, so the project finds the model again when it
// is opened. A fixture whose own model is missing keeps that model's name while the first model
// stands in, also when the stand-in is edited.
TEST_F(FixtureTest, ARenamedTemplateIsSavedUnderItsNewNameAndAStandInKeepsItsOwn)
{
    vxtest::TempFolder folder;
    strip->SetFilePath(folder / "Strip.xml");
    ASSERT_TRUE(SaveFixtureTemplate(strip));
    VFixture* user = Fixture(strip);
    ASSERT_TRUE(AddStageObject(user));
    auto* standIn = dynamic_cast<VFixture*>(
        Make(R"({"VXId": 950, "VXType": 0, "Type": 6, "Data": {"Fixture": "Gone"}})"));
    ASSERT_NE(standIn, nullptr);
    ASSERT_TRUE(AddStageObject(standIn));
    ASSERT_EQ(standIn->Model(), generic);

    ASSERT_TRUE(RenameFixtureTemplate(strip, "Bar"));
    EXPECT_EQ(user->Model(), strip);
    const std::string written = Write(*user);
    EXPECT_NE(written.find(R"("Fixture": "Bar")"), std::string::npos) << written;
    EXPECT_EQ(written.find(R"("Fixture": "Strip")"), std::string::npos) << written;

    // The fixture editor changed the stand-in's model: its pixels follow, its name stays.
    standIn->PixelsDirty = false;
    RebuildFixturesUsingModel(*generic);
    EXPECT_TRUE(standIn->PixelsDirty);
    EXPECT_NE(Write(*standIn).find(R"("Fixture": "Gone")"), std::string::npos) << Write(*standIn);
    EXPECT_EQ(standIn->ModelName(), "Gone");

    // Opened again, the fixture finds its renamed model.
    RemoveObject(user);
    auto* back = dynamic_cast<VFixture*>(Make(written));
    ASSERT_NE(back, nullptr) << written;
    EXPECT_EQ(back->Model(), strip);
    EXPECT_EQ(back->ModelName(), "Bar");
}

// The program's fixtures folder and the project's may each hold a template of one name; a
// fixture the project stored was made with the project's, and opens on it.
TEST_F(FixtureTest, AStoredFixtureTakesTheProjectsTemplateOverTheProgramsOfTheSameName)
{
    FixtureModel* programs = AddModel("Ring", 8, 1);
    programs->SetFilePath(FixturesFolder() / "Ring.xml");
    FixtureModel* projects = AddModel("Ring", 3, 3);
    projects->SetFilePath(std::filesystem::path("/shows/tour/assets/fixtures") / "Ring.xml");
    ASSERT_EQ(programs->templateName, projects->templateName);

    auto* stored = dynamic_cast<VFixture*>(
        Make(R"({"VXId": 951, "VXType": 0, "Type": 6, "Data": {"Fixture": "Ring"}})"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->Model(), projects);
    EXPECT_EQ(stored->ModelName(), "Ring");

    // The program's template stays the one of a fixture placed with it.
    VFixture* placed = Fixture(programs);
    EXPECT_EQ(placed->Model(), programs);
    // With the project's template gone from the list, its stored fixtures take the program's.
    auto& list = GetFixtureTemplates();
    list.erase(std::find_if(list.begin(), list.end(), [&](const auto& m) { return m.get() == projects; }));
    EXPECT_EQ(stored->Model(), programs);
}

TEST_F(FixtureTest, TheEndAddressFollowsTheSplittingRule)
{
    struct Case
    {
        int universe, channel;
        bool splitting;
        glm::ivec2 end;
    };
    // 16 RGB pixels take 48 channels; from channel 500 the fifth pixel would cross 512.
    const Case cases[] = {
        {1, 1, true, {1, 48}},
        {1, 500, true, {2, 35}},
        {1, 500, false, {2, 36}},
        {0, 511, false, {1, 48}},
        // A stored universe of -1 (the fixture writes nothing) ends in that universe too, never
        // on a negative channel.
        {-1, 1, true, {-1, 48}},
        {-1, 500, false, {0, 36}},
    };
    VFixture* f = Fixture(generic);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.channel);
        f->StartUniverse.SetSilently(c.universe);
        f->StartChannel.SetSilently(c.channel);
        f->AllowPixelSplitting.SetSilently(c.splitting);
        EXPECT_EQ(f->DmxEndAddress(), c.end);
    }
}

TEST_F(FixtureTest, TheDmxSectionsTicksAreEachOneUndoStep)
{
    fixture = Fixture(generic);
    ASSERT_TRUE(AddStageObject(fixture));
    fixture->StartChannel.SetSilently(500);
    undo->ClearHistory();
    const int owner = static_cast<int>(fixture->VXId());
    const float split = FindItemUnder(owner, "Pixels straddle universes", 20.0f, 480.0f);
    ASSERT_GE(split, 0.0f);
    Click(20.0f, split);
    EXPECT_FALSE(fixture->AllowPixelSplitting.current);
    EXPECT_EQ(fixture->DmxEndAddress(), glm::ivec2(2, 36));
    const float enable = FindItemUnder(owner, "Enable", 20.0f, 480.0f);
    ASSERT_GE(enable, 0.0f);
    Click(20.0f, enable);
    EXPECT_FALSE(fixture->Enabled.current);
    for (const char* label : {"Start universe", "Start channel"})
        EXPECT_GE(FindItemUnder(owner, label, 200.0f, 480.0f), 0.0f) << label;

    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(fixture->Enabled.current);
    EXPECT_FALSE(fixture->AllowPixelSplitting.current);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(fixture->AllowPixelSplitting.current);
    EXPECT_EQ(fixture->DmxEndAddress(), glm::ivec2(2, 35));
}

// ---- the placement import's dialog -------------------------------------------------------------

namespace
{
class FixturePlacementDialogTest : public FixtureTest
{
protected:
    void Frame()
    {
        imgui.Frame([this] {
            if (state.open) DrawFixturePlacementImportDialog(state);
        });
    }
    static ImGuiWindow* TopPopup()
    {
        ImGuiContext& g = *GImGui;
        return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
    }
    // Moves the mouse over the popup until the labelled item is hovered, then clicks it.
    bool ClickInDialog(const char* label)
    {
        Frame();
        Frame();
        ImGuiWindow* popup = TopPopup();
        if (!popup) return false;
        const ImGuiID wanted = ImHashStr(label, 0, popup->ID);
        const ImRect rect = popup->Rect();
        for (float y = rect.Min.y + 1.0f; y < rect.Max.y; y += 2.0f)
            for (float x = rect.Min.x + 8.0f; x < rect.Max.x; x += 16.0f)
            {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                Frame();
                if (GImGui->HoveredId != wanted) continue;
                ImGui::GetIO().MouseDown[0] = true;
                Frame();
                ImGui::GetIO().MouseDown[0] = false;
                Frame();
                return true;
            }
        return false;
    }

    FixturePlacementImport state;
    vxtest::TempFolder folder;
};
}  // namespace

TEST_F(FixturePlacementDialogTest, ImportPutsTheFilesFixturesUnderOnePlacementInOneUndoStep)
{
    const std::filesystem::path csv = folder / "placement.csv";
    ASSERT_TRUE(WriteTextFile(csv, "Xpos;Ypos;Zpos;Xrot;Yrot;Zrot;fixture;startUniverse;startChannel\r\n"
                                   "1;2;3;10;20;30;\"Generic 4x4 RGB.xml\";1.9;1\r\n"
                                   "\r\n"
                                   "0;0;0;0;0;0;Foo.xml;1;1\r\n"
                                   "4;0;0;0;0;0;Strip.xml;-0.5;9000\r\n"));
    state.path = csv;
    state.delimiter = 1;
    state.size[0] = state.size[1] = state.size[2] = 2.0f;
    state.origin[0] = 10.0f;
    state.open = true;
    ASSERT_TRUE(state.RequestParse(FixtureModelFileNames()));
    state.Join();
    const FixturePlacementPreview preview = state.Preview();
    EXPECT_EQ(preview.parseErrors, 1) << "the empty line";
    EXPECT_EQ(preview.missing.at("Foo"), 1);
    EXPECT_EQ(preview.found.at("Generic 4x4 RGB"), 1);
    EXPECT_EQ(preview.found.at("Strip"), 1);
    undo->ClearHistory();
    const size_t before = root->ActorCollection.Items().size();

    ASSERT_TRUE(ClickInDialog("Import"));
    EXPECT_FALSE(state.open);
    EXPECT_TRUE(state.path.empty());
    Frame();
    EXPECT_EQ(TopPopup(), nullptr) << "the dialog closed";
    ASSERT_EQ(root->ActorCollection.Items().size(), before + 3);
    std::vector<ViewportActor*> placements, fixtures;
    CollectActorsOfTypes(placements, {ViewportActorType_FixturePlacement});
    CollectActorsOfTypes(fixtures, {ViewportActorType_Fixture});
    ASSERT_EQ(placements.size(), 1u);
    ASSERT_EQ(fixtures.size(), 2u);
    for (ViewportActor* a : fixtures) EXPECT_EQ(a->Parent.current, placements[0]);
    auto* first = dynamic_cast<VFixture*>(fixtures[0]->Name.Text() == std::string("Strip") ? fixtures[1] : fixtures[0]);
    auto* second = dynamic_cast<VFixture*>(first == fixtures[0] ? fixtures[1] : fixtures[0]);
    ASSERT_TRUE(first && second);
    first->UpdateWorldMatrix();
    EXPECT_NEAR(glm::length(first->GetWorldPosition() - glm::vec3(12.0f, 4.0f, 6.0f)), 0.0f, 1e-4f);
    EXPECT_NEAR(first->Rotation.EulerDegrees.y, 20.0f, 1e-3f);
    EXPECT_EQ(first->StartUniverse.current, 1);
    EXPECT_EQ(first->StartChannel.current, 1);
    EXPECT_EQ(second->StartUniverse.current, -1) << "-0.5 rounds down";
    EXPECT_EQ(second->StartChannel.current, 512) << "a channel past 512 is held there";
    EXPECT_TRUE(state.Preview().found.empty());

    // The redo below finds the second fixture again by its id, read while it stands.
    const uint32_t secondId = second->VXId();
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(root->ActorCollection.Items().size(), before) << "fixtures and placement went in one step";
    EXPECT_FALSE(undo->Undo());

    // The redo brings them back as the file placed them, addresses included.
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(root->ActorCollection.Items().size(), before + 3);
    auto* again = dynamic_cast<VFixture*>(FindObjectById(secondId));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->StartUniverse.current, -1);
    EXPECT_EQ(again->StartChannel.current, 512);
    std::vector<ViewportActor*> placementsAgain;
    CollectActorsOfTypes(placementsAgain, {ViewportActorType_FixturePlacement});
    ASSERT_EQ(placementsAgain.size(), 1u);
    EXPECT_EQ(again->Parent.current, placementsAgain[0]);
    again->UpdateWorldMatrix();
    EXPECT_NEAR(glm::length(again->GetWorldPosition() - glm::vec3(18.0f, 0.0f, 0.0f)), 0.0f, 1e-4f);
}

TEST_F(FixturePlacementDialogTest, TheSampleRowImportsWithoutAFileAndImportWaitsForAPreview)
{
    state.open = true;
    Frame();
    ASSERT_NE(TopPopup(), nullptr);
    // No file and no sample: Import stays disabled, a click does nothing.
    ClickInDialog("Import");
    EXPECT_TRUE(state.open);
    ASSERT_TRUE(ClickInDialog("Sample CSV"));
    EXPECT_TRUE(state.showSample);
    EXPECT_EQ(state.sampleRow, "1,2,3,10,20,30,Generic 4x4 RGB.xml,1,1");
    state.Join();
    EXPECT_EQ(state.Preview().found.at("Generic 4x4 RGB"), 1);
    undo->ClearHistory();
    ASSERT_TRUE(ClickInDialog("Import"));
    std::vector<ViewportActor*> fixtures;
    CollectActorsOfTypes(fixtures, {ViewportActorType_Fixture});
    EXPECT_EQ(fixtures.size(), 1u);
    ASSERT_TRUE(undo->Undo());
    fixtures.clear();
    CollectActorsOfTypes(fixtures, {ViewportActorType_Fixture});
    EXPECT_TRUE(fixtures.empty());
}

// The file changed after its preview so that no row names a loaded model: the import still
// makes the fixture placement, at the origin, with no fixture under it, as one undo step.
TEST_F(FixturePlacementDialogTest, AFileThatNoLongerNamesALoadedModelStillGivesItsPlacement)
{
    const std::filesystem::path csv = folder / "placement.csv";
    const std::string header = "Xpos,Ypos,Zpos,Xrot,Yrot,Zrot,fixture,startUniverse,startChannel\n";
    ASSERT_TRUE(WriteTextFile(csv, header + "1,2,3,0,0,0,Generic 4x4 RGB.xml,1,1\n"));
    state.path = csv;
    state.origin[1] = 5.0f;
    state.open = true;
    ASSERT_TRUE(state.RequestParse(FixtureModelFileNames()));
    state.Join();
    ASSERT_EQ(state.Preview().found.at("Generic 4x4 RGB"), 1);
    ASSERT_TRUE(WriteTextFile(csv, header + "1,2,3,0,0,0,Foo.xml,1,1\n"));
    undo->ClearHistory();
    const size_t before = root->ActorCollection.Items().size();

    ASSERT_TRUE(ClickInDialog("Import"));
    EXPECT_FALSE(state.open);
    std::vector<ViewportActor*> placements, fixtures;
    CollectActorsOfTypes(placements, {ViewportActorType_FixturePlacement});
    CollectActorsOfTypes(fixtures, {ViewportActorType_Fixture});
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_TRUE(fixtures.empty());
    EXPECT_EQ(placements[0]->Position.current, glm::vec3(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(root->ActorCollection.Items().size(), before + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(root->ActorCollection.Items().size(), before);
    EXPECT_FALSE(undo->Undo());
}

TEST_F(FixtureTest, ContentRenderedIntoTheFixtureGoesOutAtItsAddressDimmedByItsOpacity)
{
    VFixture* f = Fixture(generic);
    ASSERT_TRUE(AddStageObject(f));
    f->StartUniverse.SetSilently(2);
    f->StartChannel.SetSilently(10);
    f->Opacity.SetSilently(0.5f);
    f->UpdateFrame();  // the pixel layout is built
    f->RenderTextureToContent(objectstest::SolidTexture(8, 8, glm::vec4(1.0f)));
    f->UpdateFrame();
    EXPECT_EQ(f->ContentState, ContentState_Nodes);
    vxdmx::DmxUniverses universes;
    universes.Allocate();
    std::vector<vxdmx::DmxWrittenSpan> written;
    std::vector<ViewportActor*> actors{f};
    WriteStageFixtureLevels(actors, universes, written);
    const uint8_t* out = universes.Out(2);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[8], 0) << "channel 9 is before the fixture";
    for (int c = 9; c < 9 + 48; ++c) EXPECT_EQ(out[c], 127) << c;
    EXPECT_EQ(out[9 + 48], 0);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.front().universe, 2);

    // Switched off, it writes nothing.
    f->Enabled.SetSilently(false);
    universes.ZeroAll();
    written.clear();
    WriteStageFixtureLevels(actors, universes, written);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(universes.Out(2)[9], 0);
}

TEST_F(FixturePlacementDialogTest, TheDialogShowsWhatTheFileHolds)
{
    const std::filesystem::path csv = folder / "rig.csv";
    ASSERT_TRUE(WriteTextFile(csv, "h\n0,0,0,0,0,0,Strip.xml,1,1\n1,0,0,0,0,0,Strip.xml,1,25\n"
                                   "0,0,0,0,0,0,Foo.xml,1,1\n0,0,0,0,0,0,Foo.xml,1,1\n2.5 ,0,0,0,0,0,Strip.xml,1,1\n"));
    state.path = csv;
    state.open = true;
    ASSERT_TRUE(state.RequestParse(FixtureModelFileNames()));
    state.Join();
    const FixturePlacementPreview preview = state.Preview();
    EXPECT_EQ(preview.parseErrors, 1);
    EXPECT_EQ(preview.missing.at("Foo"), 2);
    EXPECT_EQ(preview.found.at("Strip"), 2);
    // The warning lines' palette colour, as the program's style sets it.
    UiPalette.floats[13] = ImVec4(1.0f, 0.45f, 0.2f, 1.0f);
    UiPalette.packed[13] = ImGui::ColorConvertFloat4ToU32(UiPalette.floats[13]);
    Frame();
    const std::filesystem::path png = SaveFrame("fixture-placement-dialog.png", 1280, 900, [this] {
        ImGui::NewFrame();
        DrawFixturePlacementImportDialog(state);
        ImGui::Render();
    });
    EXPECT_GT(std::filesystem::file_size(png), 1000u) << png;
    std::printf("dialog screenshot: %s\n", png.string().c_str());
}

// The inspector's size line and "DMX" section say what the fixture holds, line by line in their
// order, and the picture shows the one ticked box ticked and the other empty.
TEST_F(FixtureTest, TheDmxSectionIsDrawn)
{
    fixture = Fixture(generic);
    generic->width = 200.0f;
    generic->height = 50.0f;
    fixture->Size.SetSilently(glm::vec3(1.5f, 1.0f, 2.0f));
    fixture->StartUniverse.SetSilently(1);
    fixture->StartChannel.SetSilently(500);
    fixture->AllowPixelSplitting.SetSilently(false);
    ASSERT_TRUE(fixture->Enabled.current);
    const int owner = static_cast<int>(fixture->VXId());
    withSizeInfo = true;

    // The text the section draws, as Dear ImGui logs it (a ticked box as "[x]", an empty one
    // as "[ ]", a field as its value and label), in the order drawn.
    std::string text;
    Redraw();
    PanelFrame(ImVec2(420, 500), [&] {
        ImGui::LogToBuffer();
        ImGui::PushID(owner);
        fixture->DrawSizeInfo();
        fixture->DrawTypeSection();
        ImGui::PopID();
        text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
    });
    size_t at = 0;
    // 200 cm x 1.5 by 50 cm x 2; 16 RGB pixels from channel 500 of universe 1, none straddling
    // 512, end in universe 2 at channel 36.
    for (const char* line : {"Fixture's size: 300cm x 100cm", "DMX", "Fixture: Generic 4x4 RGB", "[x] Enable",
                             "[ ] Pixels straddle universes", "1", "Start universe", "500", "Start channel",
                             "End (uni/chan): 2/36"})
    {
        const size_t found = text.find(line, at);
        EXPECT_NE(found, std::string::npos) << "\"" << line << "\" after position " << at << " in:\n" << text;
        if (found != std::string::npos) at = found + std::strlen(line);
    }

    // Where the two boxes are, from the items under the pointer.
    const float enable = FindItemUnder(owner, "Enable", 20.0f, 480.0f);
    const float straddle = FindItemUnder(owner, "Pixels straddle universes", 20.0f, 480.0f);
    ASSERT_GE(enable, 0.0f);
    ASSERT_GE(straddle, 0.0f);
    Mouse(-100.0f, -100.0f, false);

    // The picture: in the "Enable" box the check mark's colour, in the other box none of it.
    // The whole display, so that the panel lies where Dear ImGui puts it.
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    vxtest::ImGuiOffscreen target(static_cast<int>(display.x), static_cast<int>(display.y));
    ASSERT_TRUE(target.Ready());
    Redraw();
    target.NewFrame();
    Redraw();
    const vxapp::WindowImage image = target.Draw(0.1f);
    const ImVec4 mark = ImGui::GetStyle().Colors[ImGuiCol_CheckMark];
    const float box = ImGui::GetFrameHeight();
    auto markPixels = [&](float itemY) {
        int n = 0;
        const float x0 = ImGui::GetStyle().WindowPadding.x;
        // The pointer met the item within 2 px of its top; its neighbours are a spacing away.
        for (int y = static_cast<int>(itemY - 2.0f); y <= static_cast<int>(itemY + box); ++y)
            for (int x = static_cast<int>(x0); x <= static_cast<int>(x0 + box); ++x)
            {
                if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
                const uint8_t* px = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
                if (std::abs(px[0] - mark.x * 255.0f) < 24.0f && std::abs(px[1] - mark.y * 255.0f) < 24.0f &&
                    std::abs(px[2] - mark.z * 255.0f) < 24.0f)
                    ++n;
            }
        return n;
    };
    EXPECT_GE(markPixels(enable), 4) << "\"Enable\" is drawn ticked";
    EXPECT_EQ(markPixels(straddle), 0) << "\"Pixels straddle universes\" is drawn empty";
    const std::filesystem::path png = std::filesystem::current_path() / "fixture-dmx-section.png";
    vxapp::WriteWindowImagePng(png, image);
    std::printf("inspector screenshot: %s\n", png.string().c_str());
}

// The fixture's inspector, as Properties draws it, has the "Content" section between "General"
// and the "DMX" section: the resolution, "Output opacity" and the "Sources" the fixture is lit
// by.
TEST_F(FixtureTest, TheInspectorHasTheContentSection)
{
    fixture = Fixture(generic);
    ASSERT_TRUE(AddStageObject(fixture));
    std::string text;
    PanelFrame(ImVec2(420, 980), [&] { text = TextDrawnBy([&] { fixture->DrawInspector(); }); });
    size_t at = 0;
    for (const char* line : {"General", "Content", "Resolution", "Output opacity", "Sources", "DMX", "Rendering"})
    {
        const size_t found = text.find(line, at);
        EXPECT_NE(found, std::string::npos) << "\"" << line << "\" after position " << at << " in:\n" << text;
        if (found != std::string::npos) at = found + std::strlen(line);
    }
}

TEST_F(FixtureTest, AnEditedModelRebuildsTheFixturesThatUseIt)
{
    VFixture* a = Fixture(strip);
    VFixture* b = Fixture(generic);
    ASSERT_TRUE(AddStageObject(a));
    ASSERT_TRUE(AddStageObject(b));
    for (VFixture* f : {a, b}) f->UpdateFrame();
    ASSERT_EQ(a->Pixels.Pixels().size(), 8u);
    EXPECT_EQ(FixtureModelOf(*a), strip);
    // The fixture editor doubles the strip's panel and connects half its pixels.
    strip->width = 200.0f;
    strip->dmxOrder.resize(4);
    RebuildFixturesUsingModel(*strip);
    EXPECT_TRUE(a->PixelsDirty);
    EXPECT_FALSE(b->PixelsDirty) << "a fixture of another model is left alone";
    a->UpdateFrame();
    EXPECT_EQ(a->Pixels.Pixels().size(), 4u);
    EXPECT_NEAR(a->BoundsHalfExtents.x, 1.0f, 1e-5f) << "the panel is 2 m wide now";
}

TEST_F(FixtureTest, TheViewportSectionLoadsFixturesAsObjectsAndKeepsAnEntryWithoutAModel)
{
    CapturedLog log;
    rapidjson::Document section = Parse(R"({"Objects": [
        {"VXId": 910, "VXType": 0, "Type": 6, "Name": "Bar", "Data": {"Fixture": "Strip", "Start channel": 40}},
        {"VXId": 911, "VXType": 0, "Type": 6, "Name": "Odd", "Data": {"Start channel": 7}}]})");
    ASSERT_TRUE(ReadViewportSection(section));
    std::vector<ViewportActor*> fixtures;
    CollectActorsOfTypes(fixtures, {ViewportActorType_Fixture});
    ASSERT_EQ(fixtures.size(), 1u);
    auto* bar = dynamic_cast<VFixture*>(fixtures[0]);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Model(), strip);
    EXPECT_EQ(bar->StartChannel.current, 40);
    EXPECT_TRUE(log.Has("Fixture", "names no fixture model")) << log.Text();

    std::string text;
    JsonWriter w(text);
    WriteViewportSection(w);
    rapidjson::Document written = Parse(text);
    ASSERT_TRUE(written.IsObject()) << text;
    const JsonValue& objects = written["Objects"];
    ASSERT_TRUE(objects.IsArray()) << text;
    ASSERT_EQ(objects.Size(), 2u) << text;
    int kept = 0, made = 0;
    for (const JsonValue& o : objects.GetArray())
    {
        if (o["Name"] == "Odd") ++kept;
        if (o["Name"] == "Bar" && o["Data"]["Fixture"] == "Strip") ++made;
    }
    EXPECT_EQ(kept, 1) << text;
    EXPECT_EQ(made, 1) << text;
}

TEST_F(FixturePlacementDialogTest, AnImportAskedForWhileThePreviewStillReadsWaitsForItAndImports)
{
    // A long file keeps the preview's worker reading while the import is asked for.
    std::string text = "Xpos,Ypos,Zpos,Xrot,Yrot,Zrot,fixture,startUniverse,startChannel\n";
    for (int i = 0; i < 100000; ++i) text += "0,0,0,0,0,0,Missing.xml,1,1\n";
    text += "5,0,0,0,0,0,Strip.xml,2,3\n";
    const std::filesystem::path csv = folder / "long.csv";
    ASSERT_TRUE(WriteTextFile(csv, text));
    state.path = csv;
    ASSERT_TRUE(state.RequestParse(FixtureModelFileNames()));
    EXPECT_TRUE(state.Busy());
    ViewportActor* placement = ImportFixturePlacement(state);
    ASSERT_NE(placement, nullptr);
    EXPECT_FALSE(state.Busy());
    std::vector<ViewportActor*> fixtures;
    CollectActorsOfTypes(fixtures, {ViewportActorType_Fixture});
    ASSERT_EQ(fixtures.size(), 1u) << "the import was not dropped for the running preview";
    EXPECT_EQ(fixtures[0]->Parent.current, placement);
    EXPECT_EQ(dynamic_cast<VFixture*>(fixtures[0])->StartChannel.current, 3);
}

// A position beyond what a stage coordinate holds once the placement's scale and origin are
// applied (a huge number in the file, or a size typed as "1e40" or "nan" into the dialog) puts
// no fixture at infinity or nowhere: that row is left out with a line, the others come in.
TEST_F(FixturePlacementDialogTest, ARowPlacedBeyondAFiniteStagePositionIsLeftOutWithALine)
{
    const std::filesystem::path csv = folder / "huge.csv";
    ASSERT_TRUE(WriteTextFile(csv, "header\n"
                                   "3e38,0,0,0,0,0,Strip.xml,1,1\n"
                                   "0,1,0,0,0,0,Strip.xml,2,1\n"));
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        float size[3];
        float origin[3];
        size_t made;
    };
    const Case cases[] = {
        {"a file's position that the scale takes past a float", {2.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, 1},
        {"a size typed as a huge number", {1.0f, inf, 1.0f}, {0.0f, 0.0f, 0.0f}, 0},
        {"a size typed as nan", {1.0f, 1.0f, nan}, {0.0f, 0.0f, 0.0f}, 0},
        {"an origin the position adds up past a float", {1.0f, 1.0f, 1.0f}, {3e38f, 0.0f, 0.0f}, 1},
    };
    for (const Case& c : cases)
    {
        CapturedLog log;
        std::vector<ViewportActor*> before;
        CollectActorsOfTypes(before, {ViewportActorType_Fixture});
        state.path = csv;
        state.delimiter = 0;
        std::copy(std::begin(c.size), std::end(c.size), state.size);
        std::copy(std::begin(c.origin), std::end(c.origin), state.origin);
        ImportFixturePlacement(state);
        std::vector<ViewportActor*> after;
        CollectActorsOfTypes(after, {ViewportActorType_Fixture});
        EXPECT_EQ(after.size() - before.size(), c.made) << c.what;
        for (ViewportActor* a : after)
        {
            a->UpdateWorldMatrix();
            const glm::vec3 at = a->GetWorldPosition();
            EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z))
                << c.what << ": a fixture at " << at.x << ", " << at.y << ", " << at.z;
        }
        EXPECT_TRUE(log.Has("CSV Import", "Line 2 skipped: the placed position is not a finite stage position"))
            << c.what << "\n" << log.Text();
    }
}

TEST_F(FixturePlacementDialogTest, AFileChosenWhileAPreviewRunsIsPreviewedAfterIt)
{
    std::string text = "header\n";
    for (int i = 0; i < 100000; ++i) text += "0,0,0,0,0,0,Missing.xml,1,1\n";
    ASSERT_TRUE(WriteTextFile(folder / "long.csv", text));
    ASSERT_TRUE(WriteTextFile(folder / "short.csv", "header\n0,0,0,0,0,0,Strip.xml,1,1\n"));
    state.open = true;
    state.path = folder / "long.csv";
    ASSERT_TRUE(state.RequestParse(FixtureModelFileNames()));
    // The file dialog's answer comes while the long file is still read.
    state.SetFile(folder / "short.csv", FixtureModelFileNames());
    state.Join();
    Frame();  // the dialog starts the parse that waited
    state.Join();
    const FixturePlacementPreview preview = state.Preview();
    EXPECT_EQ(preview.found.count("Strip"), 1u);
    EXPECT_EQ(preview.missing.count("Missing"), 0u) << "the preview is the chosen file's";
    EXPECT_FALSE(state.parseRequested);
}

// A thrower added to what a fixture observes switches the fixture's content override off, so
// the thrower's picture is what goes out; objects that are not throwers are not taken and
// leave the override on.
TEST_F(FixtureTest, AThrowerAddedToTheSourcesSwitchesTheContentOverrideOff)
{
    RegisterThrowerKind();
    auto* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f, 0.0f, 2.0f), ThrowerShape_Perspective, 2);
    root->AddActor(thrower);
    auto* marker = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f), PrimitiveType_Plane);
    root->AddActor(marker);
    struct Case
    {
        const char* what;
        int32_t override;
        std::vector<ViewportActor*> added;
        bool taken;
        int32_t overrideAfter;
    };
    const Case cases[] = {
        {"a thrower, edit colour shown", ContentOverride_EditColor, {thrower}, true, ContentOverride_None},
        {"a thrower, test picture shown", ContentOverride_CirclesAndLines, {thrower}, true, ContentOverride_None},
        {"a thrower, no override", ContentOverride_None, {thrower}, true, ContentOverride_None},
        {"no thrower", ContentOverride_EditColor, {marker}, false, ContentOverride_EditColor},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        fixture = Fixture(generic);
        root->AddActor(fixture);
        fixture->Override.SetSilently(c.override);
        undo->ClearHistory();
        EXPECT_EQ(fixture->TryAddObservedObjects(c.added), c.taken);
        EXPECT_EQ(fixture->Override.current, c.overrideAfter);
        EXPECT_EQ(fixture->ObservedObjects.Items().size(), c.taken ? 1u : 0u);
        if (c.taken && c.override != ContentOverride_None)
        {
            // One undo step: the thrower goes and the override comes back.
            EXPECT_EQ(undo->History().size(), 1u);
            ASSERT_TRUE(undo->Undo());
            EXPECT_EQ(fixture->Override.current, c.override);
            EXPECT_TRUE(fixture->ObservedObjects.Empty());
        }
        EXPECT_FALSE(fixture->TryAddObservedObjects(fixture->ObservedObjects.Items())) << "nothing new to add";
        RemoveObject(fixture);
        fixture = nullptr;
    }
    UnregisterThrowerKind();
}

// The fixture's "Sources" section as the inspector draws it: of the stage's objects only the
// throwers are offered; the "+" of one makes it the fixture's source in one undo step that also
// takes the edit colour off, and while nodes draw into the fixture the section says so.
TEST_F(FixtureTest, TheSourcesSectionOffersThrowersOnlyAndAPickIsOneStep)
{
    RegisterThrowerKind();
    auto* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f, 0.0f, 2.0f), ThrowerShape_Perspective, 2);
    root->AddActor(thrower);
    auto* plane = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f), PrimitiveType_Plane);
    root->AddActor(plane);
    plane->Name.SetText("Backdrop plane");
    thrower->Name.SetText("Wash thrower");
    fixture = Fixture(generic);
    root->AddActor(fixture);
    fixture->Override.SetSilently(ContentOverride_EditColor);

    std::string text;
    const auto frame = [&] {
        PanelFrame(ImVec2(420, 500), [&] {
            ImGui::LogToBuffer();
            fixture->DrawSourcesSection();
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        });
    };
    frame();
    EXPECT_NE(text.find("Sources"), std::string::npos) << text;
    EXPECT_NE(text.find("Wash thrower"), std::string::npos) << text;
    EXPECT_EQ(text.find("Backdrop plane"), std::string::npos) << "a primitive is no source of a fixture:\n" << text;
    EXPECT_EQ(text.find("controlled by nodes"), std::string::npos) << text;

    // The "+" at the end of the thrower's row in the list of what can still be added.
    ImGuiWindow* available = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string(w->Name).find("RenderContentSourcesTableExEx_src") != std::string::npos) available = w;
    ASSERT_NE(available, nullptr);
    undo->ClearHistory();
    bool clicked = false;
    for (float y = available->Rect().Min.y + 1.0f; y < available->Rect().Max.y && !clicked; y += 2.0f)
        for (float x = available->Rect().Max.x - 4.0f; x > available->Rect().Min.x && !clicked; x -= 4.0f)
        {
            Mouse(x, y, false);
            frame();
            if (GImGui->HoveredId == 0 || GImGui->HoveredWindow != available) continue;
            Mouse(x, y, true);
            frame();
            Mouse(x, y, false);
            frame();
            clicked = true;
        }
    ASSERT_TRUE(clicked);
    ASSERT_EQ(fixture->ObservedObjects.Items(), std::vector<ViewportActor*>{thrower});
    EXPECT_EQ(fixture->Override.current, ContentOverride_None) << "the thrower's light shows, not the edit colour";
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(fixture->ObservedObjects.Empty());
    EXPECT_EQ(fixture->Override.current, ContentOverride_EditColor);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(fixture->ObservedObjects.Items(), std::vector<ViewportActor*>{thrower});

    fixture->ContentState = ContentState_Nodes;
    Mouse(-100.0f, -100.0f, false);
    frame();
    EXPECT_NE(text.find("This object's texture is controlled by nodes"), std::string::npos) << text;
    RemoveObject(fixture);
    fixture = nullptr;
    UnregisterThrowerKind();
}

// In a cluster a fixture's levels are written by the machines its work-on settings select:
// run only on another machine, this one writes nothing; run here (or with an empty list, on
// every machine), it writes.
TEST_F(FixtureTest, OnAClusterMachineTheWorkOnSettingsExcludeTheFixtureWritesNothing)
{
    objectstest::DownsamplingMachine machine;  // this machine, 10.0.0.1, alone in a cluster
    VFixture* f = Fixture(generic);
    ASSERT_TRUE(AddStageObject(f));
    f->StartUniverse.SetSilently(1);
    f->UpdateFrame();
    f->RenderTextureToContent(objectstest::SolidTexture(8, 8, glm::vec4(1.0f)));
    f->UpdateFrame();
    struct Case
    {
        const char* what;
        std::vector<std::string> workOn;
        bool writes;
    };
    const Case cases[] = {
        {"run on another machine", {"10.0.0.2"}, false},
        {"run here", {"10.0.0.1"}, true},
        {"run everywhere", {}, true},
    };
    f->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        f->WorkOn.Set(c.workOn, PropFlag_FromRecord);
        vxdmx::DmxUniverses universes;
        universes.Allocate();
        std::vector<vxdmx::DmxWrittenSpan> written;
        std::vector<ViewportActor*> actors{f};
        WriteStageFixtureLevels(actors, universes, written);
        EXPECT_EQ(!written.empty(), c.writes);
        EXPECT_EQ(universes.Out(1)[0], c.writes ? 255 : 0);
    }
}

// Throwers above a fixture light its pixels through the stage's frame pass, and the DMX levels
// say what landed: Blending chooses between the later thrower winning and the colours adding,
// and an ortho or cylindrical thrower, which fixtures do not take, leaves the pixels dark.
TEST_F(FixtureTest, ThrowersLightThePixelsAndBlendingChoosesHowTheyMeet)
{
    RegisterThrowerKind();
    VFixture* f = Fixture(generic);
    f->Position.SetSilently(glm::vec3(0.0f));
    ASSERT_TRUE(AddStageObject(f));
    f->StartUniverse.SetSilently(1);
    f->StartChannel.SetSilently(1);
    const glm::quat down = glm::angleAxis(glm::radians(-90.0f), glm::vec3(1.0f, 0.0f, 0.0f));
    const auto thrower = [&](int32_t shape, glm::vec3 colour) {
        auto* t = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f, 2.0f, 0.0f), shape, 2);
        t->Rotation.SetSilently(down);
        t->Size.SetSilently(glm::vec3(20.0f, 20.0f, 20.0f));
        t->ConstrainSize();
        t->VFov.SetSilently(120.0f);
        t->UpdateWorldMatrix();
        t->UpdateCamera(true);
        EXPECT_TRUE(AddStageObject(t));
        t->SetContentOverrideMode(ContentOverride_EditColor);
        t->Color.SetSilently(colour);
        return t;
    };
    const glm::vec3 red(1, 0, 0), green(0, 1, 0);
    struct Case
    {
        const char* what;
        std::vector<std::pair<int32_t, glm::vec3>> throwers;
        int32_t blending;
        glm::ivec3 level;
    };
    const Case cases[] = {
        {"one thrower", {{ThrowerShape_Perspective, red}}, 0, {255, 0, 0}},
        {"the later wins", {{ThrowerShape_Perspective, red}, {ThrowerShape_Perspective, green}}, 0, {0, 255, 0}},
        {"blending adds", {{ThrowerShape_Perspective, red}, {ThrowerShape_Perspective, green}}, 1, {255, 255, 0}},
        {"ortho is not taken", {{ThrowerShape_Ortho, green}}, 0, {0, 0, 0}},
        {"cylindrical is not taken", {{ThrowerShape_Cylindrical, green}}, 0, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        std::vector<ViewportActor*> made;
        for (const auto& [shape, colour] : c.throwers) made.push_back(thrower(shape, colour));
        f->ObservedObjects.Items() = made;
        f->Blending.SetSilently(c.blending);
        for (int i = 0; i < 3; ++i)
        {
            for (ViewportActor* a : CollectEveryActor())
                if (a) a->ResetFrameContent();
            UpdateStageObjects();
        }
        EXPECT_EQ(f->ContentState, ContentState_Throwers) << c.what;
        vxdmx::DmxUniverses universes;
        universes.Allocate();
        std::vector<vxdmx::DmxWrittenSpan> written;
        std::vector<ViewportActor*> actors{f};
        WriteStageFixtureLevels(actors, universes, written);
        const uint8_t* out = universes.Out(1);
        ASSERT_NE(out, nullptr);
        for (int pixel : {0, 5, 15})
            EXPECT_EQ(glm::ivec3(out[pixel * 3], out[pixel * 3 + 1], out[pixel * 3 + 2]), c.level)
                << c.what << ", pixel " << pixel;
        f->ObservedObjects.Items().clear();
    }
    UnregisterThrowerKind();
}

// A file whose fixture names itself, a primitive and a thrower among what it observes: a fixture
// is lit only by throwers, so the others are left out with a warning.
TEST_F(FixtureTest, AFixturesStoredObservedKeepOnlyTheThrowers)
{
    CapturedLog log;
    RegisterThrowerKind();
    auto* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f, 0.0f, 2.0f), ThrowerShape_Perspective, 2);
    root->AddActor(thrower);
    auto* plane = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f), PrimitiveType_Plane);
    root->AddActor(plane);
    auto* f = dynamic_cast<VFixture*>(Make(R"({"VXId": 961, "VXType": 0, "Type": 6, "Data": {"Fixture": "Gone", "Observed": [961, )" +
                                           std::to_string(plane->VXId()) + ", " + std::to_string(thrower->VXId()) +
                                           "]}}"));
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(root->AddActor(f));
    f->ResolvePendingReferences();
    ASSERT_EQ(f->ObservedObjects.Size(), 1u) << log.Text();
    EXPECT_EQ(f->ObservedObjects.Items()[0], thrower);
    const std::string self = f->Name.Text();
    for (const std::string& refused : {self, std::string(plane->Name.Text())})
        EXPECT_TRUE(log.Has("ViewportActor", "\"" + self + "\" cannot observe \"" + refused + "\""))
            << refused << "\n" << log.Text();
}

// A fixture copied together with the thrower that lights it is lit by the thrower's copy, and
// so is the fixture that a redo of the paste (or a peer, from the same record) makes again: the
// record is written before the copy looks up what it observes.
TEST_F(FixtureTest, AFixturePastedWithItsThrowerIsLitByTheThrowersCopyAfterAnUndoAndARedo)
{
    RegisterThrowerKind();
    auto* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f, 0.0f, 2.0f), ThrowerShape_Perspective, 2);
    root->AddActor(thrower);
    fixture = Fixture(generic);
    root->AddActor(fixture);
    ASSERT_TRUE(fixture->TryAddObservedObjects({thrower}));

    ObjectsWindow& window = GetObjectsWindow();
    window.ClearSelection();
    window.SelectActor(fixture, false, false);
    window.SelectActor(thrower, false, false);
    window.CopySelectionToClipboard(false);
    ASSERT_FALSE(GetClipboardText().empty());
    {
        ScopedUndoStep step("Paste");
        window.PasteFromClipboard();
    }
    VFixture* copy = nullptr;
    VThrower* throwerCopy = nullptr;
    for (ViewportActor* a : root->ActorCollection.Items())
    {
        if (auto* f = dynamic_cast<VFixture*>(a); f && f != fixture) copy = f;
        if (auto* t = dynamic_cast<VThrower*>(a); t && t != thrower) throwerCopy = t;
    }
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(throwerCopy, nullptr);
    EXPECT_EQ(copy->ObservedObjects.Items(), std::vector<ViewportActor*>{throwerCopy});
    const uint32_t copyId = copy->VXId();
    const uint32_t throwerCopyId = throwerCopy->VXId();

    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Redo());
    copy = dynamic_cast<VFixture*>(FindObjectById(copyId));
    ASSERT_NE(copy, nullptr);
    copy->UpdateActor();  // the frame step that looks up what a remade object observes
    EXPECT_EQ(copy->ObservedObjects.Items(), std::vector<ViewportActor*>{FindActorByVXId(throwerCopyId)});
    EXPECT_EQ(fixture->ObservedObjects.Items(), std::vector<ViewportActor*>{thrower});
    UnregisterThrowerKind();
}
