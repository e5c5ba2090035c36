// Area layouts: the default program of a new layout, its per-frame run on an area's picture,
// its JSON, the ends of the program when nodes leave it, and undo of creating and deleting a
// layout, with the real event, texture-end and mesh-warp nodes in a headless GL context.
#include "stage/outputs/ContentAreaWindowEditor.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonWriter.h"
#include "core/util/SmallDataHelpers.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/CatalogueRegistration.h"
#include "catalogue/DroppedItems.h"
#include "catalogue/LayerWindowVariables.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/TexturePins.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "variables/VariablesRegistration.h"
#include "graph/wires/VConnection.h"
#include "logicdata/LogicRegistration.h"
#include "logic/ProjectorTextureNodes.h"
#include "logic/VReferenceNode.h"
#include "texnodes/TextureNodesRegistration.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/VideoOutput.h"
#include "outputs/ContentTestKit.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/StageRegistration.h"
#include "platform_app/EglHeadlessContext.h"
#include "ui/UiStyle.h"
#include "support/ObjectRecordText.h"
#include "support/ObjectWorldKit.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <array>
#include <memory>
#include <string>

namespace
{
class AreaLayoutProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(worldtest::OpenObjectWorld(undo));
        UiScale = 1.0f;
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        ClearLayerNodeMakers();
        GetContentAreaHooks() = ContentAreaHooks{};
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        registrar->Register(Subsystem_TextureNodes, RegisterTextureNodes, UnregisterTextureNodes);
        RegisterOutputClasses();
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        UnregisterOutputClasses();
        registrar.reset();
        SetUndoController(nullptr);
        undo.reset();
        FreeNodeCatalogue();
        ClearLayerNodeMakers();
    }

    static ContentAreaWindowEditor* LayoutOf(ContentArea* area) { return dynamic_cast<ContentAreaWindowEditor*>(area->Layout); }

    static std::string Json(VXObject& object) { return vxtest::ObjectRecordText(object); }

    static VLayerNode* NodeOfType(ContentAreaWindowEditor& layout, int32_t type)
    {
        for (VLayerNode* node : layout.nodes)
            if (node->TypeId() == type) return node;
        return nullptr;
    }

    static bool Wired(ContentAreaWindowEditor& layout, VNodeInputOutput* from, VNodeInputOutput* to)
    {
        for (VConnection* c : layout.connections)
            if (c->OutputPin() == from && c->InputPin() == to) return true;
        return false;
    }

    vxapp::EglHeadlessContext context;
    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
};
}  // namespace

TEST_F(AreaLayoutProgramTest, ANewLayoutHoldsTickInputBypassedMeshWarpAndOutput)
{
    auto* area = CreateObjectWithNewId<OutputContentArea>(nullptr);
    area->CreateLayout();
    ContentAreaWindowEditor* layout = LayoutOf(area);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->VXType, VXType_ContentAreaWindowWrapper);
    EXPECT_EQ(layout->OwnerArea, area);
    EXPECT_EQ(layout->OwnerObject(), area);

    ASSERT_EQ(layout->nodes.size(), 4u);
    struct Expected
    {
        int32_t type;
        glm::vec2 position;
    } expected[] = {{1, {96, 144}}, {53, {96, 288}}, {54, {1056, 168}}, {127, {408, 288}}};
    // The places (100, 150), (100, 288), (1060, 168) and the input's place + (325, 0), each
    // snapped to the canvas grid by the node factory.
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(layout->nodes[i]->TypeId(), expected[i].type) << i;
        EXPECT_EQ(glm::vec2(layout->nodes[i]->Position.Value()), expected[i].position) << i;
        EXPECT_NE(layout->nodes[i]->VXId(), kPendingObjectId) << i;
    }
    VLayerNode* tick = layout->nodes[0];
    VLayerNode* warp = layout->nodes[3];
    EXPECT_EQ(tick->nodeFlags, 8u);
    EXPECT_EQ(layout->tickNode, tick);
    EXPECT_EQ(layout->InputNode, layout->nodes[1]);
    EXPECT_EQ(layout->OutputNode, layout->nodes[2]);
    EXPECT_TRUE(layout->InputNode->preview);
    EXPECT_TRUE(warp->Passthrough.Value());

    ASSERT_EQ(layout->connections.size(), 3u);
    EXPECT_TRUE(Wired(*layout, tick->outputs[0], layout->OutputNode->InLife));
    EXPECT_TRUE(Wired(*layout, layout->InputNode->outputs[0], warp->inputs[0]));
    EXPECT_TRUE(Wired(*layout, warp->outputs[0], layout->OutputNode->inputs[0]));

    // One undo step made the layout; undoing it takes the layout away, redo brings it back.
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(area->Layout, nullptr);
    ASSERT_TRUE(undo->Redo());
    layout = LayoutOf(area);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->nodes.size(), 4u);
    EXPECT_EQ(layout->connections.size(), 3u);
    EXPECT_EQ(layout->GetInputNode()->TypeId(), 53);
    EXPECT_EQ(layout->GetOutputNode()->TypeId(), 54);
}

