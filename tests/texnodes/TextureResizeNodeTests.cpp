// The Texture resize node: it adapts once to the first wire's type, stretches a texture into a
// framebuffer of the resolution (against OpenCV's bilinear resize), and in image mode resizes
// with cv::resize or clones an image of the right size; an unconnected image input empties the
// output once, bypass passes the input with its counter, and a saved node comes back bound.
#include "TextureTestKit.h"
#include "catalogue/VLayerWindow.h"
#include "graph/pins/TexturePins.h"
#include "texnodes/TextureResizeNode.h"
#include "texnodes/cv/CvWorkerNode.h"
#include "support/ObjectRecordText.h"

#include <opencv2/imgproc.hpp>
#include <rapidjson/document.h>

using namespace texturetest;

namespace
{
class ImageSourceNode : public VLayerNode
{
public:
    ImageSourceNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        output = static_cast<VCVMatOutput*>(AddOutput(PinDataType_OpenCV, "Output"));
    }
    VCVMatOutput* output;
};

class TextureResizeNodeTest : public TextureNodeTest
{
protected:
    VTextureResizeNode* Adapted(int32_t type)
    {
        auto* node = Make<VTextureResizeNode>(kTextureResizeNodeType);
        if (node)
        {
            EXPECT_TRUE(node->RebuildPins(type, type));
        }
        return node;
    }
};

cv::Mat Colours(int w, int h)
{
    cv::Mat m(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.at<cv::Vec3b>(y, x) = {static_cast<uint8_t>(x * 9), static_cast<uint8_t>(y * 11), static_cast<uint8_t>((x * y) % 251)};
    return m;
}
}  // namespace

TEST_F(TextureResizeNodeTest, AFreshNodeAdaptsOnceToATextureOrAnImage)
{
    auto* node = Make<VTextureResizeNode>(kTextureResizeNodeType);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->inputs.size(), 1u);
    EXPECT_EQ(node->inputs[0]->name, "Input");
    EXPECT_TRUE(node->outputs.empty());
    EXPECT_EQ(node->nodeFlags, 0x1013u);
    Run(node);  // nothing bound yet: nothing happens
    EXPECT_FALSE(node->RebuildPins(PinDataType_Float, PinDataType_Float));
    EXPECT_FALSE(node->RebuildPins(PinDataType_Texture, PinDataType_OpenCV));
    ASSERT_TRUE(node->RebuildPins(PinDataType_OpenCV, PinDataType_OpenCV));
    const char* names[] = {"Input", "Resolution"};
    ASSERT_EQ(node->inputs.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(node->inputs[i]->name, names[i]);
    EXPECT_EQ(node->inputs[0]->DataTypeId(), PinDataType_OpenCV);
    ASSERT_EQ(node->outputs.size(), 1u);
    EXPECT_EQ(node->outputs[0]->name, "Output");
    EXPECT_EQ(node->outputs[0]->DataTypeId(), PinDataType_OpenCV);
    EXPECT_NE(node->imageIn, nullptr);
    EXPECT_NE(node->imageOut, nullptr);
    EXPECT_EQ(node->textureIn, nullptr);
    EXPECT_EQ(node->resolutionPin->GetValue(), glm::ivec2(960, 540));
    EXPECT_EQ(node->nodeFlags & 0x11u, 0u);  // fixed now, and no texture preview
}

TEST_F(TextureResizeNodeTest, ATextureIsStretchedToTheResolution)
{
    const Picture picture = MakePicture(40, 20, [](int x, int y) {
        return Rgba{std::round(x * 6.0f) / 255.0f, std::round(y * 12.0f) / 255.0f, 0.5f, 1.0f};
    });
    auto* node = Adapted(PinDataType_Texture);
    ASSERT_NE(node, nullptr);
    Wire(Source(picture)->output, node->textureIn);
    node->resolutionPin->value.SetSilently({80, 30});
    Run(node);
    ASSERT_NE(node->textureOut->texture, nullptr);
    const Picture out = ReadBack(*node->textureOut->texture);
    ASSERT_EQ(out.width, 80);
    ASSERT_EQ(out.height, 30);
    cv::Mat in(20, 40, CV_32FC4);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
        {
            const Rgba c = picture.At(x, y);
            in.at<cv::Vec4f>(y, x) = {c[0], c[1], c[2], c[3]};
        }
    cv::Mat reference;
    cv::resize(in, reference, cv::Size(80, 30), 0.0, 0.0, cv::INTER_LINEAR);
    float largest = 0.0f;
    for (int y = 1; y < 29; ++y)
        for (int x = 1; x < 79; ++x)
            for (int k = 0; k < 4; ++k) largest = std::max(largest, std::fabs(out.At(x, y)[k] - reference.at<cv::Vec4f>(y, x)[k]));
    EXPECT_LT(largest, 2.0f / 255.0f);
    EXPECT_EQ(node->renderCount, 1);
    Run(node);
    EXPECT_EQ(node->renderCount, 1);
    // The input's own size still renders a copy.
    node->resolutionPin->value.SetSilently({40, 20});
    Run(node);
    EXPECT_EQ(node->renderCount, 2);
    EXPECT_LT(MaxDifference(ReadBack(*node->textureOut->texture), picture), 0.5f / 255.0f);
    // A resolution of 0 empties the output.
    node->resolutionPin->value.SetSilently({0, 20});
    Run(node);
    EXPECT_EQ(node->textureOut->texture, nullptr);
}

