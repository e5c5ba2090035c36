// The "DMX in" window as the user sees it: a desk on the loopback feeds universe 1, a channel
// is selected, and the window drawn by the tool windows pass is rendered in the offscreen GL
// context and written as PNG under the build folder (tests/screenshots/dmx-in-window.png). The
// advertisement of the root Art-Net node is checked on the wire.
#include "dmx/DmxInWindowTestKit.h"

#include "dmx/DmxControlWindow.h"
#include "timeline/editor/TimelineToolWindows.h"

#include "platform_app/AppWindow.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform_app/WindowImagePng.h"
#include "support/ImGuiOffscreen.h"

#include <backends/imgui_impl_opengl3.h>
#include <epoxy/gl.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace vxdmx;
using dmxintest::DmxInWindowTest;

namespace
{
std::filesystem::path DmxInScreenshotFolder()
{
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::filesystem::path folder =
        (n > 0 ? std::filesystem::path(std::string(self, std::size_t(n))).parent_path() : std::filesystem::current_path()) /
        "screenshots";
    std::filesystem::create_directories(folder);
    return folder;
}

std::vector<uint8_t> DeskRamp(int universe, int phase)
{
    ArtNetPacket p = ArtNetTemplate();
    uint8_t levels[512];
    for (int c = 0; c < 512; ++c) levels[c] = uint8_t((c * 7 + phase) & 0xFF);
    PatchArtDmx(p, 0, 0, universe, levels);
    return std::vector<uint8_t>(p.begin(), p.end());
}
}  // namespace

// The root Art-Net node as its ArtPollReplies describe it to a console: a receiver whose ports
// output DMX from the network on the universes it reads. Each reply holds at most four ports
// sharing Net and Sub-Net (the top 11 bits of the Port-Address), further ones follow under the
// next BindIndex, a node without ports still answers once, and the short name is cut to 17
// characters.
TEST(DmxInputNodes, TheArtNetNodeAdvertisesItsPortsAsOutputsPageByPage)
{
    struct Page
    {
        int net, subNet;
        std::vector<int> swOut;
    };
    struct Case
    {
        std::vector<int32_t> ports;
        std::vector<Page> pages;
    } cases[] = {
        {{}, {{0, 0, {}}}},
        {{1, 2}, {{0, 0, {1, 2}}}},
        {{0, 1, 2, 3, 4, 5}, {{0, 0, {0, 1, 2, 3}}, {0, 0, {4, 5}}}},
        // 300 is Net 1, Sub-Net 2, universe 12; 17 Sub-Net 1: each its own page.
        {{3, 17, 300}, {{0, 0, {3}}, {0, 1, {1}}, {1, 2, {12}}}},
        // The top of the 15-bit Port-Address is advertised; beyond it nothing can address a port.
        {{32767, 40000}, {{127, 15, {15}}}},
    };
    for (const Case& c : cases)
    {
        const std::vector<ArtNetPacket> replies = BuildArtPollReplies("10.0.0.9", "a-long-machine-name.ArtNet.In", c.ports, true);
        ASSERT_EQ(replies.size(), c.pages.size()) << ::testing::PrintToString(c.ports);
        for (std::size_t page = 0; page < replies.size(); ++page)
        {
            const ArtNetPacket& p = replies[page];
            const Page& want = c.pages[page];
            const std::string what = ::testing::PrintToString(c.ports) + " page " + std::to_string(page);
            EXPECT_EQ(p[8] | p[9] << 8, 0x2100) << what;
            EXPECT_EQ((std::vector<int>{p[207], p[208], p[209], p[210]}), (std::vector<int>{10, 0, 0, 9})) << what << " BindIp";
            EXPECT_EQ(p[211], page + 1) << what << " BindIndex";
            EXPECT_EQ(p[212] & 0x08, 0x08) << what << " 15-bit Port-Address";
            EXPECT_EQ(p[18], want.net) << what;
            EXPECT_EQ(p[19], want.subNet) << what;
            EXPECT_EQ(p[172] << 8 | p[173], int(want.swOut.size())) << what;
            for (std::size_t i = 0; i < 4; ++i)
            {
                const bool port = i < want.swOut.size();
                EXPECT_EQ(p[174 + i], port ? 0x80 : 0) << what << " PortTypes " << i;
                EXPECT_EQ(p[178 + i], 0) << what << " GoodInput " << i;
                EXPECT_EQ(p[182 + i], port ? 0x80 : 0) << what << " GoodOutput " << i;
                EXPECT_EQ(p[186 + i], 0) << what << " SwIn " << i;
                EXPECT_EQ(p[190 + i], port ? want.swOut[i] : 0) << what << " SwOut " << i;
            }
            EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(&p[26])), 17u);
            EXPECT_STREQ(reinterpret_cast<const char*>(&p[44]), "Vorexa DMX In Node");
            EXPECT_STREQ(reinterpret_cast<const char*>(&p[108]), "This DMX Node can be found in DMX Out window");
        }
    }
    // GoodOutput says whether DMX is being output: not while nothing arrives.
    EXPECT_EQ(BuildArtPollReplies("10.0.0.9", "n", {1}, false)[0][182], 0);
    // What this program reads back from its own pages is the list it advertised.
    std::vector<PollReplyNode> pages;
    for (const ArtNetPacket& p : BuildArtPollReplies("10.0.0.9", "n", {7, 1, 2, 3, 4, 300}, false))
        ReadArtPollReply(p.data(), kArtPollReplySize, pages.emplace_back());
    const std::vector<PollReplyNode> node = MergeNodeReplies(pages);
    ASSERT_EQ(node.size(), 1u);
    EXPECT_EQ(node[0].universes, (std::vector<int32_t>{1, 2, 3, 4, 7, 300}));
}

