// The blur, erode, edge detection and vignette nodes on real framebuffers, read back with
// glReadPixels and compared with OpenCV on the CPU (filter2D with the Gaussian kernel, erode
// and dilate, Sobel) or with the vignette formula; pass-through cases, drawing only on a
// change, and each node made by its maker and read back from its record.
#include "TextureCvKit.h"
#include "texnodes/FilterNodes.h"
#include "catalogue/NodeTypeFilters.h"
#include "support/ObjectRecordText.h"

#include <opencv2/imgproc.hpp>
#include <limits>
#include <rapidjson/document.h>

using namespace texturetest;

namespace
{
class FilterNodeTest : public TextureNodeTest
{
protected:
    // The node with the test picture wired into its "Input", run once.
    template <class T>
    T* Filter(int type, const Picture& picture)
    {
        T* node = Make<T>(type);
        Wire(Source(picture)->output, node->inputPin);
        return node;
    }
};

// The largest difference over the pixels at least `margin` from every border.
float InteriorDifference(const Picture& a, const Picture& b, int margin)
{
    float d = 0.0f;
    for (int y = margin; y < a.height - margin; ++y)
        for (int x = margin; x < a.width - margin; ++x)
            for (int c = 0; c < 4; ++c) d = std::max(d, std::fabs(a.At(x, y)[c] - b.At(x, y)[c]));
    return d;
}

// A picture with detail on every scale: stripes, a disc and a ramp, all opaque.
Picture Detailed(int w, int h)
{
    return MakePicture(w, h, [&](int x, int y) {
        const float disc = std::hypot(x - w * 0.6f, y - h * 0.4f) < h * 0.25f ? 1.0f : 0.0f;
        return Rgba{(x / 3) % 2 ? 0.9f : 0.1f, disc, static_cast<float>(x + y) / (w + h), 1.0f};
    });
}

// Quantised to the 8 bits the uploaded picture holds.
Picture FilterAs8Bit(const Picture& p)
{
    return Apply(p, [](Rgba c, int, int) {
        for (float& v : c) v = std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f;
        return c;
    });
}

constexpr float kFilterTolerance = 2.0f / 255.0f;
}  // namespace

TEST_F(FilterNodeTest, BlurMatchesFilter2DWithTheGaussianKernelAndKeepsBordersBright)
{
    const Picture picture = FilterAs8Bit(Detailed(64, 40));
    auto* node = Filter<VTextureBlurNode>(kTextureBlurNodeType, picture);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->nodeFlags, 0x12u);
    struct Case
    {
        int size;
        float sigma;
    } cases[] = {{5, 2.5f}, {9, 1.5f}, {4, 3.0f}, {1, 2.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        node->sizePin->value.SetSilently(c.size);
        node->strengthPin->value.SetSilently(c.sigma);
        Run(node);
        ASSERT_NE(node->outputPin->texture, nullptr);
        const int radius = c.size / 2;
        cv::Mat k(2 * radius + 1, 1, CV_32F);
        for (int i = -radius; i <= radius; ++i) k.at<float>(i + radius) = std::exp(-0.5f * i * i / (c.sigma * c.sigma));
        k /= cv::sum(k)[0];
        cv::Mat expected;
        cv::filter2D(ToMat(picture), expected, CV_32F, k * k.t(), cv::Point(-1, -1), 0.0, cv::BORDER_CONSTANT);
        const Picture out = ReadBack(*node->outputPin->texture);
        EXPECT_LT(InteriorDifference(out, FromMat(expected), radius), kFilterTolerance);
    }
    // A flat picture stays flat up to its borders: samples outside are left out, not black.
    const Picture flat = MakePicture(24, 16, [](int, int) { return Rgba{0.6f, 0.6f, 0.6f, 1.0f}; });
    auto* flatNode = Filter<VTextureBlurNode>(kTextureBlurNodeType, flat);
    flatNode->sizePin->value.SetSilently(9);
    Run(flatNode);
    EXPECT_LT(MaxDifference(ReadBack(*flatNode->outputPin->texture), FilterAs8Bit(flat)), kFilterTolerance);
    EXPECT_GT(flatNode->vramMB, 0.0f);
}