TEST_F(AreaLayoutProgramTest, ANewLayoutShowsTheAreasPictureUnchanged)
{
    auto* area = CreateObjectWithNewId<OutputContentArea>(nullptr);
    area->CreateLayout();
    ContentAreaWindowEditor* layout = LayoutOf(area);
    ASSERT_NE(layout, nullptr);
    NodeTextureRef picture = NodeTexture::Create(64, 32, GL_RGBA8);

    EXPECT_EQ(area->GetTexture(), nullptr);  // nothing ran yet
    layout->Evaluate(picture);
    EXPECT_EQ(layout->GetOutputTexture(), picture);
    EXPECT_EQ(area->GetTexture(), picture);
    for (VLayerNode* node : layout->nodes)
        if (node->TypeId() != kTickNodeType)
        {
            EXPECT_TRUE(node->ranThisFrame) << node->TypeId();
        }

    // Without UseLayout the area shows its input area's picture (none here).
    area->UseLayout.SetSilently(false);
    EXPECT_EQ(area->GetTexture(), nullptr);
}

// Each run of a layout is measured for the node window's "Update" line, as a layer's is.
TEST_F(AreaLayoutProgramTest, EachRunStoresItsUpdateTimeForTheWindowsStatusLine)
{
    auto* area = CreateObjectWithNewId<OutputContentArea>(nullptr);
    area->CreateLayout();
    ContentAreaWindowEditor* layout = LayoutOf(area);
    ASSERT_NE(layout, nullptr);
    layout->tickMilliseconds = -1.0f;  // no time can read so
    layout->Evaluate(NodeTexture::Create(16, 16, GL_RGBA8));
    EXPECT_GE(layout->tickMilliseconds, 0.0f);
}

TEST_F(AreaLayoutProgramTest, AnOutputNodeThatDidNotRunGivesNoPicture)
{
    auto* area = CreateObjectWithNewId<OutputContentArea>(nullptr);
    area->CreateLayout();
    ContentAreaWindowEditor* layout = LayoutOf(area);
    NodeTextureRef picture = NodeTexture::Create(16, 16, GL_RGBA8);
    layout->Evaluate(picture);
    ASSERT_EQ(layout->GetOutputTexture(), picture);
    // The Tick's wire goes: the output node is not reached in the next frame.
    layout->RemoveConnectionOfPin(layout->OutputNode->InLife);
    layout->Evaluate(picture);
    EXPECT_FALSE(layout->OutputNode->ranThisFrame);
    EXPECT_EQ(layout->GetOutputTexture(), nullptr);
    EXPECT_EQ(area->GetTexture(), nullptr);
}

// A node whose editor the test opens: it counts the frames its editor is drawn in.
class EditorCountingNode : public VLayerNode
{
public:
    EditorCountingNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position) {}
    bool IsEditorOpen() override { return editorOpen; }
    void DrawEditor() override { ++editorDraws; }
    bool editorOpen = true;
    int editorDraws = 0;
};

// A node editor opened from a layout (the warp of its picture, say) is a window of its own: it
// stays on screen with the layout's window closed, as a layer's and a projector's do.
TEST_F(AreaLayoutProgramTest, AnOpenNodeEditorIsDrawnWhetherOrNotTheLayoutsWindowIsOpen)
{
    auto* area = CreateObjectWithNewId<OutputContentArea>(nullptr);
    area->CreateLayout();
    ContentAreaWindowEditor* layout = LayoutOf(area);
    ASSERT_NE(layout, nullptr);
    auto* node = CreateObjectWithNewId<EditorCountingNode>(glm::vec2(0.0f));
    ASSERT_TRUE(layout->AddNode(node));
    ASSERT_FALSE(layout->open);
    layout->DrawWindow();
    EXPECT_EQ(node->editorDraws, 1);
    node->editorOpen = false;
    layout->DrawWindow();
    EXPECT_EQ(node->editorDraws, 1);
}