// Stretched or shrunk, the picture is read bilinear and held at its edges, as OpenCV's bilinear
// resize reads it, over every pixel and whichever node made it: an uploaded picture, or another
// node's framebuffer picture, whose own filter takes the nearest texel when it is shrunk (stripes
// one pixel wide came out black or white, not grey) and whose own wrap repeats past its edges (a
// stretched picture's border column took in part of the opposite one).
TEST_F(TextureResizeNodeTest, ATextureIsResampledBilinearToItsEdgesWhicheverNodeMadeIt)
{
    const Picture halves = MakePicture(4, 2, [](int x, int) { return x < 2 ? Rgba{1, 0, 0, 1} : Rgba{0, 0, 1, 1}; });
    const Picture stripes = MakePicture(8, 6, [](int x, int y) {
        const float v = static_cast<float>((x + y) % 2);
        return Rgba{v, v, v, 1};
    });
    const struct
    {
        const char* what;
        const Picture& picture;
        glm::ivec2 size;
    } cases[] = {{"halves stretched", halves, {8, 2}},
                 {"halves stretched unevenly", halves, {10, 5}},
                 {"stripes halved", stripes, {4, 3}},
                 {"stripes shrunk unevenly", stripes, {3, 5}}};
    for (const auto& c : cases)
        for (bool drawn : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (drawn ? ", drawn by a node" : ", uploaded"));
            auto* node = Adapted(PinDataType_Texture);
            ASSERT_NE(node, nullptr);
            PictureNode* source = Source(c.picture);
            if (drawn) source->output->SetValue(DrawnByANode(c.picture));
            Wire(source->output, node->textureIn);
            node->resolutionPin->value.SetSilently(c.size);
            Run(node);
            ASSERT_NE(node->textureOut->texture, nullptr);
            const Picture out = ReadBack(*node->textureOut->texture);
            ASSERT_EQ(out.width, c.size.x);
            ASSERT_EQ(out.height, c.size.y);
            cv::Mat in(c.picture.height, c.picture.width, CV_32FC4);
            for (int y = 0; y < c.picture.height; ++y)
                for (int x = 0; x < c.picture.width; ++x)
                {
                    const Rgba p = c.picture.At(x, y);
                    in.at<cv::Vec4f>(y, x) = {p[0], p[1], p[2], p[3]};
                }
            cv::Mat reference;
            cv::resize(in, reference, cv::Size(c.size.x, c.size.y), 0.0, 0.0, cv::INTER_LINEAR);
            float largest = 0.0f;
            glm::ivec2 at(0);
            for (int y = 0; y < out.height; ++y)
                for (int x = 0; x < out.width; ++x)
                    for (int k = 0; k < 4; ++k)
                    {
                        const float d = std::fabs(out.At(x, y)[k] - reference.at<cv::Vec4f>(y, x)[k]);
                        if (d > largest) largest = d, at = {x, y};
                    }
            EXPECT_LT(largest, 2.0f / 255.0f) << "at " << at.x << "," << at.y;
        }
}

// Bypassed in texture mode, the node hands on its input unscaled and gives its framebuffer
// back; once the bypass ends the next update draws the resolution again.
TEST_F(TextureResizeNodeTest, ABypassedTextureResizePassesItsInputAndDrawsAgainAfterwards)
{
    auto* node = Adapted(PinDataType_Texture);
    ASSERT_NE(node, nullptr);
    PictureNode* source = Source(TestPicture());
    Wire(source->output, node->textureIn);
    node->resolutionPin->value.SetSilently({64, 36});
    Run(node);
    ASSERT_EQ(node->renderCount, 1);
    node->Passthrough.SetSilently(true);
    Run(node);
    EXPECT_EQ(node->textureOut->texture, source->output->texture);
    EXPECT_EQ(node->renderTarget, nullptr);
    EXPECT_EQ(node->vramMB, 0.0f);
    EXPECT_EQ(node->renderCount, 1);
    node->Passthrough.SetSilently(false);
    Run(node);
    EXPECT_EQ(node->renderCount, 2);
    ASSERT_NE(node->textureOut->texture, nullptr);
    EXPECT_EQ(node->textureOut->texture->GetWidth(), 64);
    EXPECT_EQ(node->textureOut->texture->GetHeight(), 36);
}

