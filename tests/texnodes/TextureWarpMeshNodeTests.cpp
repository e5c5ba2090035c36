// The Texture mesh warp node and the shape it shares with the other editor-backed texture nodes:
// node, window and warp object made and removed together, the "Data" envelope, bypass, the
// output counter, and the editor drawn in a real Dear ImGui frame.
#include "TextureTestKit.h"

#include "catalogue/VLayerWindow.h"
#include "stage/canvas/MappingRegistration.h"
#include "mapping/VWarpWindow.h"
#include "mapping/WarpBase.h"
#include "texnodes/TextureWarpMeshNode.h"
#include "support/ObjectRecordText.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <rapidjson/document.h>

using namespace texturetest;

namespace
{
class TextureWarpMeshNodeTest : public TextureNodeTest
{
protected:
    void SetUp() override
    {
        TextureNodeTest::SetUp();
        registrar->Register(Subsystem_Mapping, RegisterMapping, UnregisterMapping);
    }
    VTextureWarpMeshNode* MakeWarpNode() { return Make<VTextureWarpMeshNode>(kTextureWarpMeshNodeType); }

    static std::string NodeJson(VLayerNode& node)
    {
        return vxtest::ObjectRecordText(node);
    }
    VTextureWarpMeshNode* FromJson(const std::string& json, uint32_t requestedId)
    {
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        EXPECT_FALSE(doc.HasParseError());
        return dynamic_cast<VTextureWarpMeshNode*>(
            CreateNodeWithId(requestedId, doc, kTextureWarpMeshNodeType, nullptr, glm::vec2(0.0f)));
    }
};
}  // namespace

TEST_F(TextureWarpMeshNodeTest, ANewNodeHasItsPinsFlagsWindowAndWarpObject)
{
    VTextureWarpMeshNode* node = MakeWarpNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->nodeFlags, 0x12u);
    ASSERT_EQ(node->inputs.size(), 2u);
    EXPECT_EQ(node->inputs[0]->name, "Input");
    EXPECT_EQ(node->inputs[0]->DataTypeId(), PinDataType_Texture);
    EXPECT_EQ(node->inputs[1]->name, "Transparent");
    EXPECT_EQ(node->inputs[1]->DataTypeId(), PinDataType_Boolean);
    ASSERT_EQ(node->outputs.size(), 1u);
    EXPECT_EQ(node->outputs[0]->name, "Output");
    ASSERT_NE(node->window, nullptr);
    EXPECT_EQ(std::string(node->window->GetName()), "Mesh warp setup");
    EXPECT_FALSE(node->IsEditorOpen());
    WarpBase* warp = node->Warp();
    ASSERT_NE(warp, nullptr);
    EXPECT_TRUE(IsObjectListed(warp));
    EXPECT_EQ(warp->Points().size(), 9u);

    // Deleting the node takes the warp object and its points out of the master object list.
    const size_t before = MasterObjectCount();
    RemoveObject(node);
    EXPECT_FALSE(IsObjectListed(warp));
    EXPECT_EQ(MasterObjectCount(), before - 11);
}