TEST_F(FilterNodeTest, BlurWithoutSizeOrStrengthPassesTheInputOn)
{
    auto* node = Filter<VTextureBlurNode>(kTextureBlurNodeType, TestPicture());
    Run(node);
    ASSERT_NE(node->renderTarget, nullptr);
    const NodeTextureRef input = node->inputPin->ReadTexture();
    for (auto [size, strength] : {std::pair{0, 2.5f}, std::pair{5, 0.0f}, std::pair{5, -1.0f}})
    {
        node->sizePin->value.SetSilently(size);
        node->strengthPin->value.SetSilently(strength);
        Run(node);
        EXPECT_EQ(node->outputPin->texture, input);
        EXPECT_EQ(node->outputPin->changeCounter, node->inputPin->changeCounter);
        EXPECT_EQ(node->renderTarget, nullptr);
        EXPECT_EQ(node->intermediate, nullptr);
        EXPECT_EQ(node->vramMB, 0.0f);
    }
    // Back to a blur: drawn again, and a repeated frame does not draw.
    node->sizePin->value.SetSilently(5);
    node->strengthPin->value.SetSilently(2.5f);
    const int before = node->renderCount;
    Run(node);
    EXPECT_GT(node->renderCount, before);
    const int after = node->renderCount;
    Run(node);
    EXPECT_EQ(node->renderCount, after);
    // Bypass passes the input on too.
    node->Passthrough.SetSilently(true);
    Run(node);
    EXPECT_EQ(node->outputPin->texture, input);
}

// A wired Strength may be anything. One that is no number passes the input on, as a negative
// one does; one too wide for the weights to be told apart (an infinity, or near the float's
// top) draws the even blur its width stands for, not a transparent picture.
TEST_F(FilterNodeTest, ABlurStrengthThatIsNoNumberOrBeyondReachStillGivesAPicture)
{
    const Picture picture = FilterAs8Bit(Detailed(40, 24));
    auto* node = Filter<VTextureBlurNode>(kTextureBlurNodeType, picture);
    ASSERT_NE(node, nullptr);
    node->sizePin->value.SetSilently(7);
    node->strengthPin->value.SetSilently(1.0e4f);
    Run(node);
    ASSERT_NE(node->outputPin->texture, nullptr);
    const Picture even = ReadBack(*node->outputPin->texture);
    for (float wide : {INFINITY, 1.0e38f, std::numeric_limits<float>::max()})
    {
        SCOPED_TRACE(wide);
        node->strengthPin->value.SetSilently(wide);
        Run(node);
        ASSERT_NE(node->outputPin->texture, nullptr);
        EXPECT_LT(MaxDifference(ReadBack(*node->outputPin->texture), even), 0.5f / 255.0f);
    }
    node->strengthPin->value.SetSilently(std::nanf(""));
    Run(node);
    EXPECT_EQ(node->outputPin->texture, node->inputPin->ReadTexture());
    EXPECT_EQ(node->renderTarget, nullptr);
}

TEST_F(FilterNodeTest, ErodeAndDilateMatchOpenCv)
{
    const Picture picture = FilterAs8Bit(Detailed(48, 30));
    auto* node = Filter<VXTextureErodeNode>(kTextureErodeNodeType, picture);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->kernelSizePin->GetValue(), 3);
    EXPECT_TRUE(node->minPin->GetValue());
    struct Case
    {
        int kernelSize;
        bool min;
        int cvSize;  // the square OpenCV kernel the node's offsets cover
    } cases[] = {{3, true, 3}, {2, true, 3}, {5, true, 5}, {3, false, 3}, {6, false, 7}, {-1, true, 1}, {0, false, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kernelSize);
        node->kernelSizePin->value.SetSilently(c.kernelSize);
        node->minPin->value.SetSilently(c.min);
        Run(node);
        const cv::Mat kernel = cv::Mat::ones(c.cvSize, c.cvSize, CV_8U);
        cv::Mat expected;
        // Outside the picture counts as white for the minimum and opaque black for the maximum.
        if (c.min) cv::erode(ToMat(picture), expected, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar::all(1));
        else cv::dilate(ToMat(picture), expected, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0, 1));
        EXPECT_LT(MaxDifference(ReadBack(*node->outputPin->texture), FromMat(expected)), kFilterTolerance);
    }
    const int count = node->renderCount;
    Run(node);
    EXPECT_EQ(node->renderCount, count);
    node->Passthrough.SetSilently(true);
    Run(node);
    node->RefreshStatus();
    EXPECT_EQ(node->renderTarget, nullptr);
    EXPECT_EQ(node->vramMB, 0.0f);
}