// A resolution the GPU refuses leaves the node the framebuffer EnsureFbo stands in with: it is
// drawn once for the change, not again every frame while nothing changes.
TEST_F(TextureResizeNodeTest, AResolutionTheGpuRefusesIsDrawnOnceUntilSomethingChanges)
{
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    ASSERT_GT(most, 0);
    const Picture picture = MakePicture(40, 20, [](int x, int y) {
        return Rgba{std::round(x * 6.0f) / 255.0f, std::round(y * 12.0f) / 255.0f, 0.5f, 1.0f};
    });
    auto* node = Adapted(PinDataType_Texture);
    ASSERT_NE(node, nullptr);
    Wire(Source(picture)->output, node->textureIn);
    node->resolutionPin->value.SetSilently({80, 30});
    Run(node);
    ASSERT_EQ(node->renderCount, 1);
    node->resolutionPin->value.SetSilently({most + 1, 30});
    Run(node);
    const int drawn = node->renderCount;
    ASSERT_NE(node->textureOut->texture, nullptr);
    for (int i = 0; i < 3; ++i) Run(node);
    EXPECT_EQ(node->renderCount, drawn) << "drawn again with nothing changed";
    node->resolutionPin->value.SetSilently({40, 20});
    Run(node);
    EXPECT_EQ(node->renderCount, drawn + 1);
    EXPECT_LT(MaxDifference(ReadBack(*node->textureOut->texture), picture), 0.5f / 255.0f);
}

TEST_F(TextureResizeNodeTest, AnImageIsResizedOrClonedAndAnUnconnectedInputEmptiesTheOutputOnce)
{
    auto* node = Adapted(PinDataType_OpenCV);
    ASSERT_NE(node, nullptr);
    // Unconnected: the output is emptied once, then the node idles.
    StoreImageClone(*node->imageOut, Colours(4, 4));
    Run(node);
    EXPECT_TRUE(node->imageOut->image->empty());
    const int32_t emptied = node->imageOut->changeCounter;
    Run(node);
    EXPECT_EQ(node->imageOut->changeCounter, emptied);

    auto* source = CreateObjectWithNewId<ImageSourceNode>(glm::vec2(0.0f));
    const cv::Mat image = Colours(24, 16);
    StoreImageClone(*source->output, image);
    Wire(source->output, node->imageIn);
    node->resolutionPin->value.SetSilently({36, 10});
    Run(node);
    cv::Mat reference;
    cv::resize(image, reference, cv::Size(36, 10), 0.0, 0.0, cv::INTER_LINEAR);
    ASSERT_EQ(node->imageOut->image->size(), cv::Size(36, 10));
    EXPECT_EQ(cv::norm(*node->imageOut->image, reference, cv::NORM_INF), 0.0);
    const int32_t resized = node->imageOut->changeCounter;
    Run(node);
    EXPECT_EQ(node->imageOut->changeCounter, resized);  // nothing new

    // The image's own size: a clone, not the same pixels.
    node->resolutionPin->value.SetSilently({24, 16});
    Run(node);
    EXPECT_EQ(cv::norm(*node->imageOut->image, image, cv::NORM_INF), 0.0);
    EXPECT_NE(node->imageOut->image->data, source->output->image->data);
    EXPECT_NE(node->imageOut->changeCounter, resized);

    // Bypassed: the input's matrix and counter.
    node->Passthrough.SetSilently(true);
    Run(node);
    EXPECT_EQ(node->imageOut->image, source->output->image);
    EXPECT_EQ(node->imageOut->changeCounter, source->output->changeCounter);
}

