// The Assets window in real Dear ImGui frames with synthetic input, over assets imported from
// real files that ffmpeg made: renaming in a row's name field, the search, selection by click,
// Ctrl and Shift, the version combo, and the asset tree menu's Delete (by its entry, the row's
// remove button and the Delete key), each undone as one step. Rows are found by moving the
// pointer down the window, as a user's eye would.
#include "assets/library/AssetLibraryTestKit.h"
#include "assets/library/AssetUpkeepTestKit.h"
#include "core/util/LogCapture.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PopupInputKit.h"
#include "ui/UiTestKit.h"
#include "core/util/AppHooks.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/MachineSelection.h"
#include "core/util/ProjectPath.h"
#include "support/ScopedDisplay.h"
#include "support/StepUntil.h"
#include "assets/VAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "assets/library/AssetCreation.h"
#include "assets/library/AssetDragDrop.h"
#include "assets/library/AssetLists.h"
#include "assets/library/AssetManager.h"
#include "platform_app/KeyCodes.h"
#include "support/TestMedia.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "ui/TreeContextMenus.h"
#include "ui/Tooltips.h"
#include "ui/WindowRegistry.h"
#include "panels/AssetsWindow.h"
#include "treemenus/AssetTreeMenu.h"
#include "treemenus/TreeMenuCommon.h"
#include "core/util/DragDropState.h"
#include "core/util/GlFbo.h"
#include "platform_app/EglHeadlessContext.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
constexpr float kWidth = 700.0f, kHeight = 520.0f;
constexpr float kNameX = 160.0f;

class AssetsWindowTest : public AssetLibraryTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(AssetLibraryTest::SetUp());
        CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(1200, 800);
        ImGui::GetIO().KeyMap[ImGuiKey_A] = KeyCode_A;
        ImGui::GetIO().KeyMap[ImGuiKey_Delete] = KeyCode_Delete;
        GetAssetTreeMenu() = ComplexAssetWindowContextMenu{};
        vxtest::MakeTestClip(folder / "intro_v1.mp4");
        vxtest::MakeTestStill(folder / "logo.png");
        std::filesystem::copy_file(folder / "intro_v1.mp4", folder / "intro_v2.mp4");
        std::filesystem::copy_file(folder / "logo.png", folder / "backdrop.png");
        std::filesystem::copy_file(folder / "intro_v1.mp4", folder / "outro.mp4");
        for (const char* name : {"intro_v1.mp4", "logo.png", "backdrop.png", "outro.mp4"})
        {
            VAsset* asset = am->ImportFile(folder / name, nullptr);
            ASSERT_NE(asset, nullptr) << name;
            assets.push_back(asset);
        }
        ASSERT_TRUE(assets[0]->AddFile(folder / "intro_v2.mp4"));
        ASSERT_EQ(assets[0]->Versions.Size(), 2u);
        undo->ClearHistory();
    }
    void TearDown() override
    {
        GetAssetTreeMenu() = ComplexAssetWindowContextMenu{};
        ImGui::DestroyContext();
        AssetLibraryTest::TearDown();
    }

    // One frame as the program draws it: the project manager's step lets the menu act again,
    // then the window with its body.
    void Frame()
    {
        ClearAssetTreeMenuActed();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
        ImGui::Begin("ASSETS", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings);
        if (logText) ImGui::LogToClipboard();
        DrawAssetsWindowBody();
        if (logText) ImGui::LogFinish();
        ImGui::End();
        ImGui::Render();
    }
    // The window's text in one frame (its popups included), through Dear ImGui's text log.
    std::string ShownText()
    {
        logText = true;
        Frame();
        logText = false;
        const char* clip = ImGui::GetClipboardText();
        return clip ? clip : "";
    }
    bool logText = false;
    void Mouse(float x, float y, bool down, int button = 0)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x, y);
        io.MouseDown[button] = down;
    }
    void Click(float x, float y, int button = 0)
    {
        Mouse(x, y, false, button);
        Frame();
        Mouse(x, y, true, button);
        Frame();
        Mouse(x, y, false, button);
        Frame();
    }
    void Modifiers(bool ctrl, bool shift)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeyShift = shift;
        IsControlDown = ctrl;
        IsShiftDown = shift;
    }
    void Key(int key)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[key] = true;
        Frame();
        io.KeysDown[key] = false;
        Frame();
    }
    // The distinct items under the pointer from the top of the window down, at x.
    std::vector<std::pair<ImGuiID, float>> ItemsDown(float x, float from = 0.0f, float to = kHeight)
    {
        std::vector<std::pair<ImGuiID, float>> items;
        for (float y = from; y < to; y += 2.0f)
        {
            Mouse(x, y, false);
            Frame();
            Frame();
            const ImGuiID id = GImGui->HoveredId;
            if (id != 0 && (items.empty() || items.back().first != id)) items.push_back({id, y + 3.0f});
        }
        return items;
    }
    // The y of each asset row's name field: the items below the search field, the
    // "Dispersed assets" header and the table header, above "Show in Explorer".
    // Asks for a new collection of assets 1 and 2 (by Ctrl+G or by the tree menu's entry),
    // names it in the popup and checks it, its undo and its redo.
    void CollectTheSelection(bool byShortcut);
    std::vector<float> RowYs()
    {
        const auto items = ItemsDown(kNameX);
        std::vector<float> ys;
        for (size_t i = 3; i + 1 < items.size(); ++i) ys.push_back(items[i].second);
        return ys;
    }
    // The order the table draws: assets of the dispersed list as listed.
    int RowOf(const VAsset* asset) const
    {
        const auto& list = GetAssetLists()->DispersedAssets.Items();
        return static_cast<int>(std::find(list.begin(), list.end(), asset) - list.begin());
    }
    std::vector<std::string> SelectedNames() const
    {
        std::vector<std::string> names;
        for (const VAsset* a : GetAssetLists()->DispersedAssets.Items())
            if (std::find(am->selectedAssets.begin(), am->selectedAssets.end(), a) != am->selectedAssets.end())
                names.push_back(a->Name.Text());
        return names;
    }
    bool Listed(const VAsset* asset) const
    {
        const auto& list = GetAssetLists()->DispersedAssets.Items();
        return std::find(list.begin(), list.end(), asset) != list.end();
    }
    // The items of the open popup below a point (the menu opens at the pointer).
    std::vector<std::pair<ImGuiID, float>> PopupItems(float x, float y) { return ItemsDown(x + 30.0f, y, y + 220.0f); }

    // The open popups: a modal by its name, any other popup as "menu".
    static std::vector<std::string> OpenPopups()
    {
        std::vector<std::string> names;
        for (const ImGuiPopupData& p : GImGui->OpenPopupStack)
        {
            const std::string name = p.Window ? p.Window->Name : "";
            names.push_back(name.rfind("##Popup_", 0) == 0 ? "menu" : name);
        }
        return names;
    }

    std::vector<VAsset*> assets;
};

TEST_F(AssetsWindowTest, TheTableListsEveryAssetAndNamesAreEditedAsOneUndoStep)
{
    std::vector<float> rows = RowYs();
    ASSERT_EQ(rows.size(), 4u);
    VAsset* logo = assets[1];
    const float y = rows[RowOf(logo)];
    Click(kNameX, y);
    EXPECT_TRUE(GetAssetTreeMenu().renaming);
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{"logo"});
    // Ctrl+A inside the field takes its text, not every asset.
    Modifiers(true, false);
    Key(KeyCode_A);
    Modifiers(false, false);
    EXPECT_EQ(am->selectedAssets.size(), 1u);
    ImGui::GetIO().AddInputCharactersUTF8("Sponsor wall");
    Frame();
    Key(UiKey_Enter);
    Click(kWidth - 40.0f, kHeight - 60.0f);  // off the rows: the field lets go
    EXPECT_STREQ(logo->Name.Text(), "Sponsor wall");
    EXPECT_FALSE(GetAssetTreeMenu().renaming);
    EXPECT_NE(WriteSections().find("\"Sponsor wall\""), std::string::npos);
    ASSERT_TRUE(undo->Undo());
    EXPECT_STREQ(logo->Name.Text(), "logo");
}

// A collection renamed in its row shows its new name wherever the row is drawn read-only.
TEST_F(AssetsWindowTest, ACollectionRenamedInItsRowTakesTheNewNameItShows)
{
    VXAssetCollection* clips = NewAssetCollection("clips.final");
    GetAssetLists()->DispersedAssetCollections.Items().push_back(clips);
    ASSERT_EQ(clips->DisplayName, "clips");
    // Collections are drawn above the assets: the first row is the collection's.
    const std::vector<float> rows = RowYs();
    ASSERT_EQ(rows.size(), 5u);
    Click(kNameX, rows[0]);
    ASSERT_TRUE(GetAssetTreeMenu().renaming);
    Modifiers(true, false);
    Key(KeyCode_A);
    Modifiers(false, false);
    ImGui::GetIO().AddInputCharactersUTF8("intro.take2");
    Frame();
    Key(UiKey_Enter);
    Click(kWidth - 40.0f, kHeight - 60.0f);
    EXPECT_STREQ(clips->Name.Text(), "intro.take2");
    EXPECT_EQ(clips->DisplayName, "intro");
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(clips->DisplayName, "clips");
}

// Opening an asset's name and leaving it changes nothing: a name that fills the whole text
// keeps its last character, and Escape after a longer text was typed gives the name back
// without recording a rename.
TEST_F(AssetsWindowTest, AVisitToTheNameFieldOrEscapeLeavesTheNameAndRecordsNothing)
{
    VAsset* logo = assets[1];
    const std::string whole(127, 'w');
    logo->Name.SetFormatted("%s", whole.c_str());
    undo->ClearHistory();
    Click(kNameX, RowYs()[RowOf(logo)]);
    ASSERT_TRUE(GetAssetTreeMenu().renaming);
    Click(kWidth - 40.0f, kHeight - 60.0f);  // off the rows: the field lets go
    EXPECT_FALSE(GetAssetTreeMenu().renaming);
    EXPECT_EQ(std::string(logo->Name.Text()), whole);
    EXPECT_EQ(undo->History().size(), 0u) << "a visit recorded a rename";

    logo->Name.SetFormatted("%s", "logo");
    undo->ClearHistory();
    Click(kNameX, RowYs()[RowOf(logo)]);
    ASSERT_TRUE(GetAssetTreeMenu().renaming);
    Modifiers(true, false);
    Key(KeyCode_A);
    Modifiers(false, false);
    ImGui::GetIO().AddInputCharactersUTF8("Sponsor wall");
    Frame();
    Key(KeyCode_Escape);
    Click(kWidth - 40.0f, kHeight - 60.0f);
    EXPECT_STREQ(logo->Name.Text(), "logo");
    EXPECT_EQ(undo->History().size(), 0u) << "Escape recorded a rename";
}