TEST_F(AreaLayoutProgramTest, TheEndsFollowTheProgramWhenTheirNodesLeaveIt)
{
    auto* area = CreateObjectWithNewId<OutputContentArea>(nullptr);
    area->CreateLayout();
    ContentAreaWindowEditor* layout = LayoutOf(area);
    NodeTextureRef picture = NodeTexture::Create(16, 16, GL_RGBA8);

    // The fixed end nodes cannot be deleted by the user, but a program can lose them (a
    // re-read, an undo); the layout then has no end rather than a freed one.
    for (VLayerNode* node : {layout->InputNode, layout->OutputNode}) node->markedForRemoval = true;
    layout->removalPending = true;
    layout->PurgeRemovedElements();
    ASSERT_EQ(layout->nodes.size(), 2u);
    layout->Evaluate(picture);
    EXPECT_EQ(layout->InputNode, nullptr);
    EXPECT_EQ(layout->OutputNode, nullptr);
    EXPECT_EQ(layout->GetOutputTexture(), nullptr);

    // A new output node added to the program becomes the end.
    VLayerNode* output = CreateNodeOfType(kOutputTextureNodeType, layout, glm::vec2(0.0f));
    ASSERT_TRUE(layout->AddNode(output));
    EXPECT_EQ(layout->GetOutputNode(), output);
}

TEST_F(AreaLayoutProgramTest, JsonRoundTripKeepsTheProgramAndWritesTheSameBytes)
{
    auto* area = CreateObjectWithNewId<OutputContentArea>(nullptr);
    area->CreateLayout();
    ContentAreaWindowEditor* layout = LayoutOf(area);
    const std::string first = Json(*layout);
    rapidjson::Document doc;
    doc.Parse(first.c_str());
    ASSERT_FALSE(doc.HasParseError()) << first;
    ASSERT_TRUE(doc.HasMember("Parent"));
    EXPECT_EQ(doc["Parent"].GetUint(), area->VXId());
    ASSERT_TRUE(doc.HasMember("Setup"));
    EXPECT_NE(doc["Setup"]["VXId"].GetUint(), kPendingObjectId);
    EXPECT_EQ(doc["Setup"]["Nodes"].Size(), 4u);
    EXPECT_EQ(doc["Setup"]["Connections"].Size(), 3u);

    // Read back in place of the original, by the stored ids.
    const uint32_t id = layout->VXId();
    RemoveObject(layout);
    area->Layout = nullptr;
    auto* again = ContentAreaWindowEditor::Create(id, *area, &doc);
    area->Layout = again;
    EXPECT_EQ(again->VXId(), id);
    EXPECT_EQ(again->nodes.size(), 4u);
    EXPECT_EQ(again->connections.size(), 3u);
    ASSERT_NE(again->InputNode, nullptr);
    ASSERT_NE(again->OutputNode, nullptr);
    EXPECT_TRUE(NodeOfType(*again, 127)->Passthrough.Value());
    EXPECT_EQ(Json(*again), first);

    NodeTextureRef picture = NodeTexture::Create(8, 8, GL_RGBA8);
    again->Evaluate(picture);
    EXPECT_EQ(again->GetOutputTexture(), picture);
}

// A getter of the area program's own variable, read back as a reload or an undo reads it,
// finds its variable again: the area's list is in its program's scope.
TEST_F(AreaLayoutProgramTest, AGetterOfTheProgramsOwnVariableKeepsItAcrossWriteAndRead)
{
    registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
    auto* area = CreateObjectWithNewId<OutputContentArea>(nullptr);
    area->CreateLayout();
    ContentAreaWindowEditor* layout = LayoutOf(area);
    ASSERT_NE(layout, nullptr);
    const auto readBack = [&](ContentAreaWindowEditor* from) {
        rapidjson::Document doc;
        doc.Parse(Json(*from).c_str());
        const uint32_t id = from->VXId();
        RemoveObject(from);
        area->Layout = nullptr;
        auto* again = ContentAreaWindowEditor::Create(id, *area, &doc);
        area->Layout = again;
        again->UpdateNodeStatus();  // the first status refresh resolves what was read
        return again;
    };
    if (!layout->variables) layout = readBack(layout);  // a stored program has its list
    ASSERT_NE(layout->variables, nullptr);
    VVariableSubList* group = layout->variables->CreateSubList("Custom");
    VVariable* level = layout->variables->AddVariableOfType(group, VariableType_Float);
    ASSERT_NE(level, nullptr);
    VLayerNode* reader = MakeReferenceNodeForVariable(AllocateObjectId(nullptr), glm::vec2(0.0f), level, true);
    ASSERT_TRUE(layout->AddNode(reader));
    ContentAreaWindowEditor* again = readBack(layout);
    VReferenceNode* getter = nullptr;
    for (VLayerNode* node : again->nodes)
        if (auto* reference = dynamic_cast<VReferenceNode*>(node)) getter = reference;
    ASSERT_NE(getter, nullptr);
    ASSERT_NE(getter->Variable(), nullptr);
    EXPECT_EQ(getter->Variable()->List(), again->variables);
    EXPECT_NE(Json(*again).find("\"Output\": true,\"Parent\": " + std::to_string(getter->Variable()->VXId())),
              std::string::npos);
}