TEST_F(FilterNodeTest, EdgeDetectionIsTheInvertedSobelMagnitudeOrBlackEdgesOnWhite)
{
    const Picture picture = FilterAs8Bit(Apply(Detailed(40, 28), [](Rgba c, int x, int) {
        c[3] = x < 20 ? 1.0f : 0.6f;
        return c;
    }));
    auto* node = Filter<VXTextureSobelEdgeDetectionNode>(kEdgeDetectionNodeType, picture);
    ASSERT_NE(node, nullptr);
    Run(node);
    const cv::Mat in = ToMat(picture);
    cv::Mat dx, dy;
    cv::Sobel(in, dx, CV_32F, 1, 0, 3, 1.0, 0.0, cv::BORDER_REPLICATE);
    cv::Sobel(in, dy, CV_32F, 0, 1, 3, 1.0, 0.0, cv::BORDER_REPLICATE);
    auto magnitude = [&](int x, int y) {
        const cv::Vec4f a = dx.at<cv::Vec4f>(y, x), b = dy.at<cv::Vec4f>(y, x);
        return Rgba{std::hypot(a[0], b[0]), std::hypot(a[1], b[1]), std::hypot(a[2], b[2]), 0.0f};
    };
    const Picture inverted = MakePicture(picture.width, picture.height, [&](int x, int y) {
        const Rgba s = magnitude(x, y);
        return Rgba{std::clamp(1.0f - s[0], 0.0f, 1.0f), std::clamp(1.0f - s[1], 0.0f, 1.0f),
                    std::clamp(1.0f - s[2], 0.0f, 1.0f), picture.At(x, y)[3]};
    });
    EXPECT_LT(MaxDifference(ReadBack(*node->outputPin->texture), inverted), kFilterTolerance);

    node->thresholdPin->value.SetSilently(0.5f);
    Run(node);
    const Picture out = ReadBack(*node->outputPin->texture);
    int wrong = 0;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
        {
            const Rgba s = magnitude(x, y);
            const float luma = 0.2126f * s[0] + 0.7152f * s[1] + 0.0722f * s[2];
            if (std::fabs(luma - 0.5f) < 0.02f) continue;  // too close to call
            const float expected = luma > 0.5f ? 0.0f : 1.0f;
            const Rgba p = out.At(x, y);
            if (p[0] != expected || p[1] != expected || p[2] != expected ||
                std::fabs(p[3] - picture.At(x, y)[3]) > kFilterTolerance)
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(FilterNodeTest, VignetteFollowsItsFormula)
{
    const Picture picture = FilterAs8Bit(Detailed(50, 30));
    auto* node = Filter<VXVignetteNode>(kVignetteNodeType, picture);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->nodeFlags, 0x10u);
    EXPECT_EQ(node->outputs[0]->name, "Texture");
    struct Case
    {
        PinColor color;
        float inner, outer, falloff;
    } cases[] = {{{0, 0, 0, 1}, 0.3f, 0.8f, 0.75f},
                 {{1.0f, 0.2f, 0.1f, 0.5f}, 0.1f, 0.5f, 2.0f},
                 {{0, 0, 0, 0}, 0.1f, 0.4f, 1.0f},   // alpha 0: the input unchanged
                 {{0, 0, 0, 1}, 0.6f, 0.1f, 1.0f}};  // inner beyond outer: a dark centre
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.inner);
        node->colorPin->value.SetSilently(c.color);
        node->innerPin->value.SetSilently(c.inner);
        node->outerPin->value.SetSilently(c.outer);
        node->falloffPin->value.SetSilently(c.falloff);
        Run(node);
        const Picture expected = Apply(picture, [&](Rgba o, int x, int y) {
            const float u = (x + 0.5f) / picture.width, v = 1.0f - (y + 0.5f) / picture.height;
            const float d = std::hypot(u - 0.5f, v - 0.5f);
            const float t = std::clamp((d - c.outer) / (c.inner - c.outer), 0.0f, 1.0f);
            const float f = std::pow(t * t * (3.0f - 2.0f * t), c.falloff);
            Rgba r = o;
            for (int k = 0; k < 3; ++k)
            {
                const float full = c.color[k] * (1.0f - f) + o[k] * f;
                r[k] = o[k] * (1.0f - c.color.a) + full * c.color.a;
            }
            return r;
        });
        const Picture out = ReadBack(*node->outputPin->texture);
        EXPECT_LT(MaxDifference(out, expected), kFilterTolerance);
        if (c.color.a == 0.0f)
        {
            EXPECT_LT(MaxDifference(out, picture), kFilterTolerance);
        }
        if (c.inner > c.outer)
        {
            EXPECT_LT(out.At(25, 15)[2], 0.02f);
        }
    }
    // The colour's alpha alone draws again.
    const int count = node->renderCount;
    PinColor color = node->colorPin->GetValue();
    color.a = 0.25f;
    node->colorPin->value.SetSilently(color);
    Run(node);
    EXPECT_EQ(node->renderCount, count + 1);
}