TEST_F(AssetsWindowTest, AnAssetIsDraggedByItsNameAsByItsTypeIcon)
{
    std::vector<float> rows = RowYs();
    ASSERT_EQ(rows.size(), 4u);
    VAsset* logo = assets[1];
    const float y = rows[RowOf(logo)];
    Mouse(kNameX, y, false);
    Frame();
    Mouse(kNameX, y, true);
    Frame();
    // Moved inside the field, the press selects text as in any field.
    Mouse(kNameX + 30.0f, y, true);
    Frame();
    Frame();
    EXPECT_EQ(DragDropState().payload, nullptr);
    // Out of the field, it carries the asset.
    Mouse(kNameX + 30.0f, y + 80.0f, true);
    Frame();
    Frame();
    ASSERT_NE(DragDropState().payload, nullptr);
    const std::vector<VDragDropItem*> items = treemenu::PayloadItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], static_cast<VDragDropItem*>(logo));
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{"logo"});
    EXPECT_FALSE(GetAssetTreeMenu().renaming);
    Mouse(kNameX + 30.0f, y + 80.0f, false);
    Frame();
    Frame();
    EXPECT_STREQ(logo->Name.Text(), "logo");
    ClearDragPayload();
}

// "Show in Explorer" on a machine where nothing can be opened (no desktop, or an opener that
// does not start) tells the operator in the notification box, not only in the log.
TEST_F(AssetsWindowTest, ShowInExplorerThatOpensNothingTellsTheOperator)
{
    std::vector<std::string> notices;
    GetAppHooks().notifyOperator = [&](int, const std::string& text) { notices.push_back(text); };
    struct Case
    {
        const char* display;
        const char* opener;
        DesktopOpenFailure failure;
    } cases[] = {{nullptr, "xdg-open", DesktopOpenFailure::NoDesktop},
                 {":99", "/nonexistent/vorexa-opener", DesktopOpenFailure::OpenerNotStarted}};
    const std::vector<float> rows = RowYs();
    ASSERT_EQ(rows.size(), 4u);
    Click(36.0f, rows[1]);
    ASSERT_EQ(SelectedNames().size(), 1u);
    // The window's last item, below the table.
    const auto items = ItemsDown(kNameX);
    ASSERT_FALSE(items.empty());
    const float button = items.back().second;
    for (const Case& c : cases)
    {
        vxtest::ScopedDisplay display(c.display);
        SetShellOpenProgram(c.opener);
        notices.clear();
        Click(kNameX, button);
        EXPECT_EQ(notices, std::vector<std::string>{DesktopOpenNotice(c.failure)}) << c.opener;
    }
    SetShellOpenProgram("xdg-open");
    GetAppHooks().notifyOperator = nullptr;
}

// "Show in Explorer" with one asset selected opens the folder of that asset's file; an asset
// that has no file on this machine (a Secondary that does not play it keeps no path) opens
// nothing, where its empty folder was the program's working folder, and the operator is told.
TEST_F(AssetsWindowTest, ShowInExplorerOpensTheSelectedAssetsFolderOrNothingWithoutAFile)
{
    std::vector<std::string> notices;
    GetAppHooks().notifyOperator = [&](int, const std::string& text) { notices.push_back(text); };
    // A desktop opener that writes down what it was given.
    const std::filesystem::path opened = folder / "opened.txt";
    const std::filesystem::path opener = folder / "opener.sh";
    {
        std::ofstream script(opener);
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    }
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    vxtest::ScopedDisplay display(":99");
    SetShellOpenProgram(opener.string());
    const std::vector<float> rows = RowYs();
    ASSERT_EQ(rows.size(), 4u);
    const auto items = ItemsDown(kNameX);
    ASSERT_FALSE(items.empty());
    const float button = items.back().second;
    const auto openedText = [&] {
        // The opener runs on its own: its end is waited for.
        EXPECT_TRUE(vxtest::StepUntil([] { return ReapShellOpenChildren() == 0; }, [] {}));
        std::ifstream in(opened);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };

    VAsset* logo = assets[1];
    Click(36.0f, rows[RowOf(logo)]);
    ASSERT_EQ(SelectedNames(), std::vector<std::string>{"logo"});
    Click(kNameX, button);
    EXPECT_EQ(openedText(), std::filesystem::absolute(logo->GetPath().parent_path()).string() + "\n");
    EXPECT_TRUE(notices.empty());

    std::filesystem::remove(opened);
    logo->currentPath.clear();
    logo->fileFound = 0;
    Click(kNameX, button);
    EXPECT_EQ(openedText(), "");
    EXPECT_EQ(notices, std::vector<std::string>{DesktopOpenNotice(DesktopOpenFailure::Missing)});
    SetShellOpenProgram("xdg-open");
    GetAppHooks().notifyOperator = nullptr;
}

TEST_F(AssetsWindowTest, ClicksSelectCtrlTogglesAndShiftTakesTheRangeFromTheAnchor)
{
    std::vector<float> rows = RowYs();
    ASSERT_EQ(rows.size(), 4u);
    // Clicks on the type icon column, left of the name fields.
    const float x = 36.0f;
    struct Step
    {
        int row;
        bool ctrl, shift;
        std::vector<std::string> selected;
    };
    const std::vector<std::string> names = {assets[0]->Name.Text(), "logo", "backdrop", "outro"};
    const Step steps[] = {
        {1, false, false, {"logo"}},
        {3, true, false, {"logo", "outro"}},
        {1, true, false, {"outro"}},
        {0, false, false, {"intro"}},
        {2, false, true, {"intro", "logo", "backdrop"}},
        {3, false, false, {"outro"}},
        {1, false, true, {"logo", "backdrop", "outro"}},
    };
    for (const Step& s : steps)
    {
        const VAsset* target = nullptr;
        for (VAsset* a : assets)
            if (RowOf(a) == s.row) target = a;
        Modifiers(s.ctrl, s.shift);
        Click(x, rows[s.row]);
        Frame();  // the range takes every row in the frame after the click
        Modifiers(false, false);
        std::vector<std::string> expected;
        for (const VAsset* a : GetAssetLists()->DispersedAssets.Items())
            if (std::find(s.selected.begin(), s.selected.end(), a->Name.Text()) != s.selected.end())
                expected.push_back(a->Name.Text());
        EXPECT_EQ(SelectedNames(), expected) << "row " << s.row << " (" << target->Name.Text() << ")";
    }
}

// The window's keys while the pointer is over it and no field is being typed into: Down and Up
// move the selection (Shift stretches it from the anchor), Ctrl+A takes every asset, Escape
// lets go of everything.
TEST_F(AssetsWindowTest, ArrowsCtrlAAndEscapeMoveTakeAndDropTheSelection)
{
    const std::vector<float> rows = RowYs();
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::string> order;
    for (const VAsset* a : GetAssetLists()->DispersedAssets.Items()) order.push_back(a->Name.Text());
    ASSERT_EQ(order.size(), 4u);
    Click(36.0f, rows[1]);
    Frame();
    ASSERT_EQ(SelectedNames(), std::vector<std::string>{order[1]});
    struct Step
    {
        int key;
        bool ctrl, shift;
        std::vector<int> selected;  // rows
    };
    const Step steps[] = {
        {KeyCode_Down, false, false, {2}},
        {KeyCode_Down, false, true, {2, 3}},
        {KeyCode_Up, false, false, {1}},
        {KeyCode_Up, false, true, {0, 1}},
        {KeyCode_A, true, false, {0, 1, 2, 3}},
        {KeyCode_Escape, false, false, {}},
    };
    for (const Step& step : steps)
    {
        // Over the window, off the rows: between the last row and the buttons at the bottom.
        Mouse(kNameX, rows.back() + 40.0f, false);
        Frame();
        Modifiers(step.ctrl, step.shift);
        Key(step.key);
        Modifiers(false, false);
        Frame();  // the range takes its rows in the frame after the key
        std::vector<std::string> expected;
        for (int row : step.selected) expected.push_back(order[static_cast<size_t>(row)]);
        EXPECT_EQ(SelectedNames(), expected) << "key " << step.key << (step.shift ? " with Shift" : "")
                                             << (step.ctrl ? " with Ctrl" : "");
    }
}

TEST_F(AssetsWindowTest, TheSearchHidesRowsThatDoNotMatchAndPutsTheCursorOnTheFirstShownRow)
{
    // A selected collection that the search hides must not stay selected either: the Delete
    // key would then remove a collection the operator can no longer see.
    VXAssetCollection* spare = NewAssetCollection("Spare");
    GetAssetLists()->DispersedAssetCollections.Items().push_back(spare);
    am->selectedAssets = {assets[1]};
    am->selectedCollections = {spare};
    // The search field is the first item of the window.
    const auto items = ItemsDown(kNameX, 0.0f, 80.0f);
    ASSERT_FALSE(items.empty());
    // The keyboard cursor stood on a lower row; a new search puts it back on the first row.
    am->assetCursor.anchorRow = am->assetCursor.rangeEndRow = 2;
    Click(kNameX, items.front().second);
    ImGui::GetIO().AddInputCharactersUTF8("ro");
    Frame();
    EXPECT_EQ(am->assetCursor.anchorRow, 0);
    EXPECT_EQ(am->assetCursor.rangeEndRow, 0);
    Frame();
    EXPECT_EQ(am->assetSearchText, "ro");
    std::vector<std::string> selected;
    for (const VAsset* a : am->selectedAssets) selected.push_back(a->Name.Text());
    // What was selected goes; the cursor's row, the first one shown, is the selection now.
    EXPECT_EQ(selected, std::vector<std::string>{"intro"});
    EXPECT_TRUE(am->selectedCollections.empty());
    EXPECT_FALSE(spare->searchMatch);
    // "intro", "backdrop" and "outro" hold the letters; "logo" does not.
    std::vector<std::string> shown;
    for (const VAsset* a : assets)
        if (a->searchMatch) shown.push_back(a->Name.Text());
    EXPECT_EQ(shown, (std::vector<std::string>{"intro", "backdrop", "outro"}));
    Click(kWidth - 40.0f, kHeight - 60.0f);
    EXPECT_EQ(RowYs().size(), 3u);
}

TEST_F(AssetsWindowTest, AnotherVersionIsChosenInTheRowsComboAndUndoneAsOneStep)
{
    VAsset* intro = assets[0];
    const int before = intro->VIndex.Value();
    const std::string beforeName = intro->CurrentVersion()->Version.Value();
    std::vector<float> rows = RowYs();
    ASSERT_EQ(rows.size(), 4u);
    // The "Version" column sits left of the remove icon, one column unit wide.
    const float comboX = kWidth - 40.0f - 64.0f;
    Click(comboX, rows[RowOf(intro)]);
    // The open combo lists both versions below the row; the current one cannot be chosen.
    const auto listed = ItemsDown(comboX, rows[RowOf(intro)] + 8.0f, rows[RowOf(intro)] + 60.0f);
    ASSERT_GE(listed.size(), 1u);
    const float other = listed.size() == 1 ? listed[0].second : listed[before == 0 ? 1 : 0].second;
    am->assetReloadQueue.Clear();
    intro->state = AssetState_Loaded;
    Click(comboX, other);
    EXPECT_NE(intro->VIndex.Value(), before);
    EXPECT_NE(intro->CurrentVersion()->Version.Value(), beforeName);
    // The chosen version's file is read again: its metadata reload is queued.
    EXPECT_TRUE(am->assetReloadQueue.Contains(intro));
    EXPECT_EQ(intro->state, AssetState_MetadataQueued);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(intro->VIndex.Value(), before);
    EXPECT_FALSE(undo->Undo());
}