TEST_F(DmxInWindowTest, ScreenshotOfTheWindowWithADeskFeedingIt)
{
    vxapp::EglHeadlessContext gl;
    ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
    // Tall enough for the whole window, the history plot below the grid included.
    const int w = 1100, h = 1200;
    ImGui::GetIO().DisplaySize = ImVec2(float(w), float(h));
    windowSize = ImVec2(1000.0f, float(h));
    dmx->Engine().sacnInPorts = {1, 2};
    dmx->Engine().ReadDMX = true;
    Frames(2);
    ASSERT_TRUE(dmx->Engine().IsReceivingArtNet());
    dmxtest::UdpPeer desk;
    int phase = 0;
    ASSERT_TRUE(dmxtest::WaitFor([&] {
        desk.Send(DeskRamp(1, phase += 3), artNetPort);
        Frame();
        return dmx->Engine().ArtNetReceiving();
    }));
    Click(Cell(4));
    ASSERT_EQ(dmx->Engine().inView.selectedChannel, 4);
    // A moving level for the history plot.
    for (int i = 0; i < 140; ++i)
    {
        const uint32_t counter = dmx->Universes().Counter(1);
        desk.Send(DeskRamp(1, phase += 3), artNetPort);
        ASSERT_TRUE(dmxtest::WaitFor([&] { return dmx->Universes().Counter(1) != counter; }));
        Frame();
    }
    MouseTo(ImVec2(1050.0f, 600.0f));  // outside the window: no hover marks

    vxtest::ImGuiOffscreen target(w, h);
    ASSERT_TRUE(target.Ready());
    target.NewFrame();
    Frame();
    const vxapp::WindowImage image = target.Draw();

    const std::filesystem::path png = DmxInScreenshotFolder() / "dmx-in-window.png";
    ASSERT_TRUE(vxapp::WriteWindowImagePng(png, image));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);

    // The selected cell is drawn in the highlight colour; a cell shows the grey of its level.
    auto pixel = [&](ImVec2 p) {
        const uint8_t* px = &image.rgba[(static_cast<std::size_t>(p.y) * w + static_cast<std::size_t>(p.x)) * 4];
        return ImVec4(px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, 1.0f);
    };
    const vxdmx::DmxInGridLayout& grid = GetDmxInWindowState().lastGrid;
    const ImVec2 selected = grid.CellMin(4) + ImVec2(grid.cell.x - 3.0f, grid.cell.y - 3.0f);
    const ImVec4 highlight = ImGui::GetStyle().Colors[ImGuiCol_SliderGrabActive];
    EXPECT_NEAR(pixel(selected).z, highlight.z, 0.02f);
    const ImVec2 zeroCell = grid.CellMin(0) + ImVec2(grid.cell.x - 3.0f, grid.cell.y - 3.0f);
    const float level = dmx->Universes().In(1, 0) / 255.0f;
    EXPECT_NEAR(pixel(zeroCell).x, (1.0f - level) * 0.1f + level, 0.02f);
}