TEST_F(TextureWarpMeshNodeTest, AnIdentityGridHandsOnAWarpedOneDrawsOnlyForANewPictureAndBypassPassesThrough)
{
    VTextureWarpMeshNode* node = MakeWarpNode();
    const Picture picture = TestPicture();
    PictureNode* source = Source(picture);
    Wire(source->output, node->inputPin);
    // Cleared to transparent, the picture's translucent corner keeps its alpha. Anti-aliasing
    // would soften the corner's hard edges, so it is off for this comparison.
    node->transparentPin->value.SetSilently(true);
    node->Warp()->Smaa.SetSilently(false);

    // The grid where a reset puts it maps every texel onto itself: the input is the output,
    // with its own version, and nothing is drawn.
    Run(node);
    EXPECT_EQ(node->outputPin->texture, source->output->texture);
    EXPECT_EQ(node->outputPin->changeCounter, source->output->changeCounter);
    EXPECT_EQ(node->Warp()->RenderCount, 0);
    EXPECT_TRUE(node->window->DrivenByNode);

    // Over opaque black (Transparent off) a translucent picture changes: drawn.
    node->transparentPin->value.SetSilently(false);
    Run(node);
    EXPECT_EQ(node->Warp()->RenderCount, 1);
    ASSERT_NE(node->outputPin->texture, source->output->texture);
    EXPECT_TRUE(node->outputPin->texture->KnownOpaque());
    // An opaque picture through the same warp is itself again.
    auto* opaque = CreateObjectWithNewId<PictureNode>(glm::vec2(0.0f));
    opaque->output->SetValue(node->outputPin->texture);
    auto* second = MakeWarpNode();
    second->Warp()->Smaa.SetSilently(false);
    Wire(opaque->output, second->inputPin);
    Run(second);
    EXPECT_EQ(second->outputPin->texture, opaque->output->texture);
    EXPECT_EQ(second->Warp()->RenderCount, 0);

    // A point moved: the warp draws, and again only for a new picture or another move.
    node->transparentPin->value.SetSilently(true);
    node->Warp()->Points()[4]->Position.SetSilently({0.45f, 0.55f});
    node->Warp()->PushNodes();
    Run(node);
    EXPECT_EQ(node->Warp()->RenderCount, 2);
    const int32_t drawn = node->outputPin->changeCounter;
    Run(node);
    EXPECT_EQ(node->Warp()->RenderCount, 2);
    EXPECT_EQ(node->outputPin->changeCounter, drawn);  // no new picture, no new version
    source->output->SetValue(source->output->texture);
    Run(node);
    EXPECT_EQ(node->Warp()->RenderCount, 3);
    EXPECT_NE(node->outputPin->changeCounter, drawn);
    node->Warp()->Points()[4]->Position.SetSilently({0.5f, 0.5f});
    node->Warp()->PushNodes();
    Run(node);
    EXPECT_EQ(node->outputPin->texture, source->output->texture);  // back where it started
    EXPECT_EQ(node->Warp()->RenderCount, 3);

    // Bypassed: the input itself with its counter, and the GPU resources given back.
    node->Passthrough.SetSilently(true);
    node->RefreshStatus();
    EXPECT_EQ(node->Warp()->OutputFbo, nullptr);
    Run(node);
    EXPECT_EQ(node->outputPin->texture, source->output->texture);
    EXPECT_EQ(node->outputPin->changeCounter, source->output->changeCounter);
    EXPECT_EQ(MaxDifference(ReadBack(*node->outputPin->texture), picture), MaxDifference(ReadBack(*source->output->texture), picture));

    // No input: the output is cleared and nothing is rendered.
    node->Passthrough.SetSilently(false);
    node->inputPin->Disconnect(source->output);
    source->output->Disconnect(node->inputPin);
    Run(node);
    EXPECT_EQ(node->outputPin->texture, nullptr);
    EXPECT_EQ(node->Warp()->RenderCount, 3);
}

