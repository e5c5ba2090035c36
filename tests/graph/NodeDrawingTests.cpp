// Nodes and pin rows drawn on a node canvas in real Dear ImGui frames: sizes that follow the
// rows and the header, icon places, the status frame and connectors.
#include "GraphTestKit.h"

#include "graph/nodes/NodeDrawing.h"
#include "graph/pins/PinRows.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/ValuePins.h"
#include "graph/wires/VConnection.h"
#include "ui/DrawingHelpers.h"
#include "ui/Tooltips.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/UiTestKit.h"

#include <algorithm>

namespace
{
class LabelledNode : public TestNode
{
public:
    using TestNode::TestNode;
    std::string GetOperationLabel() override { return label; }
    void DrawNodeUi() override
    {
        if (!button.empty()) NodeButton(button.c_str());
    }
    std::string label = "Unknown";
    std::string button;  // a node button of the node's own controls, when not empty
};

// A node whose own controls start with the body's separator line, as the player and device
// nodes do; it notes where its body began and where the line went.
class SeparatedNode : public TestNode
{
public:
    using TestNode::TestNode;
    void DrawNodeUi() override
    {
        bodyStart = ImGui::GetCursorScreenPos();
        layoutCursor = GetNodeBodyCursor();
        NodeBodySeparator();
        line = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    }
    ImVec2 bodyStart, layoutCursor;
    ImRect line;
};

class NodeDrawingTest : public GraphTest
{
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        context = CreateHeadlessUiContext();
        CurrentNodeCanvas() = NodeCanvasTransform{};
        CurrentNodeCanvasWindow() = nullptr;
    }
    void TearDown() override
    {
        ImGui::DestroyContext(context);
        CurrentNodeCanvas() = NodeCanvasTransform{};
        GraphTest::TearDown();
    }
    // One frame with the node drawn and its mouse pass run, as a canvas does.
    void Frame(VLayerNode& node, ImDrawList** list = nullptr)
    {
        ImGui::NewFrame();
        UpdateKeyboardState();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 700));
        ImGui::Begin("Canvas", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        NodeCanvasHoverTaken() = false;
        node.ComputeScreenPosition();
        ImDrawList* dl = ImGui::GetWindowDrawList();
        if (list) *list = dl;
        node.Draw(dl);
        node.InteractPinsAndIcons();
        ImGui::End();
        ImGui::Render();
    }
    LabelledNode* Node(uint32_t flags, int32_t type = 1)
    {
        LabelledNode* n = CreateObjectWithNewId<LabelledNode>(type, glm::vec2(100, 100));
        n->nodeFlags = flags;
        return n;
    }
    float Widest(const std::vector<VNodeInput*>& pins)
    {
        float w = 0.0f;
        for (VNodeInput* p : pins) w = std::max(w, p->GetRowWidth());
        return w;
    }
    ImGuiContext* context = nullptr;
};

TEST_F(NodeDrawingTest, WidthAndRowsFollowThePinsOrTheHeader)
{
    LabelledNode* n = Node(NodeFlag_NoDelete);
    n->AddInput(PinDataType_Float, "Value");
    n->AddInput(PinDataType_Float, "A much longer input name");
    n->AddInput(PinDataType_Boolean, "On");
    n->AddOutput(PinDataType_Float, "Out");
    Frame(*n);
    Frame(*n);
    const float rows = Widest(n->inputs) + n->outputs[0]->GetRowWidth();
    EXPECT_GT(rows, n->GetHeaderWidth());
    EXPECT_FLOAT_EQ(n->Size.Value().x, 12.0f + rows);
    EXPECT_FLOAT_EQ(n->rowBlockHeight, 4 * 24.0f);  // three rows below the header row
    EXPECT_EQ(n->inputs[2]->rowIndex, 2);

    // A title wider than the rows sizes the node by the header; type 75 by its operation label.
    LabelledNode* op = Node(NodeFlag_NoDelete, 75);
    op->AddInput(PinDataType_Boolean, "");
    op->label = "An operation label far wider than one boolean row";
    Frame(*op);
    EXPECT_GT(op->GetHeaderWidth(), Widest(op->inputs));
    EXPECT_FLOAT_EQ(op->Size.Value().x, 12.0f + op->GetHeaderWidth());
    const float labelled = op->GetHeaderWidth();
    op->label = "x";
    EXPECT_LT(op->GetHeaderWidth(), labelled);
}