// A variable moved into a group of another owner: the programs of the other areas let go of
// it, the owner's own area keeps it.
TEST_F(AreaLayoutProgramTest, AVariableMovedToAnotherOwnerIsLetGoOfByTheOtherAreasPrograms)
{
    registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
    const auto programWithList = [&] {
        auto* area = CreateObjectWithNewId<OutputContentArea>(nullptr);
        area->CreateLayout();
        ContentAreaWindowEditor* layout = LayoutOf(area);
        rapidjson::Document doc;
        doc.Parse(Json(*layout).c_str());
        const uint32_t id = layout->VXId();
        RemoveObject(layout);
        area->Layout = ContentAreaWindowEditor::Create(id, *area, &doc);  // a stored program has its list
        return LayoutOf(area);
    };
    ContentAreaWindowEditor* keeper = programWithList();
    ContentAreaWindowEditor* other = programWithList();
    ASSERT_TRUE(keeper && other && keeper->variables && other->variables);
    VVariableSubList* group = keeper->variables->CreateSubList("Custom");
    VVariable* level = keeper->variables->AddVariableOfType(group, VariableType_Float);
    const auto readerIn = [&](ContentAreaWindowEditor& layout) {
        VLayerNode* node = MakeReferenceNodeForVariable(AllocateObjectId(nullptr), glm::vec2(0.0f), level, true);
        EXPECT_TRUE(layout.AddNode(node));
        return dynamic_cast<VReferenceNode*>(node);
    };
    VReferenceNode* own = readerIn(*keeper);
    VReferenceNode* foreign = readerIn(*other);
    ASSERT_TRUE(own && foreign);
    EXPECT_TRUE(ClearVariableReferencesOutside(*level, *group));
    EXPECT_EQ(own->Variable(), level);
    EXPECT_EQ(foreign->Variable(), nullptr);
}

TEST_F(AreaLayoutProgramTest, ReadingChoosesTheEndsAndFallsBackToTheDefaultProgram)
{
    auto* area = CreateObjectWithNewId<OutputContentArea>(nullptr);
    struct Case
    {
        const char* setup;     // the "Setup" member, or null for none
        size_t nodes;
        bool defaultProgram;
    } cases[] = {
        {nullptr, 4, true},
        {"12", 4, true},
        {"\"text\"", 4, true},
        {R"({"Nodes": [], "Connections": [], "Comments": []})", 0, false},
    };
    for (const Case& c : cases)
    {
        std::string json = R"({"VXId": 900, "VXType": 37, "Parent": 1)";
        if (c.setup) json += std::string(R"(, "Setup": )") + c.setup;
        json += "}";
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        ASSERT_FALSE(doc.HasParseError()) << json;
        auto* layout = ContentAreaWindowEditor::Create(900, *area, &doc);
        EXPECT_EQ(layout->nodes.size(), c.nodes) << json;
        EXPECT_EQ(layout->InputNode != nullptr, c.defaultProgram) << json;
        for (VLayerNode* node : layout->nodes) EXPECT_NE(node->VXId(), kPendingObjectId) << json;
        RemoveObject(layout);
    }
}

TEST_F(AreaLayoutProgramTest, AProgramWithTwoOutputNodesUsesTheFirst)
{
    auto* area = CreateObjectWithNewId<OutputContentArea>(nullptr);
    area->CreateLayout();
    ContentAreaWindowEditor* layout = LayoutOf(area);
    VLayerNode* second = CreateNodeOfType(kOutputTextureNodeType, layout, glm::vec2(500.0f, 500.0f));
    ASSERT_TRUE(layout->AddNode(second));
    const std::string stored = Json(*layout);
    rapidjson::Document doc;
    doc.Parse(stored.c_str());
    RemoveObject(layout);
    area->Layout = nullptr;

    auto* again = ContentAreaWindowEditor::Create(kPendingObjectId, *area, &doc);
    ASSERT_EQ(again->nodes.size(), 5u);
    ASSERT_NE(again->OutputNode, nullptr);
    EXPECT_EQ(glm::vec2(again->OutputNode->Position.Value()), glm::vec2(1056.0f, 168.0f));
    RemoveObject(again);
}

