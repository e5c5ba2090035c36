// A node's VX Object input that names a video output turns into that output's delayed picture:
// the outputs answer the stage pin slot with what the output's readers see, delay included,
// and any other object gives no texture.
#include "outputs/VideoOutputTestKit.h"

#include "core/object/vocabulary/PinDataTypeTables.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/TexturePins.h"

namespace
{
class VideoOutputTexturePinTest : public vxtest::VideoOutputTest
{
};
}  // namespace

TEST_F(VideoOutputTexturePinTest, AVideoOutputGivesItsDelayedPictureToATextureOutput)
{
    BuildPinDataTypeTable();
    ASSERT_TRUE(static_cast<bool>(GetStagePinLinks().videoOutputDelayedTexture));
    VideoOutput* output = Output({8, 8});
    output->Override.SetSilently(6);
    output->SetDelayFrames(1);
    for (float red : {0.2f, 0.6f})
    {
        output->Color.SetSilently({red, 0.0f, 0.0f});
        output->RenderContent();
    }

    auto* node = CreateObjectWithNewId<VLayerNode>(4, glm::vec2(0.0f));
    auto* input = dynamic_cast<VXObjectInput*>(node->AddInput(PinDataType_VXObject, "Input"));
    auto* result = dynamic_cast<VTextureOutput*>(node->AddOutput(PinDataType_Texture, "Result"));
    ASSERT_NE(input, nullptr);
    ASSERT_NE(result, nullptr);
    input->reference.SetSilently(output);
    ASSERT_TRUE(ConvertPinValue(input, result, PinConversion_ObjectToTexture));
    ASSERT_NE(result->texture, nullptr);
    // One frame of delay: the first picture.
    EXPECT_EQ(TexturePixelTop(*result->texture, 3, 3)[0], 51);
    EXPECT_EQ(result->texture->GetId(), output->GetDelayedTexture()->GetId());

    // The node itself is no video output.
    input->reference.SetSilently(node);
    EXPECT_FALSE(ConvertPinValue(input, result, PinConversion_ObjectToTexture));
    EXPECT_EQ(result->texture, nullptr);
}