// A separator in a node's body spans the body from its left edge at every zoom: the node
// drawer hands the body layout its cursor and width before the node's own controls run.
TEST_F(NodeDrawingTest, ABodySeparatorSpansTheNodeBodyAtEveryZoom)
{
    SeparatedNode* n = CreateObjectWithNewId<SeparatedNode>(1, glm::vec2(100, 100));
    n->nodeFlags = NodeFlag_NoDelete;
    n->AddInput(PinDataType_Float, "A fairly long input name");
    n->AddOutput(PinDataType_Float, "Out");
    for (float zoom : {12.0f, 24.0f, 6.0f})
    {
        SCOPED_TRACE(zoom);
        CurrentNodeCanvas().zoomLevel = zoom;
        Frame(*n);
        Frame(*n);
        const float scale = zoom / 12.0f;
        EXPECT_FLOAT_EQ(n->layoutCursor.x, n->bodyStart.x);
        EXPECT_FLOAT_EQ(n->layoutCursor.y, n->bodyStart.y);
        EXPECT_FLOAT_EQ(n->line.Min.x, n->bodyStart.x);
        EXPECT_FLOAT_EQ(n->line.Min.y, n->bodyStart.y);
        EXPECT_FLOAT_EQ(n->line.GetWidth(), n->Size.Value().x * scale);
        EXPECT_GT(n->line.GetWidth(), 0.0f);
    }
}

TEST_F(NodeDrawingTest, CollapsingAnOutputGroupShortensNoNode)
{
    LabelledNode* n = Node(0);
    n->AddInput(PinDataType_Float, "In");
    auto* group = static_cast<VXGroupSeparatorOutput*>(n->AppendOutput(std::make_unique<VXGroupSeparatorOutput>(n, "Group")));
    VNodeOutput* a = n->AddOutput(PinDataType_Float, "A");
    VNodeOutput* b = n->AddOutput(PinDataType_Float, "B");
    group->AddToGroup(a);
    group->AddToGroup(b);
    Frame(*n);
    const float height = n->rowBlockHeight;
    EXPECT_EQ(b->rowIndex, 2);
    group->collapsed = true;
    Frame(*n);
    EXPECT_FLOAT_EQ(n->rowBlockHeight, height);
    EXPECT_EQ(a->rowIndex, group->rowIndex);
    EXPECT_EQ(b->rowIndex, group->rowIndex);
}

TEST_F(NodeDrawingTest, IconsStepRightWhenTheDeleteIconIsMissing)
{
    // The first icon place: 18 units left of the out-life point, 12 left of that and 8 up.
    auto firstIconCentre = [](VLayerNode& n) {
        const glm::vec2 at = n.screenPosition;
        const glm::vec2 outLife(at.x + 12.0f + n.Size.Value().x, at.y + 16.0f);
        return outLife + glm::vec2(-18.0f - 12.0f + 8.0f, 0.0f);
    };
    struct Case
    {
        uint32_t flags;
        bool deleteHovered, previewHovered;
    };
    for (const Case c : {Case{NodeFlag_PreviewIcon, true, false}, Case{NodeFlag_PreviewIcon | NodeFlag_NoDelete, false, true}})
    {
        LabelledNode* n = Node(c.flags);
        n->CreateInLife();
        n->CreateOutLife();
        Frame(*n);
        const glm::vec2 p = firstIconCentre(*n);
        ImGui::GetIO().MousePos = ImVec2(p.x, p.y);
        Frame(*n);
        Frame(*n);
        EXPECT_EQ(n->deleteIconHovered, c.deleteHovered) << c.flags;
        EXPECT_EQ(n->previewIconHovered, c.previewHovered) << c.flags;
        RemoveObject(n);
    }
}

