// The DMX patching of layers in the "DMX in" window, in real Dear ImGui frames drawn by the tool
// windows pass: "Autopatch layers" lays the layers of every timeline out from a start address
// as one undo step, and the universe grid selects a channel for its history, maps a channel to
// a layer of the focused timeline and carries a dragged address to the drop targets.
#include "dmx/DmxInWindowTestKit.h"
#include "dmx/DmxSwatchKit.h"

#include "core/object/UndoController.h"
#include "ui/TooltipText.h"

using namespace vxdmx;
using dmxintest::DmxInWindowTest;

namespace
{
DmxAddress PatchedAddressOf(const VLayer* layer) { return {layer->dmxUniverse, layer->dmxChannel}; }

// The built-in "Universe" and "Channel" variables of a layer hold what its fields hold.
bool DmxVariablesShow(VLayer* layer, DmxAddress expected)
{
    const auto& dmxGroup = layer->variables->GroupList()[1]->Variables();
    auto value = [](VVariable* v) {
        auto* p = dynamic_cast<VXCallbackProperty<int32_t>*>(v->FindProperty(kVariableValuePropertyId));
        return p ? *p->ValuePtr() : -99;
    };
    return value(dmxGroup[0]) == expected.universe && value(dmxGroup[1]) == expected.channel;
}
}  // namespace

// Which layers are collected and where the patch puts them: three layers of 4, 3 and 5
// channels from universe 1 channel 510 run on into universe 2; a layer without DMX variables is
// left out and its timeline does not count; a single channel at 512 ends in the next universe.
TEST_F(DmxInWindowTest, AutopatchCollectsTheDmxLayersInTimelineOrder)
{
    VXTimelineGroup* first = AddGroup(2);
    VXTimelineGroup* second = AddGroup(1);
    VXTimeline* show = first->Timelines.Items()[0];
    VLayer* wash = AddDmxLayer(show, "Wash", 4);
    VLayer* spot = AddDmxLayer(show, "Spot", 3);
    AddDmxLayer(first->Timelines.Items()[1], "Backdrop", 0);
    VLayer* strobe = AddDmxLayer(second->Timelines.Items()[0], "Strobe", 5);

    DmxAutopatchState state;
    state.startUniverse = 1;
    state.startChannel = 510;
    CollectAutopatch(state, *manager);
    ASSERT_EQ(state.patchList.size(), 3u);
    EXPECT_EQ(state.patchList[0].layerId, wash->VXId());
    EXPECT_EQ(state.patchList[1].layerId, spot->VXId());
    EXPECT_EQ(state.patchList[2].layerId, strobe->VXId());
    EXPECT_EQ(state.timelines, 2) << "the timeline without DMX layers does not count";
    EXPECT_EQ(state.totalChannels, 12);
    EXPECT_EQ(AutopatchEndAddress(state), (DmxAddress{2, 10}));

    struct Case
    {
        DmxAddress start;
        int offset;
        DmxAddress expected;
    } cases[] = {{{1, 510}, 0, {1, 510}}, {{1, 510}, 4, {2, 2}}, {{1, 510}, 7, {2, 5}}, {{1, 512}, 1, {2, 1}},
                 {{0, 1}, 512, {1, 1}}};
    for (const Case& c : cases) EXPECT_EQ(DmxAddressAfter(c.start, c.offset), c.expected) << c.offset;
}