TEST_F(TextureWarpMeshNodeTest, TheNodeRecordKeepsTheWarpUnderDataSetupWarping)
{
    VTextureWarpMeshNode* node = MakeWarpNode();
    WarpBase* warp = node->Warp();
    warp->Points()[4]->Position.SetSilently({0.4f, 0.6f});
    warp->Offset.SetSilently({0.1f, 0.0f});
    node->window->EditColour = {0.25f, 0.5f, 0.75f};
    const uint32_t warpId = warp->VXId();
    const std::string json = NodeJson(*node);
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    ASSERT_TRUE(doc["Data"].IsObject());
    ASSERT_TRUE(doc["Data"]["Setup"].IsObject());
    const JsonValue& setup = doc["Data"]["Setup"];
    ASSERT_TRUE(setup["EditCol"].IsArray());
    EXPECT_FLOAT_EQ(setup["EditCol"][2].GetFloat(), 0.75f);
    ASSERT_TRUE(setup["Warping"].IsObject());
    EXPECT_EQ(setup["Warping"]["VXId"].GetUint(), warpId);
    EXPECT_EQ(setup["Warping"]["VXType"].GetInt(), 18);
    EXPECT_EQ(setup["Warping"]["WarpNodes"].Size(), 9u);

    // Read back in place of the original: the same ids and the same record.
    const uint32_t nodeId = node->VXId();
    RemoveObject(node);
    VTextureWarpMeshNode* again = FromJson(json, nodeId);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->VXId(), nodeId);
    EXPECT_EQ(again->Warp()->VXId(), warpId);
    EXPECT_EQ(again->Warp()->Points()[4]->Position.Value(), glm::vec2(0.4f, 0.6f));
    EXPECT_EQ(again->window->EditColour, glm::vec3(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(NodeJson(*again), json);

}

TEST_F(TextureWarpMeshNodeTest, ASavedNodeIsRebuiltAroundItsStoredWarpAndARecordWithoutOneGetsAFreshWarp)
{
    VTextureWarpMeshNode* node = MakeWarpNode();
    node->Warp()->Points()[4]->Position.SetSilently({0.4f, 0.6f});
    node->Passthrough.SetSilently(true);
    const uint32_t nodeId = node->VXId(), warpId = node->Warp()->VXId();
    const std::string json = NodeJson(*node);
    RemoveObject(node);

    const size_t objects = MasterObjectCount();
    VTextureWarpMeshNode* again = FromJson(json, nodeId);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(SuppressReadJsonDepth(), 0);
    EXPECT_EQ(again->VXId(), nodeId);
    EXPECT_EQ(again->Warp()->VXId(), warpId);
    EXPECT_EQ(again->Warp()->Points()[4]->Position.Value(), glm::vec2(0.4f, 0.6f));
    EXPECT_TRUE(again->Passthrough.Value());
    EXPECT_EQ(NodeJson(*again), json);
    EXPECT_GT(MasterObjectCount(), objects);

    // Records without the editor data under "Data" / "Setup" make nothing.
    const char* records[] = {
        R"({"VXId": 5000, "VXType": 2})",
        R"({"VXId": 5000, "VXType": 2, "Data": {}})",
        R"({"VXId": 5000, "VXType": 2, "Data": {"Setup": 7}})",
    };
    const size_t before = MasterObjectCount();
    for (const char* record : records)
    {
        SCOPED_TRACE(record);
        EXPECT_EQ(FromJson(record, 5000), nullptr);
        EXPECT_EQ(MasterObjectCount(), before);
        EXPECT_EQ(FindObjectById(5000), nullptr);
    }
    // With the editor data but no readable warp, the node comes back around a fresh warp with
    // its defaults, instead of being left out of the layer with its wires.
    const char* unreadable[] = {
        R"({"VXId": 5000, "VXType": 2, "Data": {"Setup": []}})",
        R"({"VXId": 5000, "VXType": 2, "Data": {"Setup": {"EditCol": [1, 1, 1]}}})",
        R"({"VXId": 5000, "VXType": 2, "Data": {"Setup": {"Warping": 7}}})",
    };
    for (const char* record : unreadable)
    {
        SCOPED_TRACE(record);
        auto* node = FromJson(record, 5000);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->VXId(), 5000u);
        ASSERT_NE(node->Warp(), nullptr);
        EXPECT_TRUE(IsObjectListed(node->Warp()));
        EXPECT_EQ(node->Warp()->Points().size(), 9u);
        RemoveObject(node);
        EXPECT_EQ(MasterObjectCount(), before);
        EXPECT_EQ(FindObjectById(5000), nullptr);
    }
}

TEST_F(TextureWarpMeshNodeTest, TwoCopiesOfANodeHaveIndependentWarpObjects)
{
    VTextureWarpMeshNode* node = MakeWarpNode();
    const std::string json = NodeJson(*node);
    VTextureWarpMeshNode* a = nullptr;
    VTextureWarpMeshNode* b = nullptr;
    {
        ScopedCreationScope paste;
        a = FromJson(json, node->VXId());
    }
    {
        ScopedCreationScope paste;
        b = FromJson(json, node->VXId());
    }
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->Warp(), b->Warp());
    EXPECT_NE(a->Warp()->VXId(), b->Warp()->VXId());
    EXPECT_NE(a->Warp()->VXId(), node->Warp()->VXId());
    a->Warp()->Points()[0]->Position.SetSilently({0.2f, 0.2f});
    EXPECT_EQ(b->Warp()->Points()[0]->Position.Value(), glm::vec2(0.0f));
    EXPECT_EQ(node->Warp()->Points()[0]->Position.Value(), glm::vec2(0.0f));
}