// Version names holding "##" (a project file's) are shown whole in the row's combo and its list.
TEST_F(AssetsWindowTest, VersionNamesHoldingLabelMarkupAreShownWhole)
{
    VAsset* intro = assets[0];
    intro->Versions.Items()[0]->Version.SetSilently("Cut ##1");
    intro->Versions.Items()[1]->Version.SetSilently("Cut ##2");
    std::vector<float> rows = RowYs();
    ASSERT_EQ(rows.size(), 4u);
    std::string letters;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->WasActive) letters += LettersDrawnInWindow(w);
    EXPECT_TRUE(letters.find("Cut##1") != std::string::npos || letters.find("Cut##2") != std::string::npos)
        << "the current version in the row\n" << letters;
    const float comboX = kWidth - 40.0f - 64.0f;
    Click(comboX, rows[RowOf(intro)]);
    Frame();
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    const std::string listed = LettersDrawnInWindow(GImGui->OpenPopupStack.back().Window);
    EXPECT_NE(listed.find("Cut##1Cut##2"), std::string::npos) << listed;
}

// A video's thumbnail in the "Info" cell shows, while the pointer rests on it, 512 pixels wide
// (no wider than the picture) in the shape of the picture: a 4:3 clip is not stretched to 16:9.
TEST_F(AssetsWindowTest, AVideosThumbnailTooltipKeepsThePicturesShape)
{
    vxapp::EglHeadlessContext context;
    ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
    auto* intro = dynamic_cast<VXGraphicsAsset*>(assets[0]);
    ASSERT_NE(intro, nullptr);
    ASSERT_EQ(intro->GetType(), AssetKind_Video);
    const std::vector<float> rows = RowYs();
    ASSERT_EQ(rows.size(), 4u);
    const float y = rows[RowOf(intro)];
    const struct
    {
        int width, height;
        float shownWidth, shownHeight;
    } cases[] = {{1024, 768, 512.0f, 384.0f}, {1280, 720, 512.0f, 288.0f}, {320, 240, 320.0f, 240.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        intro->thumbnail = GlFbo::Create(c.width, c.height, GlFbo::Format{});
        ASSERT_TRUE(intro->thumbnail);
        // Along the row until a tooltip shows the picture (the name field and the icons have
        // none at once).
        ImGuiWindow* tip = nullptr;
        for (float x = kNameX; x < kWidth && !tip; x += 4.0f)
        {
            Mouse(x, y, false);
            Frame();
            Frame();
            ImGuiWindow* shown = ImGui::FindWindowByName("##Tooltip_00");
            if (shown && shown->Active && shown->ContentSize.x >= 300.0f) tip = shown;
        }
        ASSERT_NE(tip, nullptr);
        EXPECT_NEAR(tip->ContentSize.x, c.shownWidth, 1.0f);
        EXPECT_NEAR(tip->ContentSize.y, c.shownHeight, 1.0f);
    }
    Mouse(0.0f, 0.0f, false);
    Frame();
    intro->thumbnail.reset();
}

TEST_F(AssetsWindowTest, TheTreeMenusDeleteRemovesTheSelectionAndUndoBringsItBack)
{
    std::vector<float> rows = RowYs();
    ASSERT_EQ(rows.size(), 4u);
    // The first row: the menu then opens over the rows below it.
    VAsset* outro = GetAssetLists()->DispersedAssets.Items().front();
    const std::string name = outro->Name.Text();
    const float y = rows[0];
    Click(36.0f, y, 1);
    Frame();
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{name});
    const uint32_t offered = GetAssetTreeMenu().offered;
    EXPECT_EQ(offered & (AssetMenu_ShowUsage | AssetMenu_ShowInExplorer | AssetMenu_GetData | AssetMenu_Delete),
              AssetMenu_ShowUsage | AssetMenu_ShowInExplorer | AssetMenu_GetData | AssetMenu_Delete);
    EXPECT_EQ(offered & AssetMenu_RemoveMissing, 0u);
    // "Add to collection", "Get data", "Show usage", "Show in Explorer", "Delete". The click that
    // chooses "Get data", over another row, reaches only the menu: that row is not selected.
    auto entries = PopupItems(36.0f, y);
    ASSERT_EQ(entries.size(), 5u);
    bool overRow = false;
    const float rowHeight = rows[1] - rows[0];
    for (size_t k = 1; k < rows.size(); ++k) overRow = overRow || std::abs(entries[1].second - rows[k]) < 0.75f * rowHeight;
    ASSERT_TRUE(overRow) << entries[1].second;
    Click(66.0f, entries[1].second);
    Frame();
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{name});
    // Its last entry deletes.
    Click(36.0f, y, 1);
    Frame();
    entries = PopupItems(36.0f, y);
    ASSERT_EQ(entries.size(), 5u);
    Click(66.0f, entries.back().second);
    EXPECT_FALSE(Listed(outro));
    EXPECT_EQ(WriteSections().find("\"" + name + "\""), std::string::npos);
    EXPECT_TRUE(am->selectedAssets.empty());
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(GetAssetLists()->DispersedAssets.Size(), 4u);
    bool back = false;
    for (const VAsset* a : GetAssetLists()->DispersedAssets.Items()) back = back || a->Name.Text() == name;
    EXPECT_TRUE(back);
}