TEST_F(NodeDrawingTest, HeaderIconsDeleteTogglePreviewAndBypassTheNode)
{
    LabelledNode* n = Node(NodeFlag_PreviewIcon | NodeFlag_BypassIcon);
    n->CreateInLife();
    n->CreateOutLife();
    ImGuiIO& io = ImGui::GetIO();
    // Icon i (0 delete, 1 preview, 2 bypass) is 16 units square, its right edge 12 units left
    // of the point 18 (i + 1) units left of the out-life point.
    auto click = [&](int icon) {
        Frame(*n);
        const glm::vec2 at = n->screenPosition;
        const glm::vec2 outLife(at.x + 12.0f + n->Size.Value().x, at.y + 16.0f);
        const glm::vec2 p = outLife - glm::vec2(18.0f * (icon + 1) + 4.0f, 0.0f);
        io.MousePos = ImVec2(p.x, p.y);
        Frame(*n);
        io.MouseDown[0] = true;
        Frame(*n);
        io.MouseDown[0] = false;
        Frame(*n);
    };
    struct Case
    {
        int icon;
        bool deleteRequested, preview, bypassed;
        size_t undoSteps;
    };
    const size_t before = undo->History().size();
    for (const Case c : {Case{1, false, true, false, 0}, Case{1, false, false, false, 0}, Case{2, false, false, true, 1},
                         Case{0, true, false, true, 1}})
    {
        SCOPED_TRACE(c.icon);
        click(c.icon);
        EXPECT_EQ(n->deleteRequested, c.deleteRequested);
        EXPECT_EQ(n->preview, c.preview);
        EXPECT_EQ(n->Passthrough.Value(), c.bypassed);
        EXPECT_EQ(undo->History().size() - before, c.undoSteps);
    }
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(n->Passthrough.Value()) << "the bypass icon is one undo step";
}

// Zoomed out below the readable zoom the header icons are not drawn, so they take no click
// either: a click on the header where one would be neither deletes nor bypasses the node.
TEST_F(NodeDrawingTest, HeaderIconsTooSmallToDrawTakeNoClick)
{
    LabelledNode* n = Node(NodeFlag_PreviewIcon | NodeFlag_BypassIcon);
    n->CreateInLife();
    n->CreateOutLife();
    ImGuiIO& io = ImGui::GetIO();
    CurrentNodeCanvas().zoomLevel = 2.0f;
    const float s = CurrentNodeCanvas().Scale();
    for (int icon = 0; icon < 3; ++icon)
    {
        SCOPED_TRACE(icon);
        Frame(*n);
        // The middle of icon i: its right edge 12 units left of the point 18 (i + 1) units left
        // of the out-life point, 8 units above it.
        const glm::vec2 at = n->screenPosition;
        const glm::vec2 outLife(at.x + (12.0f + n->Size.Value().x) * s, at.y + 16.0f * s);
        const glm::vec2 p = outLife - glm::vec2((18.0f * static_cast<float>(icon + 1) + 4.0f) * s, 0.0f);
        io.MousePos = ImVec2(p.x, p.y);
        Frame(*n);
        io.MouseDown[0] = true;
        Frame(*n);
        io.MouseDown[0] = false;
        Frame(*n);
        EXPECT_FALSE(n->deleteRequested);
        EXPECT_FALSE(n->preview);
        EXPECT_FALSE(n->Passthrough.Value());
        EXPECT_FALSE(n->deleteIconHovered || n->previewIconHovered || n->bypassIconHovered);
    }
    CurrentNodeCanvas().zoomLevel = 12.0f;
}

TEST_F(NodeDrawingTest, ANodeButtonsTooltipShowsTheVisibleLabelOnly)
{
    int64_t now = 1000;
    SetTooltipClock([&now] { return now; });
    LabelledNode* n = Node(NodeFlag_NoDelete);
    n->button = "Browse##input.folder";
    Frame(*n);
    // Without pins the controls start one row below the header row.
    const glm::vec2 at = n->screenPosition;
    ImGui::GetIO().MousePos = ImVec2(at.x + 12.0f + n->Size.Value().x * 0.5f, at.y + 8.0f + 24.0f + 12.0f);
    Frame(*n);
    now += kTooltipDelayNs;
    Frame(*n);
    Frame(*n);
    ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    SetTooltipClock(nullptr);
    ASSERT_TRUE(tip && tip->Active) << "the button's tooltip is shown";
    EXPECT_FLOAT_EQ(tip->ContentSize.x, ImGui::CalcTextSize("Browse").x);
}

