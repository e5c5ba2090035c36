// Get texture, Texture resolution and Set texture against real canvases: the stage answers the
// content texture and resolution of the object a Mapping, Viewport-object or Canvas input names,
// and a Set texture node's picture becomes the canvas's content for the frame.
#include "stage/objects/ObjectsTestKit.h"

#include "core/object/vocabulary/PinDataTypeTables.h"
#include "graph/GraphLinks.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "texnodes/TextureBridgeNodes.h"
#include "stage/StageQueries.h"

#include <epoxy/gl.h>
#include <glm/gtc/type_precision.hpp>

using namespace objectstest;
using namespace stagetest;

namespace
{
struct TextureBridgeStagePlayingLayer : LayerState
{
    bool IsActive() const override { return true; }
    bool IsPlaying() const override { return true; }
    float LayerFade() const override { return 1.0f; }
    float MasterFadeValue() const override { return 1.0f; }
    bool IsMuted() const override { return false; }
};

// Answers OwningLayer from a plain pointer, so the test can give the node a layer without building
// one. The pointer is not owned and stays null until the test sets it.
class LayerSetTextureNode : public VSetTextureNode
{
public:
    LayerSetTextureNode(uint32_t id, const glm::vec2& position) : VSetTextureNode(id, position) {}
    LayerState* OwningLayer() override { return layer; }
    LayerState* layer = nullptr;
};

class TextureBridgeStageTest : public ObjectsTest
{
protected:
    void SetUp() override
    {
        // The pin table is built before the base fixture starts and the node catalogue after it.
        // TearDown frees the catalogue first, while the base fixture is still up.
        BuildPinDataTypeTable();
        ObjectsTest::SetUp();
        ASSERT_TRUE(BuildNodeCatalogue({}));
    }
    void TearDown() override
    {
        FreeNodeCatalogue();
        ObjectsTest::TearDown();
    }
    // Reads one pixel at half the width and height, (32, 18) for a 64 x 36 texture. A null texture
    // or one without a framebuffer gives (0, 0, 0, 0), so the caller's comparison fails instead of
    // the test crashing.
    static glm::u8vec4 Middle(const NodeTextureRef& texture)
    {
        glm::u8vec4 px(0);
        if (!texture || !texture->Framebuffer()) return px;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, texture->Framebuffer()->GetId());
        glReadPixels(texture->GetWidth() / 2, texture->GetHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &px);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return px;
    }
    // Steps one frame by hand. The node runs after the frame start and before the stage's pass and
    // the canvases' update, so its picture is already handed over when they run. No graph
    // evaluates the node here, hence ranThisFrame is set directly.
    void Frame(VLayerNode* node)
    {
        root->BeginFrame();
        node->ranThisFrame = true;
        node->Update(nullptr);
        UpdateStageObjects();
        for (VCanvas* canvas : root->CanvasCollection.items) canvas->UpdateActor();
    }
    // Nodes hold a bare pointer to this member, which outlives TearDown because fixture members
    // are destroyed after it.
    TextureBridgeStagePlayingLayer layer;
};
}  // namespace

TEST_F(TextureBridgeStageTest, SetTextureFillsTheCanvasAndGetTextureReadsItBack)
{
    VCanvas* canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(64, 36));
    root->AddActor(canvas);
    UpdateStageObjects();

    auto* set = CreateObjectWithNewId<LayerSetTextureNode>(glm::vec2(0.0f));
    set->layer = &layer;
    // The rebuild decides the class of the front input, so it must come before the unchecked cast
    // to VXMappingInput below.
    ASSERT_TRUE(set->RebuildPins(PinDataType_Mapping, -1));
    static_cast<VXMappingInput*>(set->inputs.front())->reference.SetSilently(canvas);
    set->texturePin->SetTexture(SolidTexture(64, 36, {0, 1, 1, 1}));
    Frame(set);
    EXPECT_EQ(Middle(canvas->GetContentTexture()), glm::u8vec4(0, 255, 255, 255));

    // Get texture through each of the object inputs; the canvas's content is the result.
    for (int32_t type : {PinDataType_Mapping, PinDataType_Canvas, PinDataType_ViewportObject})
    {
        SCOPED_TRACE(type);
        auto* get = CreateObjectWithNewId<VGetTextureNode>(glm::vec2(0.0f), true);
        ASSERT_NE(get, nullptr);
        ASSERT_TRUE(get->RebuildPins(type, PinDataType_Texture));
        auto* input = get->inputs.front();
        // The front pin's class depends on the type in this round, so each class is tried; a pin
        // of none of them would be left without a reference.
        if (auto* mapping = dynamic_cast<VXMappingInput*>(input)) mapping->reference.SetSilently(canvas);
        if (auto* canvasPin = dynamic_cast<VCanvasInput*>(input)) canvasPin->reference.SetSilently(canvas);
        if (auto* element = dynamic_cast<VFullElementInput*>(input)) element->reference.SetSilently(canvas);
        // Updated directly, not through Frame: no new frame begins, so the canvas still holds the
        // cyan picture.
        get->ranThisFrame = true;
        get->Update(nullptr);
        auto* result = static_cast<VTextureOutput*>(get->outputs.front());
        ASSERT_NE(result->texture, nullptr);
        // Equal ids show that the node hands on the canvas's own texture; the pixel check alone
        // would also accept a copy.
        EXPECT_EQ(result->texture->GetId(), canvas->GetContentTexture()->GetId());
        EXPECT_EQ(Middle(result->texture), glm::u8vec4(0, 255, 255, 255));
    }

    // Texture resolution of the mapped canvas; none without one.
    auto* size = CreateObjectWithNewId<VGetTextureResolutionNode>(glm::vec2(0.0f), true);
    ASSERT_NE(size, nullptr);
    ASSERT_TRUE(size->RebuildPins(PinDataType_Mapping, PinDataType_Resolution));
    auto* out = static_cast<VXResolutionOutput*>(size->outputs.front());
    // Updated first with no canvas referenced, then again on the same node, so the change from (0,
    // 0) to (64, 36) comes from the reference alone.
    size->Update(nullptr);
    EXPECT_EQ(out->value, glm::ivec2(0, 0));
    static_cast<VXMappingInput*>(size->inputs.front())->reference.SetSilently(canvas);
    size->Update(nullptr);
    EXPECT_EQ(out->value, glm::ivec2(64, 36));
}