TEST_F(AreaLayoutProgramTest, DeletingALayoutIsOneUndoStep)
{
    auto* area = CreateObjectWithNewId<OutputContentArea>(nullptr);
    area->CreateLayout();
    const uint32_t id = area->Layout->VXId();
    undo->ClearHistory();
    area->DeleteLayout();
    EXPECT_EQ(area->Layout, nullptr);
    EXPECT_EQ(FindObjectById(id), nullptr);
    ASSERT_TRUE(undo->Undo());
    ContentAreaWindowEditor* layout = LayoutOf(area);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->VXId(), id);
    EXPECT_EQ(layout->nodes.size(), 4u);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(area->Layout, nullptr);
}

TEST_F(AreaLayoutProgramTest, SwitchingTheWarpOnShowsItsRenderedPicture)
{
    auto* area = CreateObjectWithNewId<OutputContentArea>(nullptr);
    area->CreateLayout();
    ContentAreaWindowEditor* layout = LayoutOf(area);
    VLayerNode* warp = NodeOfType(*layout, kLayoutDefaultWarpNodeType);
    ASSERT_NE(warp, nullptr);
    warp->Passthrough.SetSilently(false);

    // A picture of four coloured quadrants, drawn into by clearing parts of a framebuffer.
    GlFboRef source;
    ASSERT_TRUE(EnsureFbo(32, 16, source, 0));
    source->Bind();
    glEnable(GL_SCISSOR_TEST);
    const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    for (int q = 0; q < 4; ++q)
    {
        glScissor((q % 2) * 16, (q / 2) * 8, 16, 8);
        glClearColor(colours[q][0], colours[q][1], colours[q][2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    NodeTextureRef picture = NodeTexture::OfFramebuffer(source);

    layout->Evaluate(picture);
    NodeTextureRef shown = area->GetTexture();
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, picture);  // the warp's own framebuffer
    EXPECT_EQ(shown->GetWidth(), 32);
    EXPECT_EQ(shown->GetHeight(), 16);
    // The regular grid leaves every quadrant where it was.
    auto pixel = [](const NodeTexture& t, int x, int y) {
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.GetId(), 0);
        float c[4] = {0, 0, 0, 0};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, c);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        return glm::vec3(c[0], c[1], c[2]);
    };
    for (int q = 0; q < 4; ++q)
    {
        const int x = (q % 2) * 16 + 8, y = (q / 2) * 8 + 4;
        const glm::vec3 got = pixel(*shown, x, y);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], colours[q][k], 0.02f) << q;
    }
}

TEST_F(AreaLayoutProgramTest, TheTitleNamesTheContentAndTheObjectMappedOntoAndKeepsItsId)
{
    auto* canvas = CreateObjectWithNewId<vxtest::TestContentObject>(glm::ivec2(64, 32));
    canvas->Name.SetText("Canvas 1");
    auto* screen = CreateObjectWithNewId<vxtest::TestContentObject>(glm::ivec2(64, 32));
    screen->Name.SetText("Screen 2");
    auto* input = CreateObjectWithNewId<InputContentArea>(canvas, false);
    auto* area = CreateObjectWithNewId<OutputContentArea>(input);
    area->CreateLayout();
    ContentAreaWindowEditor* layout = LayoutOf(area);
    ASSERT_NE(layout, nullptr);
    const std::string id = std::string("###") + layout->uniqueId;
    EXPECT_EQ(layout->GetTitle(), "Area: Canvas 1->Unknown" + id);
    // Mapped onto a stage object, the area names it.
    ContentSourceCollection onScreen(screen, nullptr);
    area->Owner = &onScreen;
    EXPECT_EQ(layout->GetTitle(), "Area: Canvas 1->Screen 2" + id);
    // A long name is cut before the hashes; the id stays whole.
    canvas->Name.SetText(std::string(200, 'c'));
    const std::string title = layout->GetTitle();
    EXPECT_LE(title.size(), 127u);
    EXPECT_EQ(title.substr(title.size() - id.size()), id);
    EXPECT_EQ(title.rfind("Area: cccc", 0), 0u);
    area->Owner = nullptr;
}