// A wire dragged from an output onto empty canvas offers the nodes whose inputs take its type:
// each filter node is offered for the type of every input it has, its parameters included.
TEST_F(FilterNodeTest, TheAddNodeMenuOffersEachFilterForEveryInputItTakes)
{
    for (int type : {kTextureBlurNodeType, kTextureErodeNodeType, kEdgeDetectionNodeType, kVignetteNodeType})
    {
        SCOPED_TRACE(type);
        auto* node = Make<VLayerNode>(type);
        ASSERT_NE(node, nullptr);
        for (VNodeInput* pin : node->inputs)
        {
            SCOPED_TRACE(pin->name);
            bool direct = false;
            EXPECT_TRUE(NodeTypeAcceptsInputType(pin->DataTypeId(), type, -1, direct));
            EXPECT_TRUE(direct);
        }
    }
}

TEST_F(FilterNodeTest, EachMakerMakesItsNodeAndTheRecordKeepsItsSettings)
{
    struct Case
    {
        int type;
        const char* pin;
        float value;
        const char* description;
    } cases[] = {{kTextureBlurNodeType, "Strength", 4.25f, "Blur a texture"},
                 {kTextureErodeNodeType, "Kernel size", 7.0f, "Erodes texture contents"},
                 {kEdgeDetectionNodeType, "Edge threshold", 0.375f,
                  "Method used to find edges in images by calculating the gradient of image intensity using the Sobel operator"},
                 {kVignetteNodeType, "Falloff", 3.5f, "Applies vignetting effect on input"}};
    uint32_t nextId = 6000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        ASSERT_NE(FindNodeCatalogueEntry(c.type), nullptr);
        EXPECT_EQ(FindNodeCatalogueEntry(c.type)->Description, c.description);
        auto* node = Make<VLayerNode>(c.type);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->TypeId(), c.type);
        VNodeInput* pin = node->inputs[node->FindInput(c.pin)];
        if (auto* f = dynamic_cast<VXFloatInput*>(pin)) f->value.SetSilently(c.value);
        else dynamic_cast<VIntegerInput*>(pin)->value.SetSilently(static_cast<int32_t>(c.value));
        const std::string json = vxtest::ObjectRecordText(*node);
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        ASSERT_FALSE(doc.HasParseError());
        EXPECT_EQ(doc["Data"].MemberCount(), 0u);
        VLayerNode* again = CreateNodeWithId(nextId++, doc, c.type, nullptr, glm::vec2(0.0f));
        ASSERT_NE(again, nullptr);
        VNodeInput* read = again->inputs[again->FindInput(c.pin)];
        if (auto* f = dynamic_cast<VXFloatInput*>(read)) EXPECT_EQ(f->GetValue(), c.value);
        else EXPECT_EQ(dynamic_cast<VIntegerInput*>(read)->GetValue(), static_cast<int32_t>(c.value));
    }
}