// Ticking a root node's "Enabled" is one undo step; the next frame starts its receiver, and undo
// and redo switch the flag back and forth, the receiver following in the frame after.
TEST_F(DmxInWindowTest, TickingANodesEnabledIsOneUndoStep)
{
    dmxStreamController& engine = dmx->Engine();
    struct Case
    {
        const char* row;
        const char* label;
        std::atomic<bool>* flag;
        bool (dmxStreamController::*receiving)() const;
    } cases[] = {
        {"default.artnetin.device", "Enabled###artnet.dmx", &engine.ReadDMX, &dmxStreamController::IsReceivingArtNet},
        {"default.sacnin.device", "Enabled###sacn.dmx", &engine.ReadSAcn, &dmxStreamController::IsReceivingSacn}};
    for (const Case& c : cases)
    {
        ImVec2 box;
        ASSERT_TRUE(Locate(Window(), TableItem(c.row, c.label), {TableColumnX(5)}, box)) << c.label;
        undo->ClearHistory();
        Click(box);
        EXPECT_TRUE(c.flag->load()) << c.label;
        EXPECT_EQ(undo->History().size(), 1u) << c.label;
        Frame();
        EXPECT_TRUE((engine.*c.receiving)()) << c.label;

        ASSERT_TRUE(undo->Undo()) << c.label;
        EXPECT_FALSE(c.flag->load()) << c.label;
        Frame();
        EXPECT_FALSE((engine.*c.receiving)()) << c.label;
        ASSERT_TRUE(undo->Redo()) << c.label;
        EXPECT_TRUE(c.flag->load()) << c.label;
        Frame();
        EXPECT_TRUE((engine.*c.receiving)()) << c.label;
        ASSERT_TRUE(undo->Undo()) << c.label;
        Frame();
        EXPECT_FALSE((engine.*c.receiving)()) << c.label;
    }
}