// The layout of an area placed on a stage object holds other stage objects in its nodes' pins
// as a layer's program does; when one of them is deleted, the layout lets go of it.
TEST_F(AreaLayoutProgramTest, AStageObjectDeletedLeavesThePinsOfTheLayoutsOfAnObjectsAreas)
{
    // The pins know a stage object's removal by the stage's classes.
    RegisterStageClasses();
    auto* canvas = CreateObjectWithNewId<vxtest::TestContentObject>(glm::ivec2(64, 32));
    auto* screen = CreateObjectWithNewId<vxtest::TestContentObject>(glm::ivec2(64, 32));
    auto* doomed = CreateObjectWithNewId<vxtest::TestContentObject>(glm::ivec2(8, 8));
    ASSERT_TRUE(screen->ContentSources);
    auto* input = CreateObjectWithNewId<InputContentArea>(canvas, false);
    auto* area = CreateObjectWithNewId<OutputContentArea>(input);
    screen->ContentSources->AddArea(area);
    ASSERT_FALSE(screen->ContentSources->Blocks.empty());
    area->CreateLayout();
    ContentAreaWindowEditor* layout = LayoutOf(area);
    ASSERT_NE(layout, nullptr);
    VLayerNode* node = CreateObject<VLayerNode>(AllocateObjectId(nullptr), 5000, glm::vec2(0.0f));
    auto* pin = dynamic_cast<VFullElementInput*>(node->AddInput(PinDataType_ViewportObject, "Object"));
    ASSERT_NE(pin, nullptr);
    pin->reference.SetSilently(doomed);
    ASSERT_TRUE(layout->AddNode(node));

    screen->HandleObjectRemoved(RemovalPayload(static_cast<ViewportActor*>(doomed)));
    EXPECT_EQ(pin->reference.current, nullptr);
    UnregisterStageClasses();
}

// A wire of an area's layout removed in one undo step comes back with undo and goes again with
// redo: the record names the area, whose layout holds the wire.
TEST_F(AreaLayoutProgramTest, AWireOfTheLayoutIsUndoneAndRedoneThroughItsArea)
{
    registrar->Register(Subsystem_NodeCatalogue, RegisterNodeCatalogue, UnregisterNodeCatalogue);
    auto* area = CreateObjectWithNewId<OutputContentArea>(nullptr);
    area->CreateLayout();
    ContentAreaWindowEditor* layout = LayoutOf(area);
    ASSERT_NE(layout, nullptr);
    layout->ApplyPendingEdits();
    ASSERT_FALSE(layout->connections.empty());
    const size_t wires = layout->connections.size();
    VConnection* wire = layout->connections.back();
    VNodeInputOutput* out = wire->OutputPin();
    VNodeInputOutput* in = wire->InputPin();
    ASSERT_TRUE(out && in);
    undo->ClearHistory();

    undo->BeginTransaction("");
    layout->RemoveConnection(wire);
    undo->EndTransaction(true);
    layout->ApplyPendingEdits();
    ASSERT_EQ(layout->connections.size(), wires - 1);

    ASSERT_TRUE(undo->Undo());
    layout->ApplyPendingEdits();
    EXPECT_EQ(layout->connections.size(), wires);
    EXPECT_TRUE(Wired(*layout, out, in));

    ASSERT_TRUE(undo->Redo());
    layout->ApplyPendingEdits();
    EXPECT_EQ(layout->connections.size(), wires - 1);
    EXPECT_FALSE(Wired(*layout, out, in));
}

namespace
{
// RGBA of a framebuffer pixel counted from the top of the picture.
std::array<int, 4> TopPixel(const GlFbo& fbo, int x, int y)
{
    unsigned char p[4] = {};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo.GetId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, fbo.GetHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}
}  // namespace