// Through the window: "Autopatch layers", then OK in its popup, patches the three layers to
// 1/510, 2/2 and 2/5 through their DMX variables, logs it, and one undo takes all three back.
TEST_F(DmxInWindowTest, AutopatchFromTheWindowIsOneUndoStep)
{
    VXTimelineGroup* group = AddGroup(1);
    VXTimeline* show = group->Timelines.Items()[0];
    VLayer* layers[3] = {AddDmxLayer(show, "Wash", 4), AddDmxLayer(show, "Spot", 3), AddDmxLayer(show, "Strobe", 5)};
    const DmxAddress expected[3] = {{1, 510}, {2, 2}, {2, 5}};
    GetDmxInWindowState().autopatch.startUniverse = 1;
    GetDmxInWindowState().autopatch.startChannel = 510;
    const std::size_t historyBefore = undo->History().size();

    ImVec2 button;
    ASSERT_TRUE(Locate(Window(), WindowItem("Autopatch layers"), {Window()->Pos.x + Window()->Size.x * 0.5f}, button));
    Click(button);
    ASSERT_NE(TopPopup(), nullptr);
    EXPECT_EQ(GetDmxInWindowState().autopatch.patchList.size(), 3u);
    ASSERT_TRUE(ClickDialogOk());
    EXPECT_EQ(TopPopup(), nullptr);
    EXPECT_TRUE(GetDmxInWindowState().autopatch.patchList.empty());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(PatchedAddressOf(layers[i]), expected[i]) << i;
        EXPECT_TRUE(DmxVariablesShow(layers[i], expected[i])) << i;
    }
    EXPECT_TRUE(log.Contains("3 layers patched"));
    ASSERT_EQ(undo->History().size(), historyBefore + 1) << "one step for the whole patch";

    ASSERT_TRUE(Undo());
    for (VLayer* layer : layers)
    {
        EXPECT_EQ(PatchedAddressOf(layer), (DmxAddress{-1, -1})) << layer->LayerName();
        EXPECT_TRUE(DmxVariablesShow(layer, {-1, -1})) << layer->LayerName();
    }
    ASSERT_TRUE(Redo());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PatchedAddressOf(layers[i]), expected[i]) << i;
}

// A left click selects a channel and shows its history; a second click on it, or Escape over
// the window, clears the selection. The grid shows the viewed universe's levels.
TEST_F(DmxInWindowTest, ClicksAndEscapeSelectAndClearTheChannel)
{
    const uint8_t levels[8] = {0, 0, 0, 0, 200};
    dmx->Universes().WriteIn(1, levels, 8);
    Frames(2);
    const float without = Window()->ContentSize.y;
    Click(Cell(4));
    EXPECT_EQ(dmx->Engine().inView.selectedChannel, 4);
    Frames(3);
    EXPECT_GE(Window()->ContentSize.y, without + 127.0f) << "the history plot below the grid";
    EXPECT_EQ(dmx->Engine().inView.history[std::size_t((dmx->Engine().inView.writeIndex + 127) % 128)], 200.0f)
        << "the history samples the selected channel";
    Click(Cell(4));
    EXPECT_EQ(dmx->Engine().inView.selectedChannel, -1);
    Frames(2);
    EXPECT_EQ(Window()->ContentSize.y, without);

    Click(Cell(9));
    ASSERT_EQ(dmx->Engine().inView.selectedChannel, 9);
    Press(UiKey_Escape);
    EXPECT_EQ(dmx->Engine().inView.selectedChannel, -1);
}

// A right click maps the channel to a layer of the focused timeline, undoably; without a
// focused timeline the popup closes in the frame it opened.
TEST_F(DmxInWindowTest, ARightClickMapsTheChannelToALayerOfTheFocusedTimeline)
{
    VXTimelineGroup* group = AddGroup(1);
    VXTimeline* show = group->Timelines.Items()[0];
    AddDmxLayer(show, "Wash", 1);
    VLayer* spot = AddDmxLayer(show, "Spot", 1);
    dmx->Engine().inView.universe = 3;

    manager->FocusTimeline(nullptr);
    Click(Cell(6), ImGuiMouseButton_Right);
    EXPECT_EQ(TopPopup(), nullptr);

    manager->FocusTimeline(show);
    Click(Cell(6), ImGuiMouseButton_Right);
    ImGuiWindow* popup = TopPopup();
    ASSERT_NE(popup, nullptr);
    ImVec2 item;
    ASSERT_TRUE(Locate(popup, NameRowId(popup, 1), {popup->Pos.x + popup->Size.x * 0.5f}, item));
    Click(item);
    EXPECT_EQ(PatchedAddressOf(spot), (DmxAddress{3, 7}));
    EXPECT_TRUE(DmxVariablesShow(spot, {3, 7}));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(PatchedAddressOf(spot), (DmxAddress{-1, -1}));
}