// Wired-in sizes far beyond what changes the picture: a blur's samples stop where the Gaussian's
// weights can no longer show (six sigma) or the picture ends, and the erode's square is held to
// the largest kernel; the picture is the one of that bound, drawn instead of the renderer
// stopping over millions of samples for every pixel.
TEST_F(FilterNodeTest, HugeWiredSizesGiveThePictureOfTheirBound)
{
    const Picture picture = FilterAs8Bit(Detailed(48, 30));
    auto* blur = Filter<VTextureBlurNode>(kTextureBlurNodeType, picture);
    auto* erode = Filter<VXTextureErodeNode>(kTextureErodeNodeType, picture);
    ASSERT_TRUE(blur && erode);
    struct Case
    {
        VLayerNode* node;
        VIntegerInput* sizePin;
        int bound;  // a size that gives the same picture
        int huge;
    } cases[] = {{blur, blur->sizePin, 2 * 16, 2000000000}, {erode, erode->kernelSizePin, VXTextureErodeNode::kMaxKernelSize, 1000000}};
    blur->strengthPin->value.SetSilently(2.5f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.node->GetTypeName());
        c.sizePin->value.SetSilently(c.bound);
        Run(c.node);
        auto* out = dynamic_cast<VTextureOutput*>(c.node->outputs.front());
        ASSERT_TRUE(out && out->texture);
        const Picture atBound = ReadBack(*out->texture);
        c.sizePin->value.SetSilently(c.huge);
        Run(c.node);
        ASSERT_TRUE(out->texture);
        EXPECT_LT(MaxDifference(ReadBack(*out->texture), atBound), 0.5f / 255.0f);
    }
}
// At falloff 0 the vignette has no strength: the picture comes through whole, also beyond the
// outer radius, where the edge is at 0 and a power of 0 to the 0 would be left to the driver.
TEST_F(FilterNodeTest, AVignetteOfFalloffZeroLeavesThePictureWholeBeyondTheOuterRadius)
{
    const Picture picture = FilterAs8Bit(Detailed(50, 30));
    auto* node = Filter<VXVignetteNode>(kVignetteNodeType, picture);
    ASSERT_NE(node, nullptr);
    node->colorPin->value.SetSilently({0.9f, 0.1f, 0.2f, 1.0f});
    node->innerPin->value.SetSilently(0.1f);
    node->outerPin->value.SetSilently(0.2f);
    node->falloffPin->value.SetSilently(0.0f);
    Run(node);
    EXPECT_LT(MaxDifference(ReadBack(*node->outputPin->texture), picture), 0.5f / 255.0f);
}
TEST_F(FilterNodeTest, AVignetteWiredWithNoNumberLeavesThePictureAndANegativeFalloffCountsAsZero)
{
    const Picture picture = FilterAs8Bit(Detailed(50, 30));
    auto* node = Filter<VXVignetteNode>(kVignetteNodeType, picture);
    ASSERT_NE(node, nullptr);
    auto draw = [&](float inner, float outer, float falloff) {
        node->colorPin->value.SetSilently({0.9f, 0.1f, 0.2f, 1.0f});
        node->innerPin->value.SetSilently(inner);
        node->outerPin->value.SetSilently(outer);
        node->falloffPin->value.SetSilently(falloff);
        Run(node);
        return ReadBack(*node->outputPin->texture);
    };
    const float nan = std::nanf("");
    const struct
    {
        float inner, outer, falloff;
    } noNumber[] = {{nan, 0.8f, 0.75f}, {0.3f, nan, 0.75f}, {0.3f, 0.8f, nan}, {0.3f, 0.8f, INFINITY}, {0.3f, 0.8f, -INFINITY}};
    for (const auto& c : noNumber)
    {
        SCOPED_TRACE(testing::Message() << c.inner << " " << c.outer << " " << c.falloff);
        EXPECT_LT(MaxDifference(draw(c.inner, c.outer, c.falloff), picture), 0.5f / 255.0f);
    }
    // A negative falloff draws as 0 does; a steep one above the field's 16 is drawn as it is.
    const struct
    {
        float wired, bound;
    } held[] = {{-3.0f, 0.0f}, {-0.5f, 0.0f}};
    for (const auto& c : held)
    {
        SCOPED_TRACE(c.wired);
        const Picture atBound = draw(0.3f, 0.8f, c.bound);
        EXPECT_LT(MaxDifference(draw(0.3f, 0.8f, c.wired), atBound), 0.5f / 255.0f);
    }
}