TEST_F(AssetsWindowTest, RemoveButtonOnAnUnselectedRowDeletesOnlyThatRowAndTheDeleteKeyTheSelection)
{
    std::vector<float> rows = RowYs();
    ASSERT_EQ(rows.size(), 4u);
    am->selectedAssets = {assets[0]};
    VAsset* logo = assets[1];
    Click(kWidth - 20.0f, rows[RowOf(logo)]);
    Frame();  // the tree menu runs the request at the start of the next frame
    EXPECT_FALSE(Listed(logo));
    EXPECT_TRUE(Listed(assets[0]));
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(GetAssetLists()->DispersedAssets.Size(), 4u);

    // Two selected rows and Delete with the pointer over the window: both go as one step.
    am->selectedAssets = {assets[2], assets[3]};
    Mouse(kWidth - 40.0f, kHeight - 60.0f, false);
    Frame();
    Key(KeyCode_Delete);
    Frame();
    EXPECT_EQ(GetAssetLists()->DispersedAssets.Size(), 2u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(GetAssetLists()->DispersedAssets.Size(), 4u);
}

// Delete over the window acts on the selection as the menu does: a selection that holds a
// repository asset or collection offers no Delete, so the key removes nothing of it (not its
// other, dispersed part either) and opens no "Everything" / "Collection only" choice that could
// remove nothing.
TEST_F(AssetsWindowTest, TheDeleteKeyLeavesASelectionHoldingRepositoryObjects)
{
    VAsset* repository = assets[3];
    repository->Repo = true;
    VXAssetCollection* mirrored = NewAssetCollection("Footage");
    mirrored->RepositoryPath = "Footage";
    MoveIntoAssetCollection(assets[0], *mirrored);
    struct Case
    {
        const char* what;
        std::vector<VAsset*> assets;
        std::vector<VXAssetCollection*> collections;
    };
    const Case cases[] = {
        {"a dispersed and a repository asset", {assets[2], repository}, {}},
        {"a repository collection with content", {}, {mirrored}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        undo->ClearHistory();
        const size_t before = GetAssetLists()->DispersedAssets.Size();
        am->selectedAssets = c.assets;
        am->selectedCollections = c.collections;
        Mouse(kWidth - 40.0f, kHeight - 60.0f, false);
        Frame();
        Key(KeyCode_Delete);
        Frame();
        Frame();
        EXPECT_EQ(GetAssetLists()->DispersedAssets.Size(), before);
        EXPECT_TRUE(Listed(assets[2]));
        EXPECT_TRUE(undo->History().empty());
        EXPECT_FALSE(vxtest::PopupInput::PopupOpen("assets_child_context_menu"));
        ImGui::ClosePopupsOverWindow(nullptr, false);
        Frame();
    }
}

// An asset removed while its name is typed (a peer's delete, an undo) takes its field away: the
// field never ends, and the rename must end with it. Forgotten, it kept every row's buttons
// live under Shift and Ctrl, so a Shift-click meant to extend the selection pressed the
// remove button under it, and the delete took the selected row.
TEST_F(AssetsWindowTest, ANameBeingTypedWhoseAssetGoesLeavesShiftClicksToTheSelection)
{
    std::vector<float> rows = RowYs();
    ASSERT_EQ(rows.size(), 4u);
    VAsset* logo = assets[1];
    VAsset* outro = assets[3];
    Click(kNameX, rows[RowOf(logo)]);
    ASSERT_TRUE(GetAssetTreeMenu().renaming);
    ImGui::GetIO().AddInputCharactersUTF8("Spon");
    Frame();
    ASSERT_TRUE(am->RemoveAsset(logo));
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_EQ(GetAssetLists()->DispersedAssets.Size(), 3u);
    // The rows below the removed one move up by one.
    const float outroY = rows[RowOf(outro)];

    am->selectedAssets = {assets[0]};
    Modifiers(false, true);
    Click(kWidth - 20.0f, outroY);
    Modifiers(false, false);
    Frame();
    Frame();
    EXPECT_TRUE(Listed(assets[0]));
    EXPECT_TRUE(Listed(outro));
    EXPECT_EQ(GetAssetLists()->DispersedAssets.Size(), 3u);
}

TEST_F(AssetsWindowTest, ARightClickOnAStillsIconSwitchesItToItsSequenceAsOneUndoStep)
{
    auto* logo = dynamic_cast<VXGraphicsAsset*>(assets[1]);
    ASSERT_NE(logo, nullptr);
    ASSERT_TRUE(logo->IsStillImage());
    logo->canBeSequence = true;
    std::vector<float> rows = RowYs();
    ASSERT_EQ(rows.size(), 4u);
    const float y = rows[RowOf(logo)];
    // The type icon sits right of the expand arrow.
    Click(45.0f, y, 1);
    Frame();
    // The picture's popup, not the tree menu, holds the one entry.
    EXPECT_EQ(GetAssetTreeMenu().offered, 0u);
    const auto entries = PopupItems(45.0f, y);
    ASSERT_EQ(entries.size(), 1u);
    Click(75.0f, entries.front().second);
    EXPECT_TRUE(logo->IsImageSequence());
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(logo->IsStillImage());
}

// What the tree menu offers for a selection, computed when a row asks it to open.
TEST_F(AssetsWindowTest, TheTreeMenuOffersWhatTheSelectionAllows)
{
    VAsset* missing = assets[2];
    std::filesystem::remove(folder / "backdrop.png");
    missing->fileFound = 0;
    VAsset* repository = assets[3];
    VXAssetCollection* full = NewAssetCollection("Clips");
    VXAssetCollection* empty = NewAssetCollection("Spare");
    MoveIntoAssetCollection(assets[0], *full);
    // A repository folder gone from disk: it can only be removed as missing.
    VXAssetCollection* gone = NewAssetCollection("Old");
    gone->RepositoryPath = "Old";
    gone->Missing = true;
    struct Case
    {
        const char* what;
        std::vector<VAsset*> assets;
        std::vector<VXAssetCollection*> collections;
        uint32_t offered;
    };
    const uint32_t present = AssetMenu_ShowUsage | AssetMenu_ShowInExplorer | AssetMenu_GetData | AssetMenu_Organize | AssetMenu_Delete;
    const Case cases[] = {
        {"nothing", {}, {}, 0},
        {"one present asset", {assets[1]}, {}, present},
        {"one missing asset", {missing}, {}, AssetMenu_ShowUsage | AssetMenu_RemoveMissing | AssetMenu_Organize | AssetMenu_Delete},
        {"two assets, one missing", {assets[1], missing}, {}, AssetMenu_ShowInExplorer | AssetMenu_GetData | AssetMenu_Organize | AssetMenu_Delete},
        {"with a repository asset", {assets[1], repository}, {}, AssetMenu_ShowInExplorer | AssetMenu_GetData},
        {"a collection with content", {}, {full}, AssetMenu_SelectChildren | AssetMenu_Organize | AssetMenu_Delete | AssetMenu_DeleteContents},
        {"an empty collection", {}, {empty}, AssetMenu_Organize | AssetMenu_Delete},
        {"a missing repository collection", {}, {gone}, AssetMenu_RemoveMissing},
        {"two collections, one missing", {}, {gone, empty}, 0},
    };
    repository->Repo = true;
    for (const Case& c : cases)
    {
        am->selectedAssets = c.assets;
        am->selectedCollections = c.collections;
        GetAssetTreeMenu().RequestOpen();
        Frame();
        EXPECT_EQ(GetAssetTreeMenu().offered, c.offered) << c.what;
        ImGui::ClosePopupsOverWindow(nullptr, false);
        Frame();
    }
}

// Delete on a collection with content asks first which kind is meant; "Show usage" opens its
// modal also for an asset nothing uses.
TEST_F(AssetsWindowTest, DeleteOfAFullCollectionAsksAndShowUsageOpensItsModal)
{
    VXAssetCollection* full = NewAssetCollection("Clips");
    GetAssetLists()->DispersedAssetCollections.Items().push_back(full);
    MoveIntoAssetCollection(assets[0], *full);
    am->selectedCollections = {full};
    Mouse(kWidth - 40.0f, kHeight - 60.0f, false);
    Frame();
    Key(KeyCode_Delete);
    EXPECT_EQ(GetAssetTreeMenu().offered, AssetMenu_Delete | AssetMenu_DeleteContents);
    EXPECT_TRUE(Listed(assets[0]));
    EXPECT_EQ(OpenPopups(), std::vector<std::string>{"menu"});
    ImGui::ClosePopupsOverWindow(nullptr, false);
    Frame();

    am->ClearSelection();
    am->selectedAssets = {assets[1]};
    GetAssetTreeMenu().RequestRun(AssetMenu_ShowUsage);
    Frame();
    Frame();
    EXPECT_EQ(am->usageReport.title, "logo");
    EXPECT_TRUE(am->usageReport.layerSections.empty() && am->usageReport.globalSections.empty());
    EXPECT_EQ(OpenPopups(), std::vector<std::string>{"This asset is used in"});
    Key(UiKey_Escape);
    EXPECT_TRUE(OpenPopups().empty());
}

// The Delete submenu of a collection with content: "Everything" takes the collection, its
// nested collection and the assets in both; "Collection only" takes the selected collection
// alone, and what it held stays listed. Either is one undo step, after which the assets are in their collections.
TEST_F(AssetsWindowTest, TheDeleteSubmenuTakesEverythingOrTheCollectionsOnly)
{
    struct Case
    {
        const char* entry;
        bool assetsStay;
    } cases[] = {{"Everything", false}, {"Collection only", true}};
    auto named = [](const std::string& name) -> VAsset* {
        for (VAsset* a : GetAssetLists()->DispersedAssets.Items())
            if (name == a->Name.Text()) return a;
        return nullptr;
    };
    auto collection = [](const std::string& name) -> VXAssetCollection* {
        for (VXAssetCollection* k : GetAssetLists()->DispersedAssetCollections.Items())
            if (name == k->Name.Text()) return k;
        return nullptr;
    };
    const std::string first = assets[0]->Name.Text(), second = assets[1]->Name.Text();
    for (const Case& c : cases)
    {
        VXAssetCollection* full = NewAssetCollection("Clips");
        VXAssetCollection* inner = NewAssetCollection("Act");
        GetAssetLists()->DispersedAssetCollections.Items().push_back(full);
        GetAssetLists()->DispersedAssetCollections.Items().push_back(inner);
        MoveIntoAssetCollection(named(first), *full);
        MoveIntoAssetCollection(inner, *full);
        MoveIntoAssetCollection(named(second), *inner);
        undo->ClearHistory();
        am->ClearSelection();
        am->selectedCollections = {full};
        Mouse(kWidth - 40.0f, kHeight - 60.0f, false);
        Frame();
        Key(KeyCode_Delete);
        ASSERT_FALSE(GImGui->OpenPopupStack.empty()) << c.entry;
        ImGuiWindow* menu = GImGui->OpenPopupStack.back().Window;
        ASSERT_NE(menu, nullptr);
        // Over "Delete", its submenu opens beside it.
        const auto rows = ItemsDown(menu->Pos.x + 20.0f, menu->Pos.y, menu->Pos.y + menu->Size.y);
        ASSERT_EQ(rows.size(), 1u) << c.entry;
        Mouse(menu->Pos.x + 20.0f, rows[0].second, false);
        Frame();
        Frame();
        ImGuiWindow* sub = GImGui->OpenPopupStack.back().Window;
        ASSERT_NE(sub, menu) << c.entry;
        float at = -1.0f;
        for (float y = sub->Pos.y + 2.0f; y < sub->Pos.y + sub->Size.y && at < 0.0f; y += 2.0f)
        {
            Mouse(sub->Pos.x + 20.0f, y, false);
            Frame();
            Frame();
            if (GImGui->HoveredId == ImHashStr(c.entry, 0, sub->ID)) at = y;
        }
        ASSERT_GE(at, 0.0f) << c.entry;
        Click(sub->Pos.x + 20.0f, at);
        Frame();
        EXPECT_EQ(collection("Clips"), nullptr) << c.entry;
        // The nested collection is kept by "Collection only", at the top with its asset.
        EXPECT_EQ(collection("Act") != nullptr, c.assetsStay) << c.entry;
        if (c.assetsStay && collection("Act"))
        {
            EXPECT_EQ(collection("Act")->Parent.Value(), nullptr);
        }
        EXPECT_EQ(named(first) != nullptr, c.assetsStay) << c.entry;
        EXPECT_EQ(named(second) != nullptr, c.assetsStay) << c.entry;
        ASSERT_TRUE(undo->Undo()) << c.entry;
        ASSERT_NE(collection("Clips"), nullptr) << c.entry;
        ASSERT_NE(collection("Act"), nullptr) << c.entry;
        EXPECT_EQ(collection("Act")->Parent.Value(), collection("Clips")) << c.entry;
        ASSERT_NE(named(first), nullptr) << c.entry;
        ASSERT_NE(named(second), nullptr) << c.entry;
        EXPECT_EQ(named(first)->Parent.Value(), collection("Clips")) << c.entry;
        EXPECT_EQ(named(second)->Parent.Value(), collection("Act")) << c.entry;
        // Redone and undone once more, the step holds.
        ASSERT_TRUE(undo->Redo()) << c.entry;
        EXPECT_EQ(collection("Clips"), nullptr) << c.entry;
        EXPECT_EQ(named(first) != nullptr, c.assetsStay) << c.entry;
        EXPECT_EQ(named(second) != nullptr, c.assetsStay) << c.entry;
        ASSERT_TRUE(undo->Undo()) << c.entry;
        ASSERT_NE(named(second), nullptr) << c.entry;
        EXPECT_EQ(named(second)->Parent.Value(), collection("Act")) << c.entry;
        // Out of the way for the next case: the collections alone go.
        am->ClearSelection();
        am->selectedCollections = {collection("Clips"), collection("Act")};
        am->RemoveSelectedAssets();
        ASSERT_TRUE(GetAssetLists()->DispersedAssetCollections.Empty()) << c.entry;
    }
}

// The Manage entries act on the assets whose files are here: "Get data" logs its line and
// queues a metadata read for each of them, "Show in Explorer" opens the folder of each (one
// opener per asset), and a missing asset is left out of both; "Remove (missing)" takes the
// missing asset out as one undo step.
TEST_F(AssetsWindowTest, TheManageEntriesActOnTheAssetsWhoseFilesAreHere)
{
    VAsset* missing = assets[2];
    std::filesystem::remove(folder / "backdrop.png");
    missing->fileFound = 0;
    // A second asset in a folder of its own, so that each asset's folder is told apart.
    const std::filesystem::path stills = folder / "stills";
    std::filesystem::create_directories(stills);
    std::filesystem::copy_file(folder / "logo.png", stills / "poster.png");
    VAsset* poster = am->ImportFile(stills / "poster.png", nullptr);
    ASSERT_NE(poster, nullptr);
    VAsset* logo = assets[1];

    vxtest::LogCapture log;
    am->selectedAssets = {logo, missing, poster};
    GetAssetTreeMenu().RequestRun(AssetMenu_GetData);
    Frame();
    size_t lines = 0;
    for (size_t at = log.Text().find("Manually triggering 'Get data'"); at != std::string::npos;
         at = log.Text().find("Manually triggering 'Get data'", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << log.Text();
    EXPECT_TRUE(am->assetReloadQueue.Contains(logo));
    EXPECT_TRUE(am->assetReloadQueue.Contains(poster));
    EXPECT_FALSE(am->assetReloadQueue.Contains(missing));

    // An opener that writes down what it was given.
    const std::filesystem::path opened = folder / "opened.txt";
    const std::filesystem::path opener = folder / "opener.sh";
    {
        std::ofstream script(opener);
        script << "#!/bin/sh\necho \"$1\" >> '" << opened.string() << "'\n";
    }
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    {
        vxtest::ScopedDisplay display(":99");
        SetShellOpenProgram(opener.string());
        GetAssetTreeMenu().RequestRun(AssetMenu_ShowInExplorer);
        Frame();
        while (ReapShellOpenChildren() > 0) std::this_thread::yield();
        SetShellOpenProgram("xdg-open");
    }
    std::ifstream in(opened);
    std::vector<std::string> folders;
    for (std::string line; std::getline(in, line);) folders.push_back(line);
    // The openers run side by side: the order they write in is theirs.
    std::vector<std::string> expected = {std::filesystem::absolute(folder.Path()).string(),
                                         std::filesystem::absolute(stills).string()};
    std::sort(folders.begin(), folders.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folders, expected);

    am->ClearSelection();
    am->selectedAssets = {missing};
    GetAssetTreeMenu().RequestRun(AssetMenu_RemoveMissing);
    Frame();
    EXPECT_FALSE(Listed(missing));
    EXPECT_TRUE(Listed(logo));
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(GetAssetLists()->DispersedAssets.Size(), 5u);
}

// "Remove (missing)" takes what is selected when it is chosen. An asset that goes while its menu
// is open (a peer's deletion, a repository rescan) leaves nothing selected, and the menu then
// removes nothing: the other missing assets of the project stay.
TEST_F(AssetsWindowTest, RemoveMissingWithTheSelectionGoneRemovesNothingElse)
{
    VAsset* missing = assets[2];
    VAsset* alsoMissing = assets[1];
    std::filesystem::remove(folder / "backdrop.png");
    std::filesystem::remove(folder / "logo.png");
    missing->fileFound = 0;
    alsoMissing->fileFound = 0;
    std::vector<float> rows = RowYs();
    ASSERT_EQ(rows.size(), 4u);
    const float y = rows[static_cast<size_t>(RowOf(missing))];
    Click(36.0f, y, 1);
    Frame();
    ASSERT_EQ(am->selectedAssets, std::vector<VAsset*>{missing});
    ASSERT_NE(GetAssetTreeMenu().offered & AssetMenu_RemoveMissing, 0u);
    // "Add to collection", "Remove (missing)", "Show usage", "Delete".
    const auto entries = PopupItems(36.0f, y);
    ASSERT_EQ(entries.size(), 4u);
    am->RemoveCollectionsAndAssets({}, {missing});
    ASSERT_TRUE(am->selectedAssets.empty());
    Click(66.0f, entries[1].second);
    Frame();
    EXPECT_TRUE(Listed(alsoMissing));
    EXPECT_EQ(GetAssetLists()->DispersedAssets.Size(), 3u);
}

// "Select children" on a collection selects what it holds, nested collections and their assets
// too.
TEST_F(AssetsWindowTest, SelectChildrenTakesTheCollectionsContentsAtEveryDepth)
{
    VXAssetCollection* outer = NewAssetCollection("Show");
    VXAssetCollection* inner = NewAssetCollection("Act 1");
    GetAssetLists()->DispersedAssetCollections.Items().push_back(outer);
    MoveIntoAssetCollection(assets[0], *outer);
    MoveIntoAssetCollection(inner, *outer);
    MoveIntoAssetCollection(assets[1], *inner);
    am->selectedCollections = {outer};
    GetAssetTreeMenu().RequestOpen();
    Frame();
    EXPECT_NE(GetAssetTreeMenu().offered & AssetMenu_SelectChildren, 0u);
    ImGui::ClosePopupsOverWindow(nullptr, false);
    Frame();
    GetAssetTreeMenu().RequestRun(AssetMenu_SelectChildren);
    Frame();
    auto selected = [](const auto& list, const auto* item) { return std::find(list.begin(), list.end(), item) != list.end(); };
    EXPECT_TRUE(selected(am->selectedCollections, outer));
    EXPECT_TRUE(selected(am->selectedCollections, inner));
    EXPECT_TRUE(selected(am->selectedAssets, assets[0]));
    EXPECT_TRUE(selected(am->selectedAssets, assets[1]));
    EXPECT_FALSE(selected(am->selectedAssets, assets[2]));
}

// Collections whose lists hold each other (a ring a peer's records can leave while their parent
// links differ) get one row each a frame, with their assets, and the window goes on drawing.
TEST_F(AssetsWindowTest, CollectionsThatHoldEachOtherGetOneRowEach)
{
    VXAssetCollection* outer = NewAssetCollection("Show");
    VXAssetCollection* left = NewAssetCollection("Left");
    VXAssetCollection* right = NewAssetCollection("Right");
    GetAssetLists()->DispersedAssetCollections.Items().push_back(outer);
    MoveIntoAssetCollection(left, *outer);
    MoveIntoAssetCollection(right, *outer);
    MoveIntoAssetCollection(assets[0], *left);
    MoveIntoAssetCollection(assets[1], *right);
    left->Collections.Items().push_back(right);
    right->Collections.Items().push_back(left);
    Frame();
    // Three collection rows and the four asset rows.
    EXPECT_EQ(am->assetCursor.rowCounter, 7);
    Frame();
    EXPECT_EQ(am->assetCursor.rowCounter, 7);
    left->Collections.Items().pop_back();
    right->Collections.Items().pop_back();
}

// The usage modal shows the names as they are: a timeline or a variable named with "##" or "%"
// is no label markup and no format (group titles are drawn as plain text, outside the log).
TEST_F(AssetsWindowTest, TheUsageModalShowsNamesThatHoldLabelMarkupWhole)
{
    VAsset* clip = assets[1];
    AssetContentHooks& content = GetAssetContentHooks();
    content.timelines = [clip] {
        TimelineAssetUse act{"Act ##1", {}};
        act.layers.push_back(LayerAssetUse{"Wall %d ##left", {{{"Clip ##a", kAssetVariableType, clip}}}, {}});
        TimelineAssetUse second{"Second ###2", {}};
        second.layers.push_back(LayerAssetUse{"Floor", {{{"Loop", kAssetVariableType, clip}}}, {}});
        return std::vector<TimelineAssetUse>{act, second};
    };
    content.projectors = [clip] {
        return std::vector<StageObjectAssetUse>{{"Beamer ###7", {{{"Mapping %s", kAssetVariableType, clip}}}, {}}};
    };
    am->ClearSelection();
    am->selectedAssets = {clip};
    GetAssetTreeMenu().RequestRun(AssetMenu_ShowUsage);
    Frame();
    Frame();
    ASSERT_EQ(OpenPopups(), std::vector<std::string>{"This asset is used in"});
    const std::string text = ShownText();
    for (const char* name : {"Act ##1", "Second ###2", "Clip ##a", "Mapping %s"})
        EXPECT_NE(text.find(name), std::string::npos) << name << " in:\n" << text;
}

// The menu of the window's first button: the repository switches and the transfer part only on
// the Primary, "Get data" only while data is not fetched by itself; a switch is one undo step.
// The repository part says why it is empty, and what the operator must do first; the
// dispersed part below it carries its warning.
TEST_F(AssetsWindowTest, AnEmptyRepositorySaysWhyAndTheDispersedAssetsCarryTheirWarning)
{
    const std::filesystem::path before = CurrentProjectPath();
    struct Case
    {
        const char* what;
        std::filesystem::path project;
        bool remoteRepository;
        bool saveFirst;  // "You need to save the project ..." is shown
    };
    const Case cases[] = {
        {"unsaved, no remote repository", {}, false, true},
        {"unsaved, remote repository", {}, true, false},
        {"saved", folder.Path() / "show.vx", false, false},
    };
    for (const Case& c : cases)
    {
        SetCurrentProjectPath(c.project);
        settingBools["AssetsRemoteRepository"] = c.remoteRepository;
        const std::string text = ShownText();
        EXPECT_NE(text.find("No assets found in Asset repository."), std::string::npos) << c.what << "\n" << text;
        EXPECT_EQ(text.find("You need to save the project to use Asset repository.") != std::string::npos, c.saveFirst)
            << c.what << "\n" << text;
        EXPECT_NE(text.find("Using dispersed assets is not recommended. Use Asset repository instead."), std::string::npos)
            << c.what;
        EXPECT_EQ(text.find("No dispersed assets."), std::string::npos) << c.what;
    }
    SetCurrentProjectPath(before);
}

// F over the window puts the keyboard into the search field: what is typed next searches, and
// Ctrl+A there is the field's own.
TEST_F(AssetsWindowTest, FTakesTheKeyboardToTheSearchField)
{
    Mouse(kNameX, kHeight - 60.0f, false);
    Frame();
    Key('f');
    Frame();
    ImGui::GetIO().AddInputCharacter('l');
    ImGui::GetIO().AddInputCharacter('o');
    Frame();
    Frame();
    EXPECT_EQ(am->assetSearchText, "lo");
    // The search puts the cursor on the first row it shows.
    ASSERT_EQ(SelectedNames(), std::vector<std::string>{"logo"});
    // While the field is typed into, Ctrl+A is the field's own: no other asset is selected.
    Modifiers(true, false);
    Key(KeyCode_A);
    Modifiers(false, false);
    Frame();
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{"logo"});
    EXPECT_TRUE(am->selectedCollections.empty());
}

TEST_F(AssetsWindowTest, TheWindowMenuFollowsTheMachinesRoleAndItsSwitchesAreProjectSettings)
{
    GetAssetHooks().setProjectSettingBool = [this](const char* name, bool value) { settingBools[name] = value; };
    upkeeptest::TestMachine secondary("StageRight", MachineRole_Secondary, "Group1", "10.0.0.6");
    struct Case
    {
        const char* what;
        MachineEntry* local;
        bool getDataAutomatically;
        std::vector<const char*> shown, hidden;
    };
    const Case cases[] = {
        {"Primary", nullptr, true, {"Select unused", "Remove missing", "Enable FileWatcher", "Refresh repository", "Transfer:", "All assets everywhere"}, {"Get data\n"}},
        {"Secondary", &secondary, false, {"Select missing", "Get data automatically", "Get data\n"}, {"Enable FileWatcher", "Refresh repository", "Transfer:"}},
    };
    for (const Case& c : cases)
    {
        MachineEntryList().clear();
        if (c.local) MachineEntryList().push_back(c.local);
        settingBools["GetDataAutomatically"] = c.getDataAutomatically;
        Click(16.0f, 38.0f);  // the menu button, left of the search field
        Frame();
        const std::string text = ShownText();
        for (const char* label : c.shown) EXPECT_NE(text.find(label), std::string::npos) << c.what << ": " << label << "\n" << text;
        for (const char* label : c.hidden) EXPECT_EQ(text.find(label), std::string::npos) << c.what << ": " << label;
        ImGui::ClosePopupsOverWindow(nullptr, false);
        Frame();
    }
    MachineEntryList().clear();
}

// The window menu's data entries act on the repository: "Get data" (shown while the automatic
// reading is off) logs its line and queues a metadata read for each repository asset whose
// file is here, and switching "Get data automatically" on queues that read for every
// repository asset that has not been read yet. Dispersed assets are left to their own rows.
TEST_F(AssetsWindowTest, TheMenusDataEntriesQueueTheRepositoryAssets)
{
    GetAssetHooks().setProjectSettingBool = [this](const char* name, bool value) { settingBools[name] = value; };
    VAsset* present = assets[1];
    VAsset* missing = assets[2];
    VAsset* dispersed = assets[3];
    for (VAsset* asset : {present, missing})
    {
        auto& list = GetAssetLists()->DispersedAssets.Items();
        list.erase(std::find(list.begin(), list.end(), asset));
        GetAssetLists()->RepositoryAssets.Items().push_back(asset);
        asset->Repo = true;
    }
    std::filesystem::remove(folder / "backdrop.png");
    missing->fileFound = 0;
    // The entry of the window menu with this label: the menu is opened by its button and the
    // entry found under the pointer.
    auto chooseEntry = [this](const char* label) {
        Click(16.0f, 38.0f);
        ASSERT_FALSE(GImGui->OpenPopupStack.empty()) << label;
        ImGuiWindow* menu = GImGui->OpenPopupStack.back().Window;
        ASSERT_NE(menu, nullptr) << label;
        float at = -1.0f;
        for (float y = menu->Pos.y + 2.0f; y < menu->Pos.y + menu->Size.y && at < 0.0f; y += 2.0f)
        {
            Mouse(menu->Pos.x + 30.0f, y, false);
            Frame();
            Frame();
            if (GImGui->HoveredId == ImHashStr(label, 0, menu->ID)) at = y;
        }
        ASSERT_GE(at, 0.0f) << label;
        Click(menu->Pos.x + 30.0f, at);
        ImGui::ClosePopupsOverWindow(nullptr, false);
        Frame();
    };
    struct Case
    {
        const char* entry;
        std::vector<const VAsset*> queued;
        size_t loggedLines;
    };
    const Case cases[] = {
        {"Get data", {present}, 1},
        {"Get data automatically", {present, missing}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entry);
        settingBools["GetDataAutomatically"] = false;
        am->assetReloadQueue.Clear();
        for (VAsset* asset : assets) asset->state = AssetState_Created;
        vxtest::LogCapture log;
        ASSERT_NO_FATAL_FAILURE(chooseEntry(c.entry));
        for (const VAsset* asset : {present, missing, dispersed})
        {
            const bool expected = std::find(c.queued.begin(), c.queued.end(), asset) != c.queued.end();
            EXPECT_EQ(am->assetReloadQueue.Contains(asset), expected) << asset->Name.Text();
            if (expected)
            {
                EXPECT_EQ(asset->state, AssetState_MetadataQueued) << asset->Name.Text();
            }
        }
        size_t lines = 0;
        for (size_t at = log.Text().find("Manually triggering 'Get data'"); at != std::string::npos;
             at = log.Text().find("Manually triggering 'Get data'", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.loggedLines) << log.Text();
    }
    EXPECT_TRUE(settingBools["GetDataAutomatically"]);
}

// On an Editor in a cluster the window asks the local entry for every asset, and a row's
// "Request transfer" for that asset; nothing goes out while the cluster is off.
TEST_F(AssetsWindowTest, AnEditorRequestsTransfersThroughTheClusterLink)
{
    upkeeptest::TestMachine editor("Desk", MachineRole_Editor, "Group1", "10.0.0.9");
    MachineEntryList().push_back(&editor);
    cluster.enabled = true;
    const auto items = ItemsDown(kNameX, kHeight - 90.0f, kHeight);
    // The two button rows at the bottom: "Request transfer of all assets", "Show in Explorer".
    ASSERT_EQ(items.size(), 2u);
    cluster.sent.clear();
    Click(kNameX, items.front().second);
    std::vector<SentClusterMessage> requests;
    for (const SentClusterMessage& m : cluster.sent)
        if (m.command == VornetCommand_AstTransferRequest) requests.push_back(m);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].payload, "{\"AID\": 0}");
    EXPECT_EQ(requests[0].target, &editor);
    for (const SentClusterMessage& m : cluster.sent)
        if (m.command != VornetCommand_AstTransferRequest) ADD_FAILURE() << m.command << " " << m.payload;
    cluster.enabled = false;
    MachineEntryList().clear();
}

// On the Primary of a cluster the window's two buttons: "Check Asset presence" asks every
// machine for its data and starts the check only while another machine is connected (alone, it
// does and logs nothing); "Initiate transfer of all assets" starts the transfers and logs their
// count.
TEST_F(AssetsWindowTest, ThePrimarysButtonsCheckPresenceOnlyWithPeersAndTransferEverything)
{
    vxtest::LogCapture log;
    upkeeptest::TestMachine primary("Main", MachineRole_Primary, "Main", "10.0.0.5");
    upkeeptest::TestMachine secondary("StageRight", MachineRole_Secondary, "Main", "10.0.0.6");
    int checks = 0, transfers = 0;
    AssetsClusterHooks& hooks = GetAssetsClusterHooks();
    const AssetsClusterHooks saved = hooks;
    hooks.checkPresence = [&] { ++checks; };
    hooks.transferAllAssets = [&] {
        ++transfers;
        return 3;
    };
    cluster.enabled = true;
    struct Case
    {
        const char* what;
        std::vector<MachineEntry*> machines;
        int checks;
        int dataRequests;
        bool logged;
    };
    const Case cases[] = {
        {"alone", {&primary}, 0, 0, false},
        {"with a connected Secondary", {&primary, &secondary}, 1, 1, true},
    };
    for (const Case& c : cases)
    {
        MachineEntryList() = c.machines;
        checks = 0;
        cluster.dataRequests = 0;
        log.Reset();
        const auto items = ItemsDown(kNameX, kHeight - 90.0f, kHeight);
        // The two button rows at the bottom: the cluster buttons side by side, "Show in Explorer".
        ASSERT_EQ(items.size(), 2u) << c.what;
        Click(kNameX, items.front().second);
        EXPECT_EQ(checks, c.checks) << c.what;
        EXPECT_EQ(cluster.dataRequests, c.dataRequests) << c.what;
        EXPECT_EQ(log.Contains("Checking Asset presence across the cluster"), c.logged) << c.what << "\n" << log.Text();
        EXPECT_EQ(transfers, 0) << c.what;
    }
    log.Reset();
    checks = 0;
    const auto items = ItemsDown(kWidth * 0.75f, kHeight - 90.0f, kHeight);
    ASSERT_EQ(items.size(), 2u);
    Click(kWidth * 0.75f, items.front().second);
    EXPECT_EQ(transfers, 1);
    EXPECT_TRUE(log.Contains("Starting 3 transfers")) << log.Text();
    EXPECT_EQ(checks, 0);
    hooks = saved;
    cluster.enabled = false;
    MachineEntryList().clear();
}

// Ctrl+G, or the tree menu's first entry "Add to collection", puts the selected assets into a
// new collection named in the tree menu's popup, as one undo step.
TEST_F(AssetsWindowTest, CtrlGMakesACollectionOfTheSelectionAsOneUndoStep)
{
    ASSERT_NO_FATAL_FAILURE(CollectTheSelection(true));
}

TEST_F(AssetsWindowTest, TheTreeMenusAddToCollectionMakesACollectionOfTheSelectionAsOneUndoStep)
{
    ASSERT_NO_FATAL_FAILURE(CollectTheSelection(false));
}

void AssetsWindowTest::CollectTheSelection(bool byShortcut)
{
    am->selectedAssets = {assets[1], assets[2]};
    if (byShortcut)
    {
        Mouse(kWidth - 40.0f, kHeight - 60.0f, false);
        Frame();
        Modifiers(true, false);
        Key('g');
        Modifiers(false, false);
    }
    else
    {
        // A right click on a selected row keeps the selection.
        const float y = RowYs()[static_cast<size_t>(RowOf(assets[1]))];
        Click(36.0f, y, 1);
        Frame();
        ASSERT_EQ(am->selectedAssets.size(), 2u);
        const auto entries = PopupItems(36.0f, y);
        ASSERT_FALSE(entries.empty());
        Click(66.0f, entries.front().second);
    }
    EXPECT_EQ(GetAssetTreeMenu().name, "Collection 0");
    EXPECT_EQ(OpenPopups(), std::vector<std::string>{"menu"});
    Frame();  // the name field takes the keyboard
    Key(UiKey_Enter);
    Frame();
    ASSERT_EQ(GetAssetLists()->DispersedAssetCollections.Size(), 1u);
    VXAssetCollection* made = GetAssetLists()->DispersedAssetCollections.Items().front();
    EXPECT_STREQ(made->Name.Text(), "Collection 0");
    EXPECT_EQ(made->Children.Size(), 2u);
    EXPECT_EQ(assets[1]->Parent.Value(), made);
    EXPECT_TRUE(OpenPopups().empty());
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(GetAssetLists()->DispersedAssetCollections.Empty());
    EXPECT_EQ(assets[1]->Parent.Value(), nullptr);
    EXPECT_EQ(assets[2]->Parent.Value(), nullptr);
    // Redone, the collection is back with both assets in it.
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(GetAssetLists()->DispersedAssetCollections.Size(), 1u);
    made = GetAssetLists()->DispersedAssetCollections.Items().front();
    EXPECT_EQ(made->Children.Size(), 2u);
    EXPECT_EQ(assets[1]->Parent.Value(), made);
    EXPECT_EQ(assets[2]->Parent.Value(), made);
}

// With one collection and no asset selected, Ctrl+G makes the new collection inside it. The
// dispersed list holds every collection, nested ones too (the table draws those without a
// parent at the top, the others under their parent, and the project writes the list): the new
// one is in it once, under the selected collection, and saved; one undo takes it away again.
TEST_F(AssetsWindowTest, CtrlGOnOneCollectionNestsTheNewOneInsideIt)
{
    VXAssetCollection* show = NewAssetCollection("Show");
    GetAssetLists()->DispersedAssetCollections.Items().push_back(show);
    MoveIntoAssetCollection(assets[0], *show);
    undo->ClearHistory();
    am->selectedCollections = {show};
    Mouse(kWidth - 40.0f, kHeight - 60.0f, false);
    Frame();
    Modifiers(true, false);
    Key('g');
    Modifiers(false, false);
    Frame();
    Key(UiKey_Enter);
    Frame();
    ASSERT_EQ(show->Collections.Size(), 1u);
    VXAssetCollection* made = show->Collections.Items().front();
    EXPECT_EQ(made->Parent.Value(), show);
    const auto& all = GetAssetLists()->DispersedAssetCollections.Items();
    EXPECT_EQ(std::count(all.begin(), all.end(), made), 1);
    EXPECT_NE(WriteSections().find(std::string("\"") + made->Name.Text() + "\""), std::string::npos);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(show->Collections.Empty());
    EXPECT_EQ(GetAssetLists()->DispersedAssetCollections.Items(), std::vector<VXAssetCollection*>{show});
    // Redone, it is inside the selected collection again.
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(show->Collections.Size(), 1u);
    made = show->Collections.Items().front();
    EXPECT_EQ(made->Parent.Value(), show);
    EXPECT_EQ(std::count(all.begin(), all.end(), made), 1);
}

// An asset dragged into a collapsed collection is not drawn when the mouse is released; shown
// again, it must not start a drag of its own at the next press elsewhere.
TEST_F(AssetsWindowTest, AnAssetDroppedIntoAClosedCollectionStartsNoDragAtTheNextPress)
{
    am->selectedAssets = {assets[2]};
    Mouse(kWidth - 40.0f, kHeight - 60.0f, false);
    Frame();
    Modifiers(true, false);
    Key('g');
    Modifiers(false, false);
    Frame();
    Key(UiKey_Enter);
    Frame();
    ASSERT_EQ(GetAssetLists()->DispersedAssetCollections.Size(), 1u);
    VXAssetCollection* folder = GetAssetLists()->DispersedAssetCollections.Items().front();
    folder->Open = false;
    am->selectedAssets.clear();
    am->selectedCollections.clear();
    for (int i = 0; i < 40; ++i) Frame();
    std::vector<float> rows = RowYs();  // the collection, then intro_v1, logo and outro
    ASSERT_EQ(rows.size(), 4u);
    VAsset* logo = assets[1];

    // The logo carried by its name onto the collection's row.
    Mouse(kNameX, rows[2], false);
    Frame();
    Mouse(kNameX, rows[2], true);
    Frame();
    for (int i = 1; i <= 6; ++i)
    {
        Mouse(kNameX, rows[2] + (rows[0] - rows[2]) * i / 6.0f, true);
        Frame();
    }
    ASSERT_NE(DragDropState().payload, nullptr);
    Mouse(kNameX, rows[0], false);
    Frame();
    ClearDragPayload();  // as the main window does a frame after the release
    Frame();
    ASSERT_EQ(logo->Parent.Value(), folder);

    folder->Open = true;
    for (int i = 0; i < 40; ++i) Frame();
    rows = RowYs();  // the collection, backdrop and logo in it, intro_v1, outro
    ASSERT_EQ(rows.size(), 5u);
    Mouse(kNameX, rows.back(), false);
    Frame();
    Mouse(kNameX, rows.back(), true);
    Frame();
    Frame();
    EXPECT_EQ(DragDropState().payload, nullptr) << "a press without a move starts no drag";
    Mouse(kNameX, rows.back(), false);
    Frame();
    ClearDragPayload();
}

// One asset row with its Transfer cell, as the table draws it on a wide window.
class AssetTransferCellTest : public AssetsWindowTest
{
protected:
    void RowFrame(VAsset* asset)
    {
        ClearAssetTreeMenuActed();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kWidth, 120.0f));
        ImGui::Begin("ASSETS", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings);
        if (logText) ImGui::LogToClipboard();
        if (ImGui::BeginTable("rows", 2))
        {
            ImGui::TableSetupColumn("Name");
            ImGui::TableSetupColumn("Transfer");
            DrawOutlinerAssetRow(asset, AssetColumn_Transfer, false);
            ImGui::EndTable();
        }
        if (logText) ImGui::LogFinish();
        ImGui::End();
        ImGui::Render();
    }
    std::string RowText(VAsset* asset)
    {
        logText = true;
        RowFrame(asset);
        logText = false;
        const char* clip = ImGui::GetClipboardText();
        return clip ? clip : "";
    }
    // The type icon's tooltip: the pointer rests on each point of the row's first line in turn,
    // long enough for a tooltip, until one shows the file's presence. The draw data of the last
    // frame holds that tooltip; empty when none showed.
    std::string IconTooltipText(VAsset* asset)
    {
        int64_t now = 0;
        SetTooltipClock([&now] { return now; });
        std::string text;
        for (float y = 2.0f; y < 60.0f && text.empty(); y += 4.0f)
            for (float x = 2.0f; x < 120.0f && text.empty(); x += 3.0f)
            {
                Mouse(x, y, false);
                now = 0;
                RowFrame(asset);
                RowFrame(asset);
                now = 10'000'000'000;
                const std::string shown = RowText(asset);
                if (shown.find("presence") != std::string::npos) text = shown;
            }
        SetTooltipClock(nullptr);
        return text;
    }
    // A click on the Transfer cell's button: the first item under the pointer down that column.
    void ClickCell(VAsset* asset)
    {
        float y = 0.0f;
        for (float at = 0.0f; at < 120.0f && y == 0.0f; at += 2.0f)
        {
            Mouse(kWidth * 0.75f, at, false);
            RowFrame(asset);
            RowFrame(asset);
            if (GImGui->HoveredId != 0) y = at + 3.0f;
        }
        ASSERT_GT(y, 0.0f) << "no button in the Transfer cell";
        for (bool down : {false, true, false})
        {
            Mouse(kWidth * 0.75f, y, down);
            RowFrame(asset);
        }
    }
};