TEST_F(TextureResizeNodeTest, ASavedNodeComesBackWithItsPinsBound)
{
    auto* node = Adapted(PinDataType_Texture);
    ASSERT_NE(node, nullptr);
    node->resolutionPin->value.SetSilently({320, 200});
    const std::string json = vxtest::ObjectRecordText(*node);
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    ASSERT_FALSE(doc.HasParseError());
    EXPECT_EQ(doc["Data"].MemberCount(), 0u);
    auto* again = dynamic_cast<VTextureResizeNode*>(CreateNodeWithId(7300, doc, kTextureResizeNodeType, nullptr, glm::vec2(0.0f)));
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->inputs.size(), 2u);
    EXPECT_NE(again->textureIn, nullptr);
    EXPECT_NE(again->textureOut, nullptr);
    ASSERT_NE(again->resolutionPin, nullptr);
    EXPECT_EQ(again->resolutionPin->GetValue(), glm::ivec2(320, 200));
    EXPECT_EQ(again->nodeFlags & 0x1u, 0u);
    ASSERT_NE(FindNodeCatalogueEntry(kTextureResizeNodeType), nullptr);
    EXPECT_EQ(FindNodeCatalogueEntry(kTextureResizeNodeType)->Description,
              "Resize specified texture input by given width and height");
}

// A wired resolution can ask for any size. One OpenCV cannot make (its pixel count overflows)
// or one that would take gigabytes is refused: the node says so, its output is empty, and the
// next usable size resizes again. Nothing is thrown out of the update.
TEST_F(TextureResizeNodeTest, AnImageSizeThatCannotBeHeldIsRefusedWithoutEndingTheProgram)
{
    auto* node = Adapted(PinDataType_OpenCV);
    ASSERT_NE(node, nullptr);
    auto* source = CreateObjectWithNewId<ImageSourceNode>(glm::vec2(0.0f));
    StoreImageClone(*source->output, Colours(24, 16));
    Wire(source->output, node->imageIn);
    const glm::ivec2 refused[] = {{65536, 65536}, {40000, 40000}, {2147483647, 2}};
    for (const glm::ivec2 size : refused)
    {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        node->resolutionPin->value.SetSilently({12, 8});
        Run(node);
        ASSERT_EQ(node->imageOut->image->size(), cv::Size(12, 8));
        node->resolutionPin->value.SetSilently(size);
        EXPECT_NO_THROW(Run(node));
        EXPECT_TRUE(!node->imageOut->image || node->imageOut->image->empty());
        EXPECT_NE(node->statusBits & NodeStatus_InvalidInputOutput, 0u);
    }
    node->resolutionPin->value.SetSilently({12, 8});
    Run(node);
    ASSERT_NE(node->imageOut->image, nullptr);
    EXPECT_EQ(node->imageOut->image->size(), cv::Size(12, 8));
    EXPECT_EQ(node->statusBits & NodeStatus_InvalidInputOutput, 0u);
}

TEST_F(TextureResizeNodeTest, AnImageGivenBackInAnIdleFrameIsResizedAgainWhenTheNodeRunsOnAStillInput)
{
    auto* node = Adapted(PinDataType_OpenCV);
    ASSERT_NE(node, nullptr);
    auto* source = CreateObjectWithNewId<ImageSourceNode>(glm::vec2(0.0f));
    const cv::Mat image = Colours(24, 16);
    StoreImageClone(*source->output, image);
    Wire(source->output, node->imageIn);
    cv::Mat reference;
    cv::resize(image, reference, cv::Size(36, 10), 0.0, 0.0, cv::INTER_LINEAR);
    // Resized to a new size, and at the image's own size (a clone).
    const glm::ivec2 sizes[] = {{36, 10}, {24, 16}};
    for (const glm::ivec2 size : sizes)
    {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        node->resolutionPin->value.SetSilently(size);
        Run(node);
        ASSERT_NE(node->imageOut->image, nullptr);
        ASSERT_EQ(node->imageOut->image->size(), cv::Size(size.x, size.y));
        // A frame in which the layer did not run gives the matrix back...
        node->ranThisFrame = false;
        node->OnFrameEnd();
        EXPECT_TRUE(!node->imageOut->image || node->imageOut->image->empty());
        const int32_t released = node->imageOut->changeCounter;
        // ...and the next run on the same, unchanged input makes it again, as a new version.
        Run(node);
        ASSERT_NE(node->imageOut->image, nullptr);
        ASSERT_EQ(node->imageOut->image->size(), cv::Size(size.x, size.y));
        EXPECT_EQ(cv::norm(*node->imageOut->image, size.x == 36 ? reference : image, cv::NORM_INF), 0.0);
        EXPECT_NE(node->imageOut->changeCounter, released);
    }
    // Unconnected, idle frames leave the output empty and its version still.
    node->imageIn->RemoveConnections();
    node->imageIn->Disconnect(static_cast<VNodeOutput*>(nullptr));
    Run(node);
    EXPECT_TRUE(!node->imageOut->image || node->imageOut->image->empty());
    const int32_t emptied = node->imageOut->changeCounter;
    node->ranThisFrame = false;
    node->OnFrameEnd();
    Run(node);
    EXPECT_TRUE(!node->imageOut->image || node->imageOut->image->empty());
    EXPECT_EQ(node->imageOut->changeCounter, emptied);
}