// What the autopatch popup tells before the patch is confirmed: how many timelines and layers
// it takes and the first channel after the patched range, which it leaves out when nothing
// would be patched; and a focused timeline without layers offers nothing to map a channel to.
TEST_F(DmxInWindowTest, ThePopupsSayWhatAPatchWouldTake)
{
    VXTimeline* show = AddGroup(1)->Timelines.Items()[0];
    VXTimeline* empty = AddGroup(1)->Timelines.Items()[0];
    VLayer* one = AddDmxLayer(show, "One", 1);
    GetDmxInWindowState().autopatch.startUniverse = 1;
    GetDmxInWindowState().autopatch.startChannel = 512;
    auto openAutopatch = [&] {
        ImVec2 button;
        EXPECT_TRUE(Locate(Window(), WindowItem("Autopatch layers"), {Window()->Pos.x + Window()->Size.x * 0.5f}, button));
        Click(button);
        Frame();
        ImGuiWindow* popup = TopPopup();
        return popup ? LettersDrawnInWindow(popup) : std::string();
    };
    // The drawn letters carry no spaces.
    std::string shown = openAutopatch();
    EXPECT_NE(shown.find("Timelines:1"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Layerstopatch:1"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Endaddress:Universe2,Channel1"), std::string::npos) << shown;
    ASSERT_TRUE(ClickDialogOk());
    EXPECT_EQ(PatchedAddressOf(one), (DmxAddress{1, 512}));

    for (VVariableSubList* group : one->variables->GroupList())
        for (VVariable* v : group->Variables()) v->IncludeInDMX.SetSilently(false);
    shown = openAutopatch();
    EXPECT_NE(shown.find("Layerstopatch:0"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Endaddress"), std::string::npos) << shown;
    ASSERT_TRUE(ClickDialogOk());

    manager->FocusTimeline(empty);
    Click(Cell(6), ImGuiMouseButton_Right);
    Frame();
    ImGuiWindow* popup = TopPopup();
    ASSERT_NE(popup, nullptr);
    shown = LettersDrawnInWindow(popup);
    EXPECT_NE(shown.find("Nolayerstomapto"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Mapto:"), std::string::npos) << shown;
}

// Layers named alike up to a "##" are offered by their whole names, and each entry maps its own layer.
TEST_F(DmxInWindowTest, LayerNamesHoldingLabelMarkupAreOfferedWholeAndApart)
{
    VXTimelineGroup* group = AddGroup(1);
    VXTimeline* show = group->Timelines.Items()[0];
    VLayer* left = AddDmxLayer(show, "Stage##left", 1);
    VLayer* right = AddDmxLayer(show, "Stage##right", 1);
    dmx->Engine().inView.universe = 3;
    manager->FocusTimeline(show);
    Click(Cell(6), ImGuiMouseButton_Right);
    ImGuiWindow* popup = TopPopup();
    ASSERT_NE(popup, nullptr);
    const std::string shown = LettersDrawnInWindow(popup);
    EXPECT_NE(shown.find("Stage##left"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Stage##right"), std::string::npos) << shown;
    ImVec2 item;
    ASSERT_TRUE(Locate(popup, NameRowId(popup, 1), {popup->Pos.x + popup->Size.x * 0.5f}, item));
    Click(item);
    EXPECT_EQ(PatchedAddressOf(right), (DmxAddress{3, 7}));
    EXPECT_EQ(PatchedAddressOf(left), (DmxAddress{-1, -1}));
}

// Only a drag out of a cell carries its address: resting the pointer on a cell leaves the drag
// record empty (a later click on a layer would otherwise drop the address on it), a drag fills
// it with the viewed universe and the 1-based channel, and the frame after the release clears
// it.
TEST_F(DmxInWindowTest, ADragOutOfACellCarriesItsAddress)
{
    dmx->Engine().inView.universe = 2;
    MouseTo(Cell(11));
    Frames(3);
    EXPECT_FALSE(IsDmxAddressDragged());

    ImGuiIO& io = ImGui::GetIO();
    io.MouseDown[0] = true;
    Frame();
    MouseTo(ImVec2(Cell(11).x + 80.0f, Cell(11).y + 120.0f));
    Frame();
    Frame();
    EXPECT_EQ(DragDropState().dmxUniverse, 2);
    EXPECT_EQ(DragDropState().dmxChannel, 12);
    io.MouseDown[0] = false;
    Frame();
    EXPECT_EQ(dmx->Engine().inView.selectedChannel, -1) << "a drag is no click";
    Frame();
    EXPECT_FALSE(IsDmxAddressDragged());
}

// Each cell is a channel swatch: its number above a line across the middle and its level
// below, on a grey of the level; a level up to 127 is written white and its number in a grey
// that brightens with it, a higher level black with a darker number; the cell under the pointer
// keeps its grey and gains a border.
TEST_F(DmxInWindowTest, EachCellShowsItsChannelAndLevelAsASwatch)
{
    struct Case
    {
        int channel, level;
    };
    const Case cases[] = {{199, 0}, {200, 127}, {201, 128}, {202, 255}};
    uint8_t levels[512] = {};
    for (const Case& c : cases) levels[c.channel] = uint8_t(c.level);
    dmx->Universes().WriteIn(7, levels, 512);
    dmx->Engine().inView.universe = 7;
    MouseTo(ImVec2(5.0f, 5.0f));
    Frames(3);
    const DmxInGridLayout& grid = GetDmxInWindowState().lastGrid;
    auto rect = [&](int c) { return ImRect(grid.CellMin(c), grid.CellMin(c) + grid.cell); };
    for (const Case& c : cases) dmxtest::ExpectUnhoveredSwatch(Window(), rect(c.channel), c.level);
    MouseTo(Cell(201));
    Frames(2);
    const dmxtest::CellColours hovered = dmxtest::ColoursInCell(Window(), rect(201));
    EXPECT_TRUE(hovered.other.count(PaletteColorU32(2))) << "the border of the hovered cell";
    EXPECT_TRUE(hovered.other.count(dmxtest::Grey(0.1f + 0.9f * 128.0f / 255.0f))) << "the hovered cell keeps its grey";
}

// Narrower than one cell the grid is one column of 512 rows; wide, as many columns as fit.
TEST(DmxInGrid, ColumnsFollowTheAvailableWidth)
{
    UiScale = 1.0f;
    const DmxInGridLayout narrow = LayoutDmxInGrid(10.0f, ImVec2(0, 0));
    EXPECT_EQ(narrow.columns, 1);
    EXPECT_EQ(narrow.rows, 512);
    const DmxInGridLayout wide = LayoutDmxInGrid(36.0f * 32.0f + 1.0f, ImVec2(0, 0));
    EXPECT_EQ(wide.columns, 32);
    EXPECT_EQ(wide.rows, 16);
    EXPECT_EQ(wide.ChannelAt(wide.CellMin(33) + ImVec2(1, 1)), 33);
    EXPECT_EQ(wide.ChannelAt(ImVec2(-1, 5)), -1);
}

// Without layers in DMX the popup has nothing to patch: OK closes it, changes nothing and logs
// nothing.
TEST_F(DmxInWindowTest, AutopatchWithNothingToPatchChangesNothing)
{
    VXTimeline* show = AddGroup(1)->Timelines.Items()[0];
    VLayer* dark = AddDmxLayer(show, "Dark", 0);
    const std::size_t historyBefore = undo->History().size();
    ImVec2 button;
    ASSERT_TRUE(Locate(Window(), WindowItem("Autopatch layers"), {Window()->Pos.x + Window()->Size.x * 0.5f}, button));
    Click(button);
    ASSERT_NE(TopPopup(), nullptr);
    EXPECT_TRUE(GetDmxInWindowState().autopatch.patchList.empty());
    EXPECT_EQ(GetDmxInWindowState().autopatch.timelines, 0);
    ASSERT_TRUE(ClickDialogOk());
    EXPECT_EQ(TopPopup(), nullptr);
    EXPECT_EQ(PatchedAddressOf(dark), (DmxAddress{-1, -1}));
    EXPECT_EQ(undo->History().size(), historyBefore);
    EXPECT_FALSE(log.Contains("layers patched"));
}

// The layers' DMX variables are marked over the grid on the channels they are read from, each
// with its own name under the pointer, and nothing is marked past the last of them.
TEST_F(DmxInWindowTest, TheGridMarksEachLayerVariableOnTheChannelsItIsReadFrom)
{
    VXTimeline* show = AddGroup(1)->Timelines.Items()[0];
    VLayer* wash = AddDmxLayer(show, "Wash", 3);
    wash->SetDmxAddress(1, 10);
    std::vector<VVariable*> inDmx;
    for (VVariableSubList* group : wash->variables->GroupList())
        for (VVariable* v : group->Variables())
            if (v->IncludeInDMX.Value()) inDmx.push_back(v);
    ASSERT_EQ(inDmx.size(), 3u);
    dmx->Engine().inView.universe = 1;
    Frames(2);
    for (size_t k = 0; k < inDmx.size(); ++k)
    {
        // Each of these variables takes one channel, from channel 10 on.
        ASSERT_EQ(inDmx[k]->VarOffset, int32_t(512 + 9 + k)) << inDmx[k]->NameText();
        MouseTo(Cell(int(9 + k)));
        Frames(2);
        const std::string tip = LastTooltipText();
        EXPECT_NE(tip.find("Channel: " + std::to_string(10 + k)), std::string::npos) << tip;
        EXPECT_NE(tip.find("Layer: Wash"), std::string::npos) << tip;
        EXPECT_NE(tip.find(std::string("Variable: ") + inDmx[k]->NameText()), std::string::npos) << tip;
    }
    MouseTo(Cell(12));
    Frames(2);
    EXPECT_EQ(LastTooltipText().find("Layer: Wash"), std::string::npos) << LastTooltipText();
}

// Near the last universe the layers that no longer fit are left alone: from universe 65535
// channel 503, layers of 4 channels fit at 503 and 507, the third would run past channel 512 of
// the last universe. The popup offers two layers and the range they take, OK patches those two,
// logs two, and the third keeps its address.
TEST_F(DmxInWindowTest, AutopatchLeavesOutLayersPastTheLastUniverse)
{
    VXTimeline* show = AddGroup(1)->Timelines.Items()[0];
    VLayer* layers[3] = {AddDmxLayer(show, "Wash", 4), AddDmxLayer(show, "Spot", 4), AddDmxLayer(show, "Strobe", 4)};
    GetDmxInWindowState().autopatch.startUniverse = 65535;
    GetDmxInWindowState().autopatch.startChannel = 503;

    ImVec2 button;
    ASSERT_TRUE(Locate(Window(), WindowItem("Autopatch layers"), {Window()->Pos.x + Window()->Size.x * 0.5f}, button));
    Click(button);
    Frame();
    ImGuiWindow* popup = TopPopup();
    ASSERT_NE(popup, nullptr);
    const std::string shown = LettersDrawnInWindow(popup);
    EXPECT_NE(shown.find("Layerstopatch:2"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Endaddress:Universe65535,Channel511"), std::string::npos) << shown;
    ASSERT_TRUE(ClickDialogOk());

    EXPECT_EQ(PatchedAddressOf(layers[0]), (DmxAddress{65535, 503}));
    EXPECT_EQ(PatchedAddressOf(layers[1]), (DmxAddress{65535, 507}));
    EXPECT_EQ(PatchedAddressOf(layers[2]), (DmxAddress{-1, -1})) << "no address past the DMX-in buffer";
    EXPECT_TRUE(DmxVariablesShow(layers[2], {-1, -1}));
    EXPECT_TRUE(log.Contains("2 layers patched"));
    EXPECT_FALSE(log.Contains("3 layers patched"));
}