// On the Primary the Transfer cell follows the asset's transfer: "Initiate transfer" while it
// is idle, one progress bar for its copies under way, and "Done" for the outcome of the last
// one until that is seen, which makes the asset idle again.
TEST_F(AssetTransferCellTest, TheCellShowsProgressThenTheOutcomeUntilItIsSeen)
{
    upkeeptest::TestMachine primary("Main", MachineRole_Primary, "Main", "10.0.0.5");
    MachineEntryList() = {&primary};
    VAsset* asset = assets[1];
    asset->state = AssetState_Created;
    asset->fileFound = 1;
    AssetsClusterHooks& hooks = GetAssetsClusterHooks();
    const AssetsClusterHooks saved = hooks;
    int32_t state = 0;
    bool running = false;
    float percent = 0.0f;
    int started = 0;
    hooks.transferState = [&](const VAsset&) { return state; };
    hooks.transferProgress = [&](const VAsset&, float& mean) {
        mean = percent;
        return running;
    };
    hooks.settleTransfer = [&](VAsset&) { state = 2; };
    hooks.transferAsset = [&](VAsset&) {
        ++started;
        return 1;
    };
    hooks.transfersQueued = [] { return false; };
    struct Case
    {
        const char* what;
        int32_t state;
        bool running;
        float percent;
        const char* shown;
        const char* hidden;
    };
    const Case cases[] = {
        {"never transferred", 0, false, 0.0f, "Initiate transfer", "Done"},
        {"idle again", 2, false, 0.0f, "Initiate transfer", "Done"},
        {"copies under way", 2, true, 50.0f, "50%", "Initiate transfer"},
        {"one copy done, another under way", 3, true, 75.0f, "75%", "Done"},
        {"copied", 3, false, 0.0f, "Done", "Initiate transfer"},
        {"nothing to copy", 6, false, 0.0f, "Done", "Initiate transfer"},
        {"failed", 14, false, 0.0f, "Done", "Initiate transfer"},
    };
    for (const Case& c : cases)
    {
        state = c.state;
        running = c.running;
        percent = c.percent;
        RowFrame(asset);
        const std::string text = RowText(asset);
        EXPECT_NE(text.find(c.shown), std::string::npos) << c.what << "\n" << text;
        EXPECT_EQ(text.find(c.hidden), std::string::npos) << c.what << "\n" << text;
    }
    // "Done" is seen: the asset is idle and can be sent again.
    state = 14;
    running = false;
    RowFrame(asset);
    ClickCell(asset);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(started, 0) << "seeing the outcome starts nothing";
    EXPECT_NE(RowText(asset).find("Initiate transfer"), std::string::npos);
    ClickCell(asset);
    EXPECT_EQ(started, 1);
    hooks = saved;
    MachineEntryList().clear();
}