// The node editor's add-node menu makes the node typed for the row chosen: offered for an image
// pin it takes images, offered for a texture pin textures; a row of another type adds nothing.
TEST_F(TextureResizeNodeTest, TheAddNodeMenuMakesTheNodeTypedForTheChosenRow)
{
    VLayerWindow window;
    for (const int32_t type : {PinDataType_OpenCV, PinDataType_Texture})
    {
        SCOPED_TRACE(type);
        auto* node = dynamic_cast<VTextureResizeNode*>(window.AddNodeFromMenu(kTextureResizeNodeType, type, type));
        ASSERT_NE(node, nullptr);
        window.ApplyPendingEdits();
        ASSERT_EQ(node->inputs.size(), 2u);
        EXPECT_EQ(node->inputs[0]->DataTypeId(), type);
        ASSERT_EQ(node->outputs.size(), 1u);
        EXPECT_EQ(node->outputs[0]->DataTypeId(), type);
        EXPECT_EQ(node->nodeFlags & 0x1u, 0u) << "typed for good";
        EXPECT_EQ(node->imageIn != nullptr, type == PinDataType_OpenCV);
        EXPECT_EQ(node->textureIn != nullptr, type == PinDataType_Texture);
    }
    const size_t count = window.nodes.size();
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(window.AddNodeFromMenu(kTextureResizeNodeType, PinDataType_Float, PinDataType_Float), nullptr);
    window.ApplyPendingEdits();
    EXPECT_EQ(window.nodes.size(), count);
}

// A node still waiting for its type (as a file or "Recreate node" leaves it: its input alone)
// takes the type of a wire dropped on that input: it gets its Resolution and Output pins and the
// wire ends at the new input. And when the node takes its pins while a wire is dragged from its
// old input, or waits to link to it, the window lets go of that pin before it is deleted.
TEST_F(TextureResizeNodeTest, AWireDroppedOnAnUntypedNodeTypesItAndTheOldPinIsLetGo)
{
    enum Step
    {
        Step_DropOnInput,     // a texture wire dropped on the untyped input
        Step_DraggedFromPin,  // typed while a wire is dragged from the old input
        Step_PendingWire,     // typed while a queued wire waits to link to the old input
    };
    for (const Step step : {Step_DraggedFromPin, Step_PendingWire, Step_DropOnInput})
    {
        SCOPED_TRACE(step);
        VLayerWindow window;
        auto* node = dynamic_cast<VTextureResizeNode*>(CreateNodeOfType(kTextureResizeNodeType, &window, glm::vec2(240, 0)));
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(window.AddNode(node));
        auto* source = CreateObjectWithNewId<PictureNode>(glm::vec2(0.0f));
        ASSERT_TRUE(window.AddNode(source));
        ASSERT_EQ(node->inputs.size(), 1u);
        VNodeInputOutput* old = node->inputs[0];
        window.wireDrag = std::make_shared<VXDummyConnectionFarm>();
        if (step == Step_DropOnInput)
        {
            window.wireDrag->entries.push_back({source->output, old, glm::vec2(0.0f)});
            ASSERT_TRUE(window.CreateConnectionFromDrag(old, PinDataType_Texture));
            window.ApplyPendingEdits();
            ASSERT_EQ(node->inputs.size(), 2u);
            EXPECT_EQ(node->inputs[1]->name, "Resolution");
            ASSERT_EQ(node->outputs.size(), 1u);
            EXPECT_EQ(node->outputs[0]->DataTypeId(), PinDataType_Texture);
            EXPECT_EQ(node->nodeFlags & 0x1u, 0u);
            EXPECT_EQ(node->inputs[0]->connections, (std::vector<VNodeOutput*>{source->output}));
            ASSERT_NE(window.wireDrag, nullptr);
            EXPECT_EQ(window.wireDrag->entries[0].target, node->inputs[0]);
            continue;
        }
        if (step == Step_DraggedFromPin)
            window.wireDrag->entries.push_back({old, nullptr, glm::vec2(0.0f)});
        else
            window.AddPendingConnection(NewConnection(source->output, old));
        ASSERT_TRUE(node->RebuildPins(PinDataType_Texture, PinDataType_Texture));
        if (step == Step_DraggedFromPin)
            EXPECT_EQ(window.wireDrag, nullptr);
        else
            EXPECT_TRUE(window.pendingConnections.empty());
        window.ApplyPendingEdits();
    }
}