TEST_F(TextureWarpMeshNodeTest, TheEditorOpensAndDrawsInAnImGuiFrameAndItsSplitsAreOneUndoStep)
{
    VTextureWarpMeshNode* node = MakeWarpNode();
    PictureNode* source = Source(TestPicture());
    Wire(source->output, node->inputPin);
    Run(node);

    ImGuiContext* imgui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 720);
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    node->OpenEditor();
    EXPECT_TRUE(node->IsEditorOpen());
    for (int frame = 0; frame < 2; ++frame)
    {
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        node->DrawEditor();
        ImGui::Render();
    }
    EXPECT_NE(ImGui::FindWindowByName(node->window->GetTitle().c_str()), nullptr);
    ImGui::DestroyContext(imgui);

    undo->ClearHistory();
    node->window->CommitSplits(2, 1);
    EXPECT_EQ(node->Warp()->Points().size(), 15u);
    EXPECT_EQ(undo->History().size(), 1u);
    node->window->CommitSplits(9, 1);  // the editor keeps levels within 1..6
    EXPECT_EQ(node->Warp()->SplitsW.Value(), 6);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->Warp()->SplitsW.Value(), 2);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->Warp()->Points().size(), 9u);

    node->window->MovePoint(4, {0.7f, 0.5f});
    EXPECT_EQ(node->Warp()->Engine->GetControlPoint(4), glm::vec2(0.7f, 0.5f));
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->Warp()->Points()[4]->Position.Value(), glm::vec2(0.5f));
    Run(node);  // the next frame takes the undone point into the engine
    EXPECT_EQ(node->Warp()->Engine->GetControlPoint(4), glm::vec2(0.5f));
}

// A bent picture is read bilinear and held at its edges, whichever node made it. Another node's
// picture is a framebuffer's, whose own wrap repeats past its edges (a stretched border took in
// the opposite border) and whose own filter takes the nearest texel where the mesh shrinks it
// (one-pixel stripes came out black or white instead of grey).
TEST_F(TextureWarpMeshNodeTest, ABentPictureKeepsItsEdgesAndIsTheSameWhicheverNodeMadeIt)
{
    const int w = 16, h = 8;
    const Picture borders = RedBlueBorderedPicture(w, h), stripes = StripedPicture(w, h);
    struct Case
    {
        const char* what;
        const Picture& picture;
        float stretch;  // the grid's columns placed at x times this
    } cases[] = {{"stretched twice across", borders, 2.0f}, {"shrunk to half its width", stripes, 0.5f}};
    for (const Case& c : cases)
    {
        Picture uploaded;
        for (bool drawn : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (drawn ? ", drawn by a node" : ", uploaded"));
            VTextureWarpMeshNode* node = MakeWarpNode();
            PictureNode* source = Source(c.picture);
            if (drawn) source->output->SetValue(DrawnByANode(c.picture));
            Wire(source->output, node->inputPin);
            node->Warp()->Smaa.SetSilently(false);
            for (AdvancedWarpNode* point : node->Warp()->Points())
                point->Position.SetSilently(point->Position.Value() * glm::vec2(c.stretch, 1.0f));
            node->Warp()->PushNodes();
            Run(node);
            ASSERT_NE(node->outputPin->texture, nullptr);
            const Picture out = ReadBack(*node->outputPin->texture);
            ASSERT_EQ(out.width, w);
            ASSERT_EQ(out.height, h);
            EXPECT_LT(BentPictureStray(out, c.stretch), 1.5f / 255.0f);
            if (!drawn)
                uploaded = out;
            else
                EXPECT_LT(MaxDifference(out, uploaded), 2.0f / 255.0f);
        }
    }
}