TEST_F(FilterNodeTest, EdgeDetectionWiredWithNoNumberDrawsTheUnthresholdedGradient)
{
    // A threshold that is no number cannot be passed by any edge: it would leave the output
    // white, edges and all. It counts as 0, the field's "no threshold".
    const Picture picture = FilterAs8Bit(Detailed(40, 28));
    auto* node = Filter<VXTextureSobelEdgeDetectionNode>(kEdgeDetectionNodeType, picture);
    ASSERT_NE(node, nullptr);
    node->thresholdPin->value.SetSilently(0.0f);
    Run(node);
    const Picture unthresholded = ReadBack(*node->outputPin->texture);
    node->thresholdPin->value.SetSilently(std::nanf(""));
    Run(node);
    EXPECT_LT(MaxDifference(ReadBack(*node->outputPin->texture), unthresholded), 0.5f / 255.0f);
}

// Inner and outer radius brought together make a hard edge at that radius: the picture inside,
// the colour beyond, as with an inner radius just short of the outer one.
TEST_F(FilterNodeTest, AVignetteWithEqualRadiiKeepsThePictureInsideTheEdge)
{
    const Picture picture = FilterAs8Bit(Detailed(50, 30));
    auto* node = Filter<VXVignetteNode>(kVignetteNodeType, picture);
    ASSERT_NE(node, nullptr);
    const PinColor blue{0.0f, 0.0f, 1.0f, 1.0f};
    node->colorPin->value.SetSilently(blue);
    node->falloffPin->value.SetSilently(0.75f);
    for (float radius : {0.3f, 0.45f})
    {
        SCOPED_TRACE(radius);
        node->innerPin->value.SetSilently(radius);
        node->outerPin->value.SetSilently(radius);
        Run(node);
        const Picture out = ReadBack(*node->outputPin->texture);
        int wrong = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
            {
                const float u = (x + 0.5f) / picture.width, v = 1.0f - (y + 0.5f) / picture.height;
                const float d = std::hypot(u - 0.5f, v - 0.5f);
                if (std::fabs(d - radius) < 1e-3f) continue;
                const Rgba expected = d < radius ? picture.At(x, y) : Rgba{blue.r, blue.g, blue.b, picture.At(x, y)[3]};
                for (int c = 0; c < 4; ++c)
                    if (std::fabs(out.At(x, y)[c] - expected[c]) > kFilterTolerance)
                    {
                        ++wrong;
                        break;
                    }
            }
        EXPECT_EQ(wrong, 0);
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(out.At(25, 15)[c], picture.At(25, 15)[c], kFilterTolerance) << "the centre";
    }
}

// A wired vignette colour component that is no number or endless counts as the pin's default
// there (black, opaque): it turned the middle of the picture, or with the alpha all of it, black.
// Such a colour draws once, like any other, not again every frame.
TEST_F(FilterNodeTest, AVignetteColourThatIsNoNumberCountsAsThePinsDefault)
{
    const Picture picture = FilterAs8Bit(Detailed(50, 30));
    auto* node = Filter<VXVignetteNode>(kVignetteNodeType, picture);
    ASSERT_NE(node, nullptr);
    const float nan = std::nanf("");
    const struct
    {
        PinColor wired, drawn;
    } cases[] = {{{nan, 0.5f, 0.2f, 0.8f}, {0.0f, 0.5f, 0.2f, 0.8f}},
                 {{0.9f, -INFINITY, 0.2f, 0.8f}, {0.9f, 0.0f, 0.2f, 0.8f}},
                 {{0.9f, 0.5f, 0.2f, nan}, {0.9f, 0.5f, 0.2f, 1.0f}},
                 {{0.9f, 0.5f, 0.2f, INFINITY}, {0.9f, 0.5f, 0.2f, 1.0f}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.wired.r << " " << c.wired.g << " " << c.wired.a);
        node->colorPin->value.SetSilently(c.drawn);
        Run(node);
        const Picture expected = ReadBack(*node->outputPin->texture);
        node->colorPin->value.SetSilently(c.wired);
        Run(node);
        const int drawn = node->renderCount;
        Run(node);
        EXPECT_EQ(node->renderCount, drawn) << "drawn again with nothing changed";
        EXPECT_LT(MaxDifference(ReadBack(*node->outputPin->texture), expected), 0.5f / 255.0f);
    }
}