// What the Transfer cell offers by the machine's role and the asset's state: a machine that is
// not the Primary asks its Primary for the asset; on the Primary a file still being written
// into the repository is "Loading ..." and cannot be sent yet, a file not found here is
// "Missing", and only a file that is here and whole can be sent.
TEST_F(AssetTransferCellTest, TheCellFollowsTheRoleAndTheFilesState)
{
    upkeeptest::TestMachine primary("Main", MachineRole_Primary, "Main", "10.0.0.5");
    upkeeptest::TestMachine editor("Desk", MachineRole_Editor, "Main", "10.0.0.9");
    AssetsClusterHooks& hooks = GetAssetsClusterHooks();
    const AssetsClusterHooks saved = hooks;
    int started = 0;
    hooks.transferState = [](const VAsset&) { return 2; };
    hooks.transferProgress = [](const VAsset&, float&) { return false; };
    hooks.transfersQueued = [] { return false; };
    hooks.transferAsset = [&](VAsset&) {
        ++started;
        return 1;
    };
    struct Case
    {
        const char* what;
        MachineEntry* local;
        int state;
        int fileFound;
        const char* shown;
        const char* hidden;
        bool clickStarts;
    };
    const Case cases[] = {
        {"Primary, a whole file", &primary, AssetState_Loaded, 1, "Initiate transfer", "Loading ...", true},
        {"Primary, a file being written", &primary, AssetState_Repository, 1, "Loading ...", "Initiate transfer", false},
        {"Primary, no file here", &primary, AssetState_Loaded, 0, "Missing", "Initiate transfer", false},
        {"Editor", &editor, AssetState_Loaded, 0, "Request transfer", "Initiate transfer", false},
    };
    VAsset* asset = assets[1];
    cluster.enabled = true;
    for (const Case& c : cases)
    {
        MachineEntryList() = {c.local};
        asset->state = c.state;
        asset->fileFound = c.fileFound;
        started = 0;
        cluster.sent.clear();
        RowFrame(asset);
        const std::string text = RowText(asset);
        EXPECT_NE(text.find(c.shown), std::string::npos) << c.what << "\n" << text;
        EXPECT_EQ(text.find(c.hidden), std::string::npos) << c.what << "\n" << text;
        if (std::string(c.shown) == "Missing" || std::string(c.shown) == "Loading ...") continue;
        ClickCell(asset);
        EXPECT_EQ(started, c.clickStarts ? 1 : 0) << c.what;
        if (c.local != &editor) continue;
        // The request goes to the Primary over this machine's own link.
        ASSERT_EQ(cluster.sent.size(), 1u) << c.what;
        EXPECT_EQ(cluster.sent[0].command, VornetCommand_AstTransferRequest);
        EXPECT_EQ(cluster.sent[0].payload, "{\"AID\": " + std::to_string(asset->VXId()) + "}");
        EXPECT_EQ(cluster.sent[0].target, &editor);
    }
    cluster.enabled = false;
    hooks = saved;
    MachineEntryList().clear();
}