TEST_F(NodeDrawingTest, TheHeaderIconsAndTheRemoteMarkExplainThemselves)
{
    int64_t now = 1000;
    SetTooltipClock([&now] { return now; });
    struct Case
    {
        const char* text;
        uint32_t flags;
        glm::vec2 offset;  // from the node's top-left, or from the out-life point for icons
        bool fromOutLife;
        uint32_t status = 0;
    } cases[] = {
        {"Running on another machine", NodeFlag_RemoteMachine | NodeFlag_NoDelete, {10.0f, -10.0f}, false},
        {"Delete", NodeFlag_PreviewIcon | NodeFlag_BypassIcon, {-18.0f - 4.0f, 0.0f}, true},
        {"Preview", NodeFlag_PreviewIcon | NodeFlag_BypassIcon, {-36.0f - 4.0f, 0.0f}, true},
        {"Bypass", NodeFlag_PreviewIcon | NodeFlag_BypassIcon, {-54.0f - 4.0f, 0.0f}, true},
        // The warning mark below the one pin row: the node's status text under the title "Warning".
        {"The input is out of its range", NodeFlag_NoDelete, {12.0f + 8.0f, 8.0f + 2.0f * 24.0f + 8.0f}, false, 0x4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        LabelledNode* n = Node(c.flags);
        n->statusBits = c.status;
        if (c.status) n->statusText = c.text;
        n->CreateInLife();
        n->CreateOutLife();
        n->AddInput(PinDataType_Float, "Value");
        Frame(*n);
        const glm::vec2 at = n->screenPosition;
        const glm::vec2 base = c.fromOutLife ? glm::vec2(at.x + 12.0f + n->Size.Value().x, at.y + 16.0f) : at;
        const glm::vec2 p = base + c.offset;
        ImGui::GetIO().MousePos = ImVec2(p.x, p.y);
        Frame(*n);
        Frame(*n);
        now += kTooltipDelayNs;
        Frame(*n);
        Frame(*n);
        ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
        if (!tip || !tip->Active)
            ADD_FAILURE() << "no tooltip is shown";
        else
            EXPECT_FLOAT_EQ(tip->ContentSize.x, ImGui::CalcTextSize(c.text).x);
        ImGui::GetIO().MousePos = ImVec2(-100.0f, -100.0f);
        Frame(*n);
        Frame(*n);
        RemoveObject(n);
    }
    SetTooltipClock(nullptr);
}

TEST_F(NodeDrawingTest, FrameColourFollowsStatusAndSelection)
{
    LabelledNode* n = Node(0);
    struct Case
    {
        uint32_t status;
        bool selected;
        int palette;
        float thickness;
    };
    for (const Case c : {Case{0, false, n->GetDisplayType(), 1.0f}, Case{0, true, 3, 2.0f}, Case{0x4, true, 13, 2.0f},
                         Case{0x2000, false, 14, 2.0f}, Case{0x2004, false, 13, 2.0f}})
    {
        n->statusBits = c.status;
        n->EditorState[3] = c.selected;
        float thickness = 0.0f;
        EXPECT_EQ(NodeFramePalette(*n, thickness), c.palette) << c.status;
        EXPECT_FLOAT_EQ(thickness, c.thickness);
    }
}

TEST_F(NodeDrawingTest, ConnectorsAndRowsDrawNothingWhenTheyMustNot)
{
    LabelledNode* n = Node(NodeFlag_NoDelete);
    VNodeInput* in = n->AddInput(PinDataType_Float, "Value");
    auto vertices = [&](const std::function<void(ImDrawList*)>& draw) {
        int count = 0;
        ImGui::NewFrame();
        ImGui::Begin("Pins");
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const int before = dl->VtxBuffer.Size;
        draw(dl);
        count = dl->VtxBuffer.Size - before;
        ImGui::End();
        ImGui::Render();
        return count;
    };
    EXPECT_GT(vertices([&](ImDrawList* dl) { in->DrawConnector(dl, ImVec2(50, 50), true, 0); }), 0);
    in->flags |= PinFlag_NoConnector;
    EXPECT_EQ(vertices([&](ImDrawList* dl) { in->DrawConnector(dl, ImVec2(50, 50), true, 0); }), 0);
    in->flags = 0;
    // Three dots need a connector radius of at least 2 pixels on screen.
    CurrentNodeCanvas().zoomLevel = 5.0f;
    EXPECT_EQ(vertices([&](ImDrawList* dl) { in->DrawConnector(dl, ImVec2(50, 50), true, 2); }), 0);
    CurrentNodeCanvas().zoomLevel = 6.0f;
    EXPECT_GT(vertices([&](ImDrawList* dl) { in->DrawConnector(dl, ImVec2(50, 50), true, 2); }), 0);
    // Below zoom level 3 no row is drawn.
    CurrentNodeCanvas().zoomLevel = 2.0f;
    EXPECT_EQ(vertices([&](ImDrawList* dl) { in->Draw(dl, ImVec2(50, 50), 0); }), 0);
    CurrentNodeCanvas().zoomLevel = 12.0f;
    EXPECT_GT(vertices([&](ImDrawList* dl) { in->Draw(dl, ImVec2(50, 50), 0); }), 0);
    EXPECT_EQ(in->ConnectorShape(), 0);
    EXPECT_EQ(n->AddInput(PinDataType_Lifeline, "")->ConnectorShape(), 1);
}

TEST_F(NodeDrawingTest, RowRectanglesAndWidthsCoverTheLabel)
{
    LabelledNode* n = Node(NodeFlag_NoDelete);
    VNodeInput* in = n->AddInput(PinDataType_Float, "Value");
    VNodeOutput* out = n->AddOutput(PinDataType_Float, "Result");
    ImGui::NewFrame();
    const float label = ImGui::CalcTextSize("Value").x;
    ImVec2 a, b;
    in->GetRowRect(ImVec2(100, 100), a, b);
    EXPECT_FLOAT_EQ(a.x, 92.0f);
    EXPECT_FLOAT_EQ(a.y, 90.0f);
    EXPECT_FLOAT_EQ(b.x, 108.0f + 12.0f + label);
    EXPECT_FLOAT_EQ(b.y, 110.0f);
    out->GetRowRect(ImVec2(100, 100), a, b);
    EXPECT_FLOAT_EQ(a.x, 92.0f - 12.0f - ImGui::CalcTextSize("Result").x);
    EXPECT_FLOAT_EQ(b.x, 108.0f);
    // An unconnected value input also makes room for its widget.
    EXPECT_FLOAT_EQ(in->GetRowWidth(), 8.0f + 12.0f + label + 60.0f + 12.0f);
    EXPECT_FLOAT_EQ(out->GetRowWidth(), 8.0f + 12.0f + ImGui::CalcTextSize("Result").x);
    ImGui::EndFrame();
}
}  // namespace