// The sACN node's set-up popup: a port count typed from 1 to 3 is one undo step; undo gives [1]
// back, redo [1, 2, 3] again. The receiver joins the groups of the list it finds when it starts:
// after a last undo, only universe 1's.
TEST_F(DmxInWindowTest, TheSacnPortCountIsOneUndoStepAndTheReceiverJoinsWhatIsLeft)
{
    dmxStreamController& engine = dmx->Engine();
    ASSERT_EQ(engine.sacnInPorts, (std::vector<int32_t>{1}));
    ImVec2 setup;
    ASSERT_TRUE(Locate(Window(), TableItem("default.sacnin.device", "Setup###sacn.conf"), {TableColumnX(4)}, setup));
    Click(setup);
    ImGuiWindow* popup = TopPopup();
    ASSERT_NE(popup, nullptr);
    ImVec2 field;
    ASSERT_TRUE(Locate(popup, ImHashStr("Number of physical ports###sacn.list", 0, popup->ID),
                       {popup->Pos.x + 14.0f, popup->Pos.x + 30.0f}, field));
    const std::size_t entries = undo->History().size();
    // A double-click turns the stepper into a text field; what is typed counts on Enter.
    ImGuiIO& io = ImGui::GetIO();
    for (int i = 0; i < 2; ++i)
    {
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
    }
    io.AddInputCharactersUTF8("3");
    Frame();
    Press(UiKey_Enter);
    Frames(2);
    EXPECT_EQ(engine.sacnInPorts, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(undo->History().size(), entries + 1);
    Press(UiKey_Escape);
    ASSERT_EQ(TopPopup(), nullptr);

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(engine.sacnInPorts, (std::vector<int32_t>{1}));
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(engine.sacnInPorts, (std::vector<int32_t>{1, 2, 3}));

    engine.ReadSAcn = true;
    Frame();
    ASSERT_TRUE(engine.IsReceivingSacn());
    EXPECT_EQ(engine.JoinedSacnGroups(), (std::vector<std::string>{SacnGroup(1), SacnGroup(2), SacnGroup(3)}));
    engine.ReadSAcn = false;
    Frame();
    ASSERT_FALSE(engine.IsReceivingSacn());
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(engine.sacnInPorts, (std::vector<int32_t>{1}));
    engine.ReadSAcn = true;
    Frame();
    ASSERT_TRUE(engine.IsReceivingSacn());
    EXPECT_EQ(engine.JoinedSacnGroups(), (std::vector<std::string>{SacnGroup(1)}));
}

// The sACN set-up names only universes a source may send on (1 to 63999): a port count typed
// past them stops where the last port, numbered by its position, is universe 63999, and a
// universe typed past them becomes 63999; "Coverage" counts what the receiver takes.
TEST_F(DmxInWindowTest, TheSacnSetupNamesOnlyUniversesASourceMaySendOn)
{
    dmxStreamController& engine = dmx->Engine();
    ASSERT_EQ(engine.sacnInPorts, (std::vector<int32_t>{1}));
    ImVec2 setup;
    ASSERT_TRUE(Locate(Window(), TableItem("default.sacnin.device", "Setup###sacn.conf"), {TableColumnX(4)}, setup));
    Click(setup);
    Frames(2);  // the popup settles at its size and place
    ImGuiWindow* popup = TopPopup();
    ASSERT_NE(popup, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    // A double-click turns a stepper into a text field; what is typed counts on Enter.
    const auto typeInto = [&](const char* label, const char* text) {
        ImVec2 field;
        if (!Locate(popup, ImHashStr(label, 0, popup->ID), {popup->Pos.x + 14.0f, popup->Pos.x + 30.0f}, field))
            return false;
        for (int i = 0; i < 2; ++i)
        {
            io.MouseDown[0] = true;
            Frame();
            io.MouseDown[0] = false;
            Frame();
        }
        io.AddInputCharactersUTF8(text);
        Frame();
        Press(UiKey_Enter);
        Frames(2);
        return true;
    };
    ASSERT_TRUE(typeInto("Universe on port 0##sacn", "65000"));
    EXPECT_EQ(engine.sacnInPorts, (std::vector<int32_t>{kSacnLastUniverse}));
    ASSERT_TRUE(typeInto("Number of physical ports###sacn.list", "65536"));
    ASSERT_EQ(engine.sacnInPorts.size(), std::size_t(kSacnLastUniverse));
    EXPECT_EQ(engine.sacnInPorts.back(), kSacnLastUniverse);
    for (int32_t u : engine.sacnInPorts)
        ASSERT_TRUE(u >= kSacnFirstUniverse && u <= kSacnLastUniverse) << u;
    Press(UiKey_Escape);
    ASSERT_EQ(TopPopup(), nullptr);

    // A list stored with reserved universes: the coverage leaves out those no source sends.
    engine.sacnInPorts = {1, 2, 64000, 65535};
    const std::string text = BodyText();
    EXPECT_NE(text.find("2 universes"), std::string::npos) << text;
    EXPECT_EQ(text.find("4 universes"), std::string::npos) << text;
}

namespace
{
std::vector<uint8_t> ArtTimeCodeAt(uint8_t h, uint8_t m, uint8_t s, uint8_t f)
{
    ArtNetPacket p = ArtNetTemplate();
    const uint8_t hmsf[4] = {h, m, s, f};
    PatchArtTimeCode(p, hmsf, kArtTimeCodeSmpte);
    return std::vector<uint8_t>(p.begin(), p.begin() + kArtTimeCodeSize);
}

// A new Art-Net timecode input, "Desk" at 10.0.0.5, listed under the lock the receive thread
// takes.
DMXTimecodeContainer* ListDeskInput(DmxTimecodeInputs& inputs)
{
    DMXTimecodeContainer* input = CreateDMXTimecodeContainer(AllocateObjectId(nullptr));
    input->Address = "10.0.0.5";
    input->Name.SetText("Desk");
    std::lock_guard<std::mutex> lock(inputs.Lock());
    inputs.Timecodes.Items().push_back(input);
    return input;
}
}  // namespace

// The timecode tables of the "DMX in" window as the operator uses them, with ArtTimeCode from a
// desk on the loopback: an unknown sender is listed with its time and type; its "Create
// reference" makes an input named after it (one undo step) that then shows the time it is sent;
// a name typed into the input's field is one undo step; "Remove" takes the input away (one undo
// step), and undo brings it back receiving.
TEST_F(DmxInWindowTest, TheTimecodeTablesListSendersAndEditTheirInputs)
{
    // The start-up registers the inputs' undo handlers with the show control.
    registrar->Register(Subsystem_Dmx, vxdmx::RegisterDmxShowControl, vxdmx::UnregisterDmxShowControl);
    dmx->Engine().ReadDMX = true;
    Frame();
    ASSERT_TRUE(dmx->Engine().IsReceivingArtNet());
    dmxtest::UdpPeer desk;
    const auto send = [&](uint8_t f) {
        desk.Send(ArtTimeCodeAt(1, 2, 3, f), artNetPort);
        // Received on the engine's thread; a frame later the tables show it.
        for (int i = 0; i < 200; ++i)
        {
            Frame();
            std::lock_guard<std::mutex> lock(dmx->TimecodeInputs().Lock());
            const auto& inputs = dmx->TimecodeInputs();
            for (const DmxRecentTimecodeSender& r : inputs.recent)
                if (r.frames == f) return true;
            for (DMXTimecodeContainer* input : inputs.Timecodes)
                if (input && input->received.received && input->received.time.frames == f) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    desk.Send(ArtTimeCodeAt(1, 2, 3, 0), artNetPort);  // the first packet only lists the sender
    ASSERT_TRUE(send(4));
    std::string text = BodyText();
    for (const char* shown : {"127.0.0.1", "[01:02:03:04]", "SMPTE (30FPS)"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;

    // "Create reference": the last column of the senders' table, row 0.
    const ImGuiID wild = ImHashStr("wild_timecodes", 0, Window()->ID);
    const int row = 0;
    const ImGuiID create = ImHashStr("#image", 0, ImHashStr("##create", 0, ImHashData(&row, sizeof row, wild)));
    const ImGuiTable* wildTable = ImGui::TableFindByID(wild);
    ASSERT_NE(wildTable, nullptr);
    ImVec2 at;
    ASSERT_TRUE(Locate(Window(), create, {wildTable->Columns[3].MinX + 6.0f}, at));
    const std::size_t entries = undo->History().size();
    Click(at);
    ASSERT_EQ(dmx->TimecodeInputs().Timecodes.Size(), 1u);
    DMXTimecodeContainer* input = dmx->TimecodeInputs().Timecodes.Items()[0];
    EXPECT_EQ(input->Address, "127.0.0.1");
    EXPECT_STREQ(input->Name.Text(), "127.0.0.1 (Art-Net TC)");
    EXPECT_EQ(undo->History().size(), entries + 1);
    EXPECT_TRUE(dmx->TimecodeInputs().recent.empty());
    ASSERT_TRUE(send(9));
    text = BodyText();
    EXPECT_NE(text.find("Timecode + Offset: [01:02:03:09]"), std::string::npos) << text;
    EXPECT_NE(text.find("Type: SMPTE (30FPS)"), std::string::npos) << text;

    // The name field: typed at its end, committed when the field is left.
    const ImGuiID solid = ImHashStr("solid_timecodes", 0, Window()->ID);
    const void* key = input;
    const ImGuiID rowScope = ImHashData(&key, sizeof key, solid);
    const ImGuiTable* solidTable = ImGui::TableFindByID(solid);
    ASSERT_NE(solidTable, nullptr);
    ASSERT_TRUE(Locate(Window(), ImHashStr("##name", 0, rowScope), {solidTable->Columns[0].MinX + 6.0f}, at));
    Click(at);
    for (int i = 0; i < 32; ++i) Press(UiKey_Right);
    ImGui::GetIO().AddInputCharactersUTF8(" Desk");
    Frame();
    Press(UiKey_Enter);
    Click(ImVec2(Window()->Pos.x + Window()->Size.x - 8.0f, Window()->Pos.y + Window()->Size.y - 8.0f));
    EXPECT_STREQ(input->Name.Text(), "127.0.0.1 (Art-Net TC) Desk");
    EXPECT_EQ(undo->History().size(), entries + 2);
    ASSERT_TRUE(undo->Undo());
    EXPECT_STREQ(input->Name.Text(), "127.0.0.1 (Art-Net TC)");

    // "Remove": the input goes in one undo step, and undo brings it back receiving.
    const ImGuiID remove = ImHashStr("deleteIcon", 0, ImHashStr("##rem", 0, rowScope));
    ASSERT_TRUE(Locate(Window(), remove, {solidTable->Columns[4].MinX + 6.0f}, at));
    const uint32_t id = input->VXId();
    Click(at);
    EXPECT_TRUE(dmx->TimecodeInputs().Timecodes.Empty());
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(dmx->TimecodeInputs().Timecodes.Size(), 1u);
    EXPECT_EQ(dmx->TimecodeInputs().Timecodes.Items()[0]->VXId(), id);
    ASSERT_TRUE(send(12));
}

// The timecode monitor's offset field, dragged in real frames while the Art-Net receive thread
// holds the timecode-sender lock (as it does while it adds the offset to a packet): the monitor
// waits for the lock, changes nothing meanwhile, and its drag, made under that lock, changes
// the offset once the thread has let go.
TEST_F(DmxInWindowTest, TheTimecodeMonitorChangesAnOffsetUnderTheTimecodeSenderLock)
{
    registrar->Register(Subsystem_Dmx, vxdmx::RegisterDmxShowControl, vxdmx::UnregisterDmxShowControl);
    DMXTimecodeContainer* input = ListDeskInput(dmx->TimecodeInputs());
    const ImGuiID table = ShowTimecodeMonitor();
    const ImGuiTable* monitor = ImGui::TableFindByID(table);
    ASSERT_NE(monitor, nullptr);
    const void* key = static_cast<ArtNetTimecodeSource*>(input);
    const int hours = 0;
    const ImGuiID field =
        ImHashStr("", 0, ImHashData(&hours, sizeof hours, ImHashStr("##inp.off", 0, ImHashData(&key, sizeof key, table))));
    ImVec2 at;
    ASSERT_TRUE(Locate(Window(), field, {monitor->Columns[2].MinX + 6.0f}, at));
    ImGui::GetIO().MouseDown[0] = true;
    Frame();
    ASSERT_EQ(GImGui->ActiveId, field) << "the hours field is taken";

    std::atomic<bool> held{false};
    timecodeHMSF whileHeld{}, afterWaiting{};
    std::thread receiver([&] {
        std::lock_guard<std::mutex> lock(dmx->TimecodeInputs().Lock());
        whileHeld = input->Offset.current;
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        afterWaiting = input->Offset.current;
    });
    ASSERT_TRUE(dmxtest::WaitFor([&] { return held.load(); }));
    MouseTo(ImVec2(at.x + 60.0f, at.y));
    Frame();
    receiver.join();
    ImGui::GetIO().MouseDown[0] = false;
    Frame();
    EXPECT_EQ(afterWaiting, whileHeld) << "the monitor changed the offset while the receive thread's lock was held";
    EXPECT_GT(input->Offset.current.hours, 0) << "the drag did change it";
    SetRegistryWindowDrawer(vxdmx::kDmxInWindow, [] { vxdmx::DrawDmxInWindowBody(); });
}

// The timecode monitor's offset of an Art-Net input carries its sign: the box beside the four
// numbers is bound to it, so a negative offset can be set there and taken back, each click one
// record of the offset.
TEST_F(DmxInWindowTest, TheTimecodeMonitorSetsTheSignOfAnInputsOffset)
{
    registrar->Register(Subsystem_Dmx, vxdmx::RegisterDmxShowControl, vxdmx::UnregisterDmxShowControl);
    DMXTimecodeContainer* input = ListDeskInput(dmx->TimecodeInputs());
    input->Offset.SetSilently(timecodeHMSF{0, 0, 1, 0});
    input->OffsetNegative.SetSilently(true);
    const ImGuiID table = ShowTimecodeMonitor();
    const ImGuiTable* monitor = ImGui::TableFindByID(table);
    ASSERT_NE(monitor, nullptr);
    const void* key = static_cast<ArtNetTimecodeSource*>(input);
    const ImGuiID sign = ImHashStr("##time.neg", 0, ImHashData(&key, sizeof key, table));
    std::initializer_list<float> columns = {monitor->Columns[2].MaxX - 4.0f, monitor->Columns[2].MaxX - 10.0f,
                                            monitor->Columns[2].MaxX - 16.0f};
    ImVec2 at;
    ASSERT_TRUE(Locate(Window(), sign, columns, at)) << "the offset's sign has a box in the monitor";
    UndoController* undo = GetUndoController();
    const size_t before = undo ? undo->History().size() : 0;
    Click(at);
    EXPECT_FALSE(input->OffsetNegative.current) << "the box showed the negative sign and took it away";
    Click(at);
    EXPECT_TRUE(input->OffsetNegative.current);
    EXPECT_EQ(input->Offset.current, (timecodeHMSF{0, 0, 1, 0}));
    if (undo)
    {
        EXPECT_EQ(undo->History().size(), before + 2);
    }
    SetRegistryWindowDrawer(vxdmx::kDmxInWindow, [] { vxdmx::DrawDmxInWindowBody(); });
}

// The "Grace period" of an input: a click on "+" is one undo step; a typed value is held to
// 0..512 and is one undo step when the field is left.
TEST_F(DmxInWindowTest, TheGracePeriodStepsAndTypesWithinItsRangeAsUndoSteps)
{
    registrar->Register(Subsystem_Dmx, vxdmx::RegisterDmxShowControl, vxdmx::UnregisterDmxShowControl);
    DMXTimecodeContainer* input = ListDeskInput(dmx->TimecodeInputs());
    Frames(2);
    ASSERT_EQ(input->OldThreshold.current, 10);
    const ImGuiID solid = ImHashStr("solid_timecodes", 0, Window()->ID);
    const ImGuiTable* table = ImGui::TableFindByID(solid);
    ASSERT_NE(table, nullptr);
    const void* key = input;
    const ImGuiID stepper = ImHashStr("##Old information threshold", 0, ImHashData(&key, sizeof key, solid));
    const float column = table->Columns[2].MinX;
    const float columnEnd = table->Columns[2].MaxX;

    ImVec2 at;
    const std::size_t entries = undo->History().size();
    std::vector<float> xs;
    for (float x = column + 2.0f; x < columnEnd; x += 4.0f) xs.push_back(x);
    bool found = false;
    for (float x : xs)
        if (Locate(Window(), ImHashStr("+", 0, stepper), {x}, at))
        {
            found = true;
            break;
        }
    ASSERT_TRUE(found) << "the step button";
    Click(at);
    EXPECT_EQ(input->OldThreshold.current, 11);
    EXPECT_EQ(input->OldThreshold.committed, 11);
    EXPECT_EQ(undo->History().size(), entries + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(input->OldThreshold.current, 10);

    // A value typed past the top is held at 512.
    ASSERT_TRUE(Locate(Window(), stepper, {column + 6.0f}, at));
    ImGuiIO& io = ImGui::GetIO();
    for (int press = 0; press < 2; ++press)
    {
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
    }
    ASSERT_EQ(GImGui->ActiveId, stepper) << "a double click types into the field";
    io.AddInputCharactersUTF8("600");
    Frame();
    Press(UiKey_Enter);
    Frames(2);
    EXPECT_EQ(input->OldThreshold.current, 512);
    EXPECT_EQ(input->OldThreshold.committed, 512);
    // The typed value is one step: one undo goes back to where it was typed over, and the
    // step undone before is gone from the redo side.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(input->OldThreshold.current, 10);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(input->OldThreshold.current, 512);
    EXPECT_FALSE(undo->Redo());
}