// The type icon's tooltip: the kind and the file's presence here, and on the Primary its
// presence across the cluster; a machine that is not the Primary has no cluster line.
TEST_F(AssetTransferCellTest, TheIconsTooltipNamesTheClusterPresenceOnlyOnThePrimary)
{
    upkeeptest::TestMachine primary("Main", MachineRole_Primary, "Main", "10.0.0.5");
    upkeeptest::TestMachine editor("Desk", MachineRole_Editor, "Main", "10.0.0.9");
    struct Case
    {
        const char* what;
        MachineEntry* local;
        int fileFound;
        int clusterPresence;
        std::vector<const char*> shown;
        std::vector<const char*> hidden;
    };
    const Case cases[] = {
        {"Primary, here and everywhere", &primary, 1, 3, {"Local presence: OK", "Cluster presence: OK"}, {"Missing", "Faulty"}},
        {"Primary, missing elsewhere", &primary, 1, 0, {"Local presence: OK", "Cluster presence: Faulty"}, {"Missing"}},
        {"Primary, missing here", &primary, 0, 3, {"Local presence: Missing", "Cluster presence: OK"}, {"Faulty"}},
        {"Editor, missing here", &editor, 0, 3, {"Local presence: Missing"}, {"Cluster presence"}},
        {"Editor, here", &editor, 1, 0, {"Local presence: OK"}, {"Cluster presence"}},
    };
    VAsset* asset = assets[1];
    cluster.enabled = true;
    for (const Case& c : cases)
    {
        MachineEntryList() = {c.local};
        asset->fileFound = c.fileFound;
        asset->ClusterPresence = c.clusterPresence;
        const std::string text = IconTooltipText(asset);
        ASSERT_FALSE(text.empty()) << c.what << ": no tooltip names the file's presence";
        // A picture is of the graphics kind, whose name is "Videos".
        EXPECT_NE(text.find("Videos"), std::string::npos) << c.what << "\n" << text;
        for (const char* line : c.shown) EXPECT_NE(text.find(line), std::string::npos) << c.what << ": " << line << "\n" << text;
        for (const char* line : c.hidden) EXPECT_EQ(text.find(line), std::string::npos) << c.what << ": " << line << "\n" << text;
    }
    cluster.enabled = false;
    MachineEntryList().clear();
}