// The texts a node shows around its box: a selected node its last update time (and its video
// memory when it holds any), a node its notes while they are to be shown. Read back from the
// canvas's draw list, as the user sees them (letters only: spaces and line breaks draw nothing).
TEST_F(NodeDrawingTest, ASelectedNodeShowsItsUpdateTimeAndANodeItsNotesWhenAskedTo)
{
    struct Case
    {
        const char* what;
        bool selected;
        float vram;
        const char* notes;
        bool showNotes;
        std::vector<std::string> shown, hidden;
    } cases[] = {
        {"selected", true, 0.0f, "", false, {"Update:1.250ms"}, {"VRAM"}},
        {"selected with video memory", true, 2.5f, "", false, {"Update:1.250ms", "VRAM:2.500MB"}, {}},
        {"not selected", false, 2.5f, "", false, {}, {"Update", "VRAM"}},
        {"notes shown", false, 0.0f, "Cue 12 fades", true, {"Cue12fades"}, {"Update"}},
        {"notes kept", false, 0.0f, "Cue 12 fades", false, {}, {"Cue12fades"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LabelledNode* n = Node(NodeFlag_NoDelete);
        n->AddInput(PinDataType_Boolean, "On");
        n->EditorState[3] = c.selected;
        n->updateMs = 1.25f;
        n->vramMB = c.vram;
        n->Notes.SetSilently(c.notes);
        n->ShowNotes.SetSilently(c.showNotes);
        Frame(*n);
        const std::string letters = LettersDrawnInWindow(ImGui::FindWindowByName("Canvas"));
        for (const std::string& text : c.shown) EXPECT_NE(letters.find(text), std::string::npos) << text << " in " << letters;
        for (const std::string& text : c.hidden) EXPECT_EQ(letters.find(text), std::string::npos) << text << " in " << letters;
        RemoveObject(n);
    }
}