// The layout runs in the middle of the output's composite: its program draws into framebuffers
// of its own, and the blocks after it still land in the output's picture at their places.
TEST_F(AreaLayoutProgramTest, AnOutputBlockWithARunningLayoutAndTheBlockAfterItLandInTheOutput)
{
    auto* object = CreateObjectWithNewId<vxtest::TestContentObject>(glm::ivec2(20, 10));
    GlFboRef content;
    ASSERT_TRUE(EnsureFbo(20, 10, content, 0));
    content->Bind();
    glEnable(GL_SCISSOR_TEST);
    // GL rows count from the bottom: red on the left half, green on the right.
    const std::pair<int, glm::vec3> halves[2] = {{0, {1, 0, 0}}, {10, {0, 1, 0}}};
    for (const auto& [x, c] : halves)
    {
        glScissor(x, 0, 10, 10);
        glClearColor(c.r, c.g, c.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    object->content = NodeTexture::OfFramebuffer(content);
    auto source = std::make_unique<ContentSource>(object);

    VideoOutputEnvironment env;
    VideoOutput* output = CreateVideoOutput(AllocateObjectId(), &env, glm::ivec2(40, 40));
    std::vector<InputContentArea*> inputs{source->DefaultArea, source->DefaultArea};
    output->AddBlocks(inputs, glm::vec2(0.0f), false);
    ASSERT_EQ(output->Blocks.size(), 2u);
    OutputContentArea* first = output->Blocks[0];
    OutputContentArea* second = output->Blocks[1];
    second->UlDock.SetSilently(glm::ivec2(0, 20));
    first->CreateLayout();
    ContentAreaWindowEditor* layout = LayoutOf(first);
    ASSERT_NE(layout, nullptr);
    VLayerNode* warp = NodeOfType(*layout, kLayoutDefaultWarpNodeType);
    ASSERT_NE(warp, nullptr);
    warp->Passthrough.SetSilently(false);

    output->EnsureFramebuffers();
    for (int frame = 0; frame < 2; ++frame)
    {
        source->UpdateAreas();
        output->RenderContent();
    }
    ASSERT_NE(output->MainFramebuffer(), nullptr);
    // The first block shows what its program drew, not the content itself.
    ASSERT_NE(first->GetTexture(), nullptr);
    EXPECT_NE(first->GetTexture()->GetId(), content->GetColourTexture());
    const GlFbo& shown = *output->MainFramebuffer();
    using Rgba = std::array<int, 4>;
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, black{0, 0, 0, 255};
    // The warped block at (0, 0), the plain one at (0, 20), black around them.
    EXPECT_EQ(TopPixel(shown, 4, 5), red);
    EXPECT_EQ(TopPixel(shown, 15, 5), green);
    EXPECT_EQ(TopPixel(shown, 4, 25), red);
    EXPECT_EQ(TopPixel(shown, 15, 25), green);
    EXPECT_EQ(TopPixel(shown, 30, 5), black);
    EXPECT_EQ(TopPixel(shown, 30, 35), black);
    EXPECT_EQ(TopPixel(shown, 4, 15), black);
    source.reset();
}

// A getter copied from one area's program and pasted into the program of a new area, which has
// read no setup yet, uses a copy of its variable in a "Variables copy" group of the new
// program's own list; undoing the paste takes the node and the copy.
TEST_F(AreaLayoutProgramTest, AGetterPastedIntoANewLayoutUsesACopyOfItsVariable)
{
    registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
    registrar->Register(Subsystem_NodeCatalogue, RegisterNodeCatalogue, UnregisterNodeCatalogue);
    auto* source = CreateObjectWithNewId<OutputContentArea>(nullptr);
    source->CreateLayout();
    {
        rapidjson::Document doc;
        doc.Parse(Json(*LayoutOf(source)).c_str());
        const uint32_t id = source->Layout->VXId();
        RemoveObject(source->Layout);
        source->Layout = ContentAreaWindowEditor::Create(id, *source, &doc);  // a stored program has its list
    }
    ContentAreaWindowEditor* from = LayoutOf(source);
    ASSERT_TRUE(from && from->variables);
    VVariable* level =
        from->variables->AddVariableOfType(from->variables->CreateSubList("Custom"), VariableType_Float);
    VLayerNode* reader = MakeReferenceNodeForVariable(AllocateObjectId(nullptr), glm::vec2(0.0f), level, true);
    ASSERT_TRUE(level && from->AddNode(reader));
    SetElementSelected(*reader, true);
    from->CopySelectionToClipboard(false);

    auto* target = CreateObjectWithNewId<OutputContentArea>(nullptr);
    target->CreateLayout();
    ContentAreaWindowEditor* to = LayoutOf(target);
    ASSERT_NE(to, nullptr);
    const size_t nodes = to->nodes.size();
    to->menuAnchor = {240.0f, 0.0f};
    to->PasteClipboard();
    to->ApplyPendingEdits();
    to->UpdateNodeStatus();
    ASSERT_EQ(to->nodes.size(), nodes + 1);
    auto* pasted = dynamic_cast<VReferenceNode*>(to->nodes.back());
    ASSERT_NE(pasted, nullptr);
    ASSERT_NE(to->variables, nullptr);
    VVariableSubList* copies = to->variables->FindGroup("Variables copy");
    ASSERT_NE(copies, nullptr);
    ASSERT_EQ(copies->Variables().size(), 1u);
    EXPECT_NE(copies->Variables()[0], level);
    EXPECT_EQ(pasted->Variable(), copies->Variables()[0]);
    EXPECT_EQ(static_cast<VReferenceNode*>(reader)->Variable(), level);

    ASSERT_TRUE(undo->Undo());
    to->ApplyPendingEdits();
    EXPECT_EQ(to->nodes.size(), nodes);
    EXPECT_EQ(to->variables->FindGroup("Variables copy"), nullptr);
    ASSERT_TRUE(undo->Redo());
    to->ApplyPendingEdits();
    to->UpdateNodeStatus();
    copies = to->variables->FindGroup("Variables copy");
    ASSERT_TRUE(copies && copies->Variables().size() == 1u);
    ASSERT_EQ(to->nodes.size(), nodes + 1);
    EXPECT_EQ(static_cast<VReferenceNode*>(to->nodes.back())->Variable(), copies->Variables()[0]);
}

namespace
{
// A stage asset as the asset list hands it to a drop.
struct DroppedClip : public VXObject, public VDragDropItem
{
    explicit DroppedClip(uint32_t id) : VXObject(id, VXType_Asset), VDragDropItem(1) {}
    void WriteJson(JsonWriter&) override {}
    std::string GetDragLabel() override { return "Clip"; }
};
} // namespace

// An asset dropped on the canvas of a new area's program, which has read no setup, makes its
// variable in the program's own new list and a node that reads it; undo takes the node.
TEST_F(AreaLayoutProgramTest, AnItemDroppedOnANewLayoutMakesItsVariableAndNode)
{
    registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
    registrar->Register(Subsystem_NodeCatalogue, RegisterNodeCatalogue, UnregisterNodeCatalogue);
    auto* area = CreateObjectWithNewId<OutputContentArea>(nullptr);
    area->CreateLayout();
    ContentAreaWindowEditor* program = LayoutOf(area);
    ASSERT_NE(program, nullptr);
    auto* clip = CreateObjectWithNewId<DroppedClip>();
    const size_t nodes = program->nodes.size();
    program->CreateNodesForItem(clip, glm::vec2(240.0f, 0.0f), false);
    program->ApplyPendingEdits();
    ASSERT_NE(program->variables, nullptr);
    ASSERT_EQ(program->nodes.size(), nodes + 1);
    auto* reader = dynamic_cast<VReferenceNode*>(program->nodes.back());
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(reader->Variable(), nullptr);
    EXPECT_EQ(reader->Variable()->dataType, VariableType_Asset);

    ASSERT_TRUE(undo->Undo());
    program->ApplyPendingEdits();
    EXPECT_EQ(program->nodes.size(), nodes);
}

// A new layout's program has its own variable list from the start, as a program read from a
// project has: a group added in its variables table takes it, "Create layer variable" offers
// that group, a node's "Create variable group" fills one, and the list is written and read back
// with the program under its own id and leaves and comes back with the layout's undo. Made only
// when the project was read again, none of these had a list to go into.
TEST_F(AreaLayoutProgramTest, ANewLayoutsProgramTakesVariablesAtOnce)
{
    registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
    registrar->Register(Subsystem_NodeCatalogue, RegisterNodeCatalogue, UnregisterNodeCatalogue);
    auto* area = CreateObjectWithNewId<OutputContentArea>(nullptr);
    undo->ClearHistory();
    area->CreateLayout();
    ContentAreaWindowEditor* program = LayoutOf(area);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program->variables, nullptr);
    EXPECT_EQ(program->variables->OwnerArea(), area);
    const uint32_t listId = program->variables->VXId();
    EXPECT_NE(listId, kPendingObjectId);
    EXPECT_EQ(program->storedVariablesId, listId);

    // Undoing the layout's creation takes its list with it; redoing brings the list back.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(area->Layout, nullptr);
    EXPECT_EQ(FindObjectById(listId), nullptr);
    ASSERT_TRUE(undo->Redo());
    program = LayoutOf(area);
    ASSERT_TRUE(program && program->variables);
    EXPECT_EQ(program->variables->VXId(), listId);

    LayerWindowVariableHooks& hooks = GetLayerWindowVariableHooks();
    ASSERT_TRUE(hooks.createSubList && hooks.groupLists && hooks.createNodeVariableGroup);
    VVariableSubList* looks = hooks.createSubList(*program, "Looks", false);
    ASSERT_NE(looks, nullptr);
    EXPECT_EQ(hooks.groupLists(*program, false), std::vector<VVariableSubList*>{looks});
    VLayerNode* warp = NodeOfType(*program, kLayoutDefaultWarpNodeType);
    ASSERT_NE(warp, nullptr);
    EXPECT_TRUE(hooks.createNodeVariableGroup(*program, warp, false));
    program->ApplyPendingEdits();
    EXPECT_NE(program->variables->FindGroup(warp->GetTypeName()), nullptr);

    // Written and read back, the program keeps its list and the group.
    rapidjson::Document doc;
    doc.Parse(Json(*program).c_str());
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("Setup") && doc["Setup"].HasMember("VXId"));
    EXPECT_EQ(doc["Setup"]["VXId"].GetUint(), listId);
    const uint32_t layoutId = program->VXId();
    RemoveObject(area->Layout);
    area->Layout = nullptr;
    EXPECT_EQ(FindObjectById(listId), nullptr);
    area->Layout = ContentAreaWindowEditor::Create(layoutId, *area, &doc);
    program = LayoutOf(area);
    ASSERT_TRUE(program && program->variables);
    EXPECT_EQ(program->variables->VXId(), listId);
    EXPECT_NE(program->variables->FindGroup("Looks"), nullptr);
}