// The name field of an asset this machine should play but cannot find is framed in the error
// colour; one that plays elsewhere, or is here, is not. The frame is told by the vertices the
// row draws in that colour beyond the type icon's, which is tinted the same for a missing file.
TEST_F(AssetTransferCellTest, ANameIsFramedWhenTheFileThisMachineShouldPlayIsMissing)
{
    upkeeptest::TestMachine primary("Main", MachineRole_Primary, "Main", "10.0.0.5");
    MachineEntryList() = {&primary};
    VAsset* asset = assets[1];
    asset->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    const ImU32 fault = PaletteColorU32(14);
    const auto faultVertices = [&] {
        RowFrame(asset);
        int count = 0;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; i < data->CmdListsCount; ++i)
            for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
                if (v.col == fault) ++count;
        return count;
    };
    struct Case
    {
        const char* what;
        const char* playsOn;
        int fileFound;
    };
    const Case cases[] = {{"missing here, plays here", "Main", 0},
                          {"missing here, plays elsewhere", "Other", 0},
                          {"here, plays here", "Main", 1}};
    std::vector<int> counts;
    for (const Case& c : cases)
    {
        asset->WorkOn.SetSilently({c.playsOn});
        asset->fileFound = c.fileFound;
        asset->ClusterPresence = 3;
        Mouse(kWidth - 10.0f, 110.0f, false);
        counts.push_back(faultVertices());
    }
    EXPECT_GT(counts[0], counts[1]) << cases[0].what << " is framed, " << cases[1].what << " is not";
    EXPECT_EQ(counts[2], 0) << cases[2].what;
    MachineEntryList().clear();
}

// A collection row with one asset in it, in the repository's read-only table or the dispersed
// assets' editable one: only the editable rows take a drop, offer their remove button and let
// a name be typed.
class AssetCollectionRowTest : public AssetsWindowTest
{
protected:
    void RowsFrame(VXAssetCollection* collection, bool readOnly)
    {
        ClearAssetTreeMenuActed();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kWidth, 160.0f));
        ImGui::Begin("ASSETS", nullptr,
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoTitleBar);
        if (ImGui::BeginTable("rows", 3))
        {
            ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("Info", ImGuiTableColumnFlags_WidthFixed, 120.0f);
            ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 30.0f);
            DrawOutlinerAssetCollectionRow(collection, AssetColumn_Info | AssetColumn_Remove, readOnly);
            ImGui::EndTable();
        }
        ImGui::End();
        ImGui::Render();
    }
    // The pointer at (x, y) with the button pressed and let go there, a frame each.
    void ClickRow(VXAssetCollection* collection, bool readOnly, float x, float y)
    {
        for (bool down : {false, false, true, false})
        {
            Mouse(x, y, down);
            RowsFrame(collection, readOnly);
        }
    }
    // The y of the first row: the first item (its expand arrow) under the pointer down the
    // window's left edge.
    float FirstRowY(VXAssetCollection* collection, bool readOnly)
    {
        for (float y = 0.0f; y < 160.0f; y += 2.0f)
        {
            Mouse(14.0f, y, false);
            RowsFrame(collection, readOnly);
            RowsFrame(collection, readOnly);
            if (GImGui->HoveredId != 0) return y + 3.0f;
        }
        return -1.0f;
    }
};

TEST_F(AssetCollectionRowTest, OnlyEditableRowsTakeDropsOfferRemoveAndTakeTypedNames)
{
    float removeX = 0.0f;
    for (const bool readOnly : {false, true})
    {
        const char* what = readOnly ? "read-only" : "editable";
        VXAssetCollection* folder = NewAssetCollection("Folder");
        MoveIntoAssetCollection(assets[3], *folder);
        folder->Open = true;
        GetAssetTreeMenu() = ComplexAssetWindowContextMenu{};
        am->ClearSelection();
        const float row = FirstRowY(folder, readOnly);
        ASSERT_GT(row, 0.0f) << what;

        // The logo dropped on the row: an editable collection takes it in as one undo step.
        undo->ClearHistory();
        SetDragPayload(assets[1]);
        ClickRow(folder, readOnly, kWidth - 200.0f, row);
        ClearDragPayload();
        RowsFrame(folder, readOnly);
        EXPECT_EQ(assets[1]->Parent.Value() == folder, !readOnly) << what;
        if (!readOnly)
        {
            ASSERT_TRUE(undo->Undo()) << what;
            EXPECT_NE(assets[1]->Parent.Value(), folder) << what;
        }
        EXPECT_FALSE(undo->Undo()) << what << ": the drop is one undo step, or none";

        // The remove button at the row's end asks the tree menu to delete the collection and
        // what it holds; a read-only row has none.
        // Found on the editable row (drawn first): the readOnly row is clicked at the same place.
        for (float x = kWidth - 60.0f; x < kWidth && !readOnly && removeX == 0.0f; x += 2.0f)
        {
            Mouse(x, row, false);
            RowsFrame(folder, readOnly);
            RowsFrame(folder, readOnly);
            if (GImGui->HoveredId != 0) removeX = x + 3.0f;
        }
        ASSERT_GT(removeX, 0.0f) << "no remove button on the editable row";
        GetAssetTreeMenu() = ComplexAssetWindowContextMenu{};
        ClickRow(folder, readOnly, removeX, row);
        const ComplexAssetWindowContextMenu& menu = GetAssetTreeMenu();
        EXPECT_EQ(menu.runRequest, !readOnly) << what;
        EXPECT_EQ(menu.offered & (AssetMenu_Delete | AssetMenu_DeleteContents),
                  readOnly ? 0u : AssetMenu_Delete | AssetMenu_DeleteContents)
            << what;

        // Letters typed after a click on the name reach it only on an editable row.
        GetAssetTreeMenu() = ComplexAssetWindowContextMenu{};
        ClickRow(folder, readOnly, kNameX, row);
        ImGui::GetIO().AddInputCharactersUTF8("X");
        RowsFrame(folder, readOnly);
        Mouse(kWidth - 200.0f, 150.0f, true);
        RowsFrame(folder, readOnly);
        Mouse(kWidth - 200.0f, 150.0f, false);
        RowsFrame(folder, readOnly);
        EXPECT_EQ(std::string(folder->Name.Text()) != "Folder", !readOnly) << what << ": " << folder->Name.Text();
        GetAssetTreeMenu() = ComplexAssetWindowContextMenu{};
    }
}

TEST(AssetsWindowColumns, WideningAddsRemoveInfoVersionThenTheClusterColumns)
{
    CreateHeadlessUiContext();
    ImGui::NewFrame();
    const float a = 128.0f, icons = 4.0f * ImGui::GetTextLineHeight();
    struct Case
    {
        float width;
        bool cluster;
        int32_t role;
        uint32_t columns;
    };
    const uint32_t base = AssetColumn_Remove | AssetColumn_Info | AssetColumn_Version;
    const Case cases[] = {
        {a + icons - 1.0f, false, MachineRole_Primary, 0},
        {a + icons + 1.0f, false, MachineRole_Primary, AssetColumn_Remove},
        {2 * a + icons + 1.0f, false, MachineRole_Primary, AssetColumn_Remove | AssetColumn_Info},
        {3 * a + icons + 1.0f, false, MachineRole_Primary, base},
        {9 * a + icons, false, MachineRole_Primary, base},
        {4 * a + icons + 1.0f, true, MachineRole_Primary, base | AssetColumn_RunOn},
        {7 * a + icons + 1.0f, true, MachineRole_Primary, base | AssetColumn_RunOn | AssetColumn_Transfer},
        {7 * a + icons + 1.0f, true, MachineRole_Editor, base | AssetColumn_RunOn | AssetColumn_Transfer},
        {7 * a + icons + 1.0f, true, MachineRole_Secondary, base | AssetColumn_RunOn},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseAssetColumns(c.width, c.cluster, c.role), c.columns) << c.width << " " << c.cluster << " " << c.role;
    ImGui::EndFrame();
    ImGui::DestroyContext();
}
}  // namespace

// A script is a graphics asset like a picture, of the video kind for the players and filters,
// yet its row shows what its file is: the type icon's tooltip is titled "Script", not "Videos".
TEST_F(AssetTransferCellTest, AScriptsRowIsTitledAsAScript)
{
    {
        std::ofstream out(folder / "show.lua");
        out << "return 1\n";
    }
    VAsset* script = am->ImportFile(folder / "show.lua", nullptr);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetType(), AssetKind_Video);
    EXPECT_EQ(ShownAssetKind(*script), AssetKind_Script);
    EXPECT_EQ(ShownAssetKind(*assets[0]), AssetKind_Video);
    const std::string text = IconTooltipText(script);
    ASSERT_FALSE(text.empty()) << "no tooltip of the type icon";
    EXPECT_NE(text.find("Script"), std::string::npos) << text;
    EXPECT_EQ(text.find("Videos"), std::string::npos) << text;
}

// The presence lines of the type icon's tooltip are drawn in the colour of the asset's state
// (OK, faulty, or here elsewhere), also for an asset whose info text is empty (a Notch block's,
// an Unreal project's): the lines are not taken for the tooltip's own text then.
TEST_F(AssetTransferCellTest, ThePresenceLinesTakeTheStatesColourWithOrWithoutAnInfoText)
{
    upkeeptest::TestMachine primary("Main", MachineRole_Primary, "Main", "10.0.0.5");
    upkeeptest::TestMachine editor("Desk", MachineRole_Editor, "Main", "10.0.0.9");
    struct Case
    {
        const char* what;
        MachineEntry* local;
        int fileFound;
        int clusterPresence;
        int palette;
    };
    const Case cases[] = {
        {"Primary, here and everywhere", &primary, 1, 3, 3},
        {"Primary, missing elsewhere", &primary, 1, 0, 14},
        {"Editor, here", &editor, 1, 0, 3},
        {"Editor, missing here, present elsewhere", &editor, 0, 3, 30},
        {"Editor, missing everywhere", &editor, 0, 0, 14},
    };
    VAsset* asset = assets[1];
    cluster.enabled = true;
    for (const char* info : {"1920 x 1080", ""})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + ", info text \"" + info + "\"");
            MachineEntryList() = {c.local};
            asset->infoText = info;
            asset->fileFound = c.fileFound;
            asset->ClusterPresence = c.clusterPresence;
            ASSERT_FALSE(IconTooltipText(asset).empty()) << "no tooltip names the file's presence";
            // A tooltip is drawn from its second frame on, once its size is known.
            RowFrame(asset);
            // The text vertices of the tooltip's window in the state's colour.
            const ImU32 colour = PaletteColorU32(c.palette);
            int count = 0;
            for (const ImGuiWindow* window : GImGui->Windows)
                if (window->Active && (window->Flags & ImGuiWindowFlags_Tooltip))
                    for (const ImDrawVert& v : window->DrawList->VtxBuffer)
                        if (v.col == colour) ++count;
            EXPECT_GT(count, 0);
        }
    cluster.enabled = false;
    asset->infoText.clear();
    MachineEntryList().clear();
}
