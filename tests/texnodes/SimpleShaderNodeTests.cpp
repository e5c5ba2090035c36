// The six one-program texture nodes on real framebuffers: made by their type ids, their pins in
// order, and a pixel table per node against a CPU reference of its program; they draw again
// only when a parameter or the input changed, and pass the input through when bypassed.
#include "TextureTestKit.h"
#include "graph/pins/ValuePins.h"
#include "texnodes/SimpleShaderNodes.h"

#include <opencv2/imgproc.hpp>
#include <rapidjson/document.h>

#include <cmath>

using namespace texturetest;

namespace
{
constexpr float kTolerance = 1.5f / 255.0f;

class SimpleShaderNodesTest : public TextureNodeTest
{
protected:
    // Runs the node once over the test picture and reads its output back.
    Picture Render(VBuiltinShaderNode* node, const Picture& in)
    {
        PictureNode* source = Source(in);
        Wire(source->output, node->inputPin);
        Run(node);
        EXPECT_NE(node->outputPin->texture, nullptr);
        if (!node->outputPin->texture) return {};
        return ReadBack(*node->outputPin->texture);
    }
    template <class Pin, class T>
    static void Set(VNodeInput* pin, T value)
    {
        static_cast<Pin*>(pin)->value.SetSilently(value);
    }
};

float Luma(const Rgba& c) { return c[0] * 0.299f + c[1] * 0.587f + c[2] * 0.114f; }
}

TEST_F(SimpleShaderNodesTest, MakersBuildEachNodeWithItsPinsInOrder)
{
    struct Row
    {
        int type;
        std::vector<std::string> inputs;
    } rows[] = {
        {112, {"Input", "Hue", "Contrast", "Brightness", "Saturation", "Vibrance", "Gamma"}},
        {55, {"Input", "R", "G", "B", "A"}},
        {137, {"Input", "K1", "K2", "P1", "P2", "K3", "Fisheye"}},
        {80, {"Input", "Horizontal", "Vertical"}},
        {115, {"Input", "Red", "Green", "Blue", "Alpha"}},
        {134, {"Input", "Luminance", "Softness"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.type);
        auto* node = Make<VBuiltinShaderNode>(row.type);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->TypeId(), row.type);
        EXPECT_EQ(node->nodeFlags, 0x12u);
        ASSERT_EQ(node->inputs.size(), row.inputs.size());
        for (size_t i = 0; i < row.inputs.size(); ++i) EXPECT_EQ(node->inputs[i]->name, row.inputs[i]);
        ASSERT_EQ(node->outputs.size(), 1u);
        EXPECT_EQ(node->outputs[0]->name, "Output");
    }
    auto* multiply = Make<VTextureChannelMultiplyNode>(55);
    for (int i = 1; i <= 4; ++i)
    {
        auto* pin = static_cast<VXFloatInput*>(multiply->inputs[i]);
        EXPECT_EQ(pin->GetValue(), 1.0f);
        EXPECT_EQ(pin->defaultValue.Value(), 1.0f);
        EXPECT_EQ(pin->minimum.Value(), 0.0f);
        EXPECT_EQ(pin->maximum.Value(), 1.0f);
        EXPECT_EQ(pin->dragRate.Value(), 5);
    }
    auto* luma = Make<VTextureLumaNode>(134);
    EXPECT_EQ(luma->luminancePin->maximum.Value(), 255);
    EXPECT_EQ(luma->softnessPin->dragRate.Value(), 3);
}

TEST_F(SimpleShaderNodesTest, ChannelMultiplyFlipAndInvertMatchTheirReference)
{
    const Picture in = TestPicture();
    struct Case
    {
        const char* name;
        int type;
        std::function<void(VLayerNode*)> setup;
        std::function<Rgba(const Picture&, int, int)> reference;
    } cases[] = {
        {"multiply defaults", 55, [](VLayerNode*) {}, [](const Picture& p, int x, int y) { return p.At(x, y); }},
        {"multiply", 55,
         [](VLayerNode* n) {
             Set<VXFloatInput>(n->inputs[1], 0.5f);
             Set<VXFloatInput>(n->inputs[3], 0.0f);
             Set<VXFloatInput>(n->inputs[4], 0.25f);
         },
         [](const Picture& p, int x, int y) {
             Rgba c = p.At(x, y);
             return Rgba{c[0] * 0.5f, c[1], 0.0f, c[3] * 0.25f};
         }},
        {"flip horizontal", 80, [](VLayerNode* n) { Set<VBooleanInput>(n->inputs[1], true); },
         [](const Picture& p, int x, int y) { return p.At(p.width - 1 - x, y); }},
        {"flip both", 80,
         [](VLayerNode* n) {
             Set<VBooleanInput>(n->inputs[1], true);
             Set<VBooleanInput>(n->inputs[2], true);
         },
         [](const Picture& p, int x, int y) { return p.At(p.width - 1 - x, p.height - 1 - y); }},
        {"flip vertical", 80, [](VLayerNode* n) { Set<VBooleanInput>(n->inputs[2], true); },
         [](const Picture& p, int x, int y) { return p.At(x, p.height - 1 - y); }},
        {"invert colours", 115, [](VLayerNode*) {},
         [](const Picture& p, int x, int y) {
             Rgba c = p.At(x, y);
             return Rgba{1 - c[0], 1 - c[1], 1 - c[2], c[3]};
         }},
        {"invert alpha only", 115,
         [](VLayerNode* n) {
             for (int i = 1; i <= 3; ++i) Set<VBooleanInput>(n->inputs[i], false);
             Set<VBooleanInput>(n->inputs[4], true);
         },
         [](const Picture& p, int x, int y) {
             Rgba c = p.At(x, y);
             return Rgba{c[0], c[1], c[2], 1 - c[3]};
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* node = Make<VBuiltinShaderNode>(c.type);
        c.setup(node);
        Picture out = Render(node, in);
        // The target starts transparent and the program's colour goes on with ONE /
        // ONE_MINUS_SRC_ALPHA, so the output is what the program gave.
        Picture expected = MakePicture(in.width, in.height, [&](int x, int y) { return c.reference(in, x, y); });
        EXPECT_LE(MaxDifference(out, expected), kTolerance);
    }
}

TEST_F(SimpleShaderNodesTest, ModifyAtDefaultsLeavesThePictureAndGammaTwoTakesTheSquareRoot)
{
    const Picture in = TestPicture();
    auto* node = Make<VTextureAdjustNode>(112);
    EXPECT_LE(MaxDifference(Render(node, in), in), kTolerance);
    node->gamma->value.SetSilently(2.0f);
    Run(node);
    Picture expected = Apply(in, [](Rgba c, int, int) {
        return Rgba{std::sqrt(c[0]), std::sqrt(c[1]), std::sqrt(c[2]), c[3]};
    });
    EXPECT_LE(MaxDifference(ReadBack(*node->outputPin->texture), expected), 2.0f * kTolerance);
    node->gamma->value.SetSilently(1.0f);
    node->brightness->value.SetSilently(0.1f);
    Run(node);
    expected = Apply(in, [](Rgba c, int, int) { return Rgba{c[0] + 0.1f, c[1] + 0.1f, c[2] + 0.1f, c[3]}; });
    Picture out = ReadBack(*node->outputPin->texture);
    EXPECT_NEAR(out.At(0, 0)[0], expected.At(0, 0)[0], kTolerance);
    EXPECT_NEAR(out.At(10, 5)[1], expected.At(10, 5)[1], kTolerance);
}

TEST_F(SimpleShaderNodesTest, LumaKeyHardAndSoft)
{
    const Picture in = TestPicture();
    auto* node = Make<VTextureLumaNode>(134);
    node->luminancePin->value.SetSilently(128);
    node->softnessPin->value.SetSilently(0);
    Picture hard = Render(node, in);
    const float lum = 128.0f / 255.0f;
    int compared = 0;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
        {
            const float l = Luma(in.At(x, y));
            if (std::fabs(l - lum) < 0.01f) continue;  // at the threshold the rounding decides
            const float f = l > lum ? 0.0f : 1.0f;
            EXPECT_NEAR(hard.At(x, y)[0], f, kTolerance) << x << "," << y;
            EXPECT_NEAR(hard.At(x, y)[3], 1.0f, kTolerance);
            ++compared;
        }
    EXPECT_GT(compared, 400);

    node->softnessPin->value.SetSilently(255);
    Run(node);
    Picture soft = ReadBack(*node->outputPin->texture);
    const float s = 1.0f;
    Picture expected = Apply(in, [&](Rgba c, int, int) {
        const float l = Luma(c);
        const float f = l > lum ? std::max(0.0f, 0.5f * (1.0f - (l - lum) / s)) : std::min(1.0f, 0.5f + 0.5f * (lum - l) / s);
        return Rgba{f, f, f, 1.0f};
    });
    EXPECT_LE(MaxDifference(soft, expected), 2.0f * kTolerance);
}

TEST_F(SimpleShaderNodesTest, DistortWithZeroCoefficientsKeepsThePictureAndReadsFisheyeFromData)
{
    const Picture in = TestPicture();
    auto* node = Make<VTextureDistortNode>(137);
    EXPECT_LE(MaxDifference(Render(node, in), in), kTolerance);
    rapidjson::Document data;
    data.Parse(R"({"Fisheye": true})");
    node->ReadData(data);
    EXPECT_TRUE(node->fisheyePin->GetValue());
    EXPECT_TRUE(node->fisheyePin->defaultValue.Value());
    data.Parse(R"({"Fisheye": 1})");
    node->ReadData(data);
    EXPECT_FALSE(node->fisheyePin->GetValue());
}

TEST_F(SimpleShaderNodesTest, DrawsAgainOnlyOnAParameterOrInputChangeAndBypassPassesThrough)
{
    auto* node = Make<VTextureFlipNode>(80);
    PictureNode* source = Source(TestPicture());
    Wire(source->output, node->inputPin);
    Run(node);
    Run(node);
    EXPECT_EQ(node->renderCount, 1);
    const int32_t counter = node->outputPin->changeCounter;
    node->horizontalPin->value.SetSilently(true);
    Run(node);
    EXPECT_EQ(node->renderCount, 2);
    EXPECT_EQ(node->outputPin->changeCounter, counter + 1);
    source->output->SetValue(source->output->texture);
    Run(node);
    EXPECT_EQ(node->renderCount, 3);

    node->Passthrough.SetSilently(true);
    Run(node);
    EXPECT_EQ(node->outputPin->texture, source->output->texture);
    EXPECT_EQ(node->outputPin->changeCounter, source->output->changeCounter);
    EXPECT_EQ(node->renderCount, 3);
    node->Passthrough.SetSilently(false);
    Run(node);
    EXPECT_EQ(node->renderCount, 4);
}

// A node turned to bypass hands on its input's picture with the input's counter. When that
// counter happens to be the one its own output last showed, the node after it must still see
// a new picture (counters run 0..255, so the numbers meet now and then in a long show).
TEST_F(SimpleShaderNodesTest, BypassOnAnInputWhoseCounterMatchesTheOutputsStillReachesTheNextNode)
{
    PictureNode* source = Source(TestPicture());
    auto* flip = Make<VTextureFlipNode>(80);
    auto* invert = Make<VTextureInvertNode>(115);
    auto* reference = Make<VTextureInvertNode>(115);
    ASSERT_TRUE(flip && invert && reference);
    Wire(source->output, flip->inputPin);
    Wire(flip->outputPin, invert->inputPin);
    Wire(source->output, reference->inputPin);
    flip->horizontalPin->value.SetSilently(true);
    Run(flip);
    Run(invert);
    Run(reference);
    ASSERT_EQ(invert->renderCount, 1);

    // The same picture, renumbered to the number the flip's output shows.
    source->output->SetValueWithCounter(source->output->texture, flip->outputPin->changeCounter);
    flip->Passthrough.SetSilently(true);
    Run(flip);
    Run(invert);
    EXPECT_EQ(flip->outputPin->texture, source->output->texture);
    EXPECT_EQ(invert->renderCount, 2);
    EXPECT_LE(MaxDifference(ReadBack(*invert->outputPin->texture), ReadBack(*reference->outputPin->texture)), kTolerance);
    // Nothing new after that: the next node does not draw again.
    Run(flip);
    Run(invert);
    EXPECT_EQ(invert->renderCount, 2);
}

TEST_F(SimpleShaderNodesTest, AProgramThatCannotBeBuiltDrawsNothing)
{
    SetShaderSourceProvider([](const std::string& file) -> std::optional<std::string> {
        if (file.find("TextureMultiply") != std::string::npos) return std::string();  // missing
        return std::nullopt;
    });
    auto* node = Make<VTextureChannelMultiplyNode>(55);
    PictureNode* source = Source(TestPicture());
    Wire(source->output, node->inputPin);
    Run(node);
    EXPECT_EQ(node->renderCount, 0);
    EXPECT_EQ(node->outputPin->texture, nullptr);
    SetShaderSourceProvider(nullptr);
}

// The render target's life: made at the input's size and made again when that size changes
// (the video-memory figure following), kept while the input is off (the output empty), and let
// go in the first frame the node did not run, which also empties the output. A bypassed node
// holds none, also when its input went in the frame the bypass came on.
TEST_F(SimpleShaderNodesTest, TheRenderTargetFollowsTheInputAndGoesWhenTheNodeStopsRunning)
{
    auto* node = Make<VTextureInvertNode>(kTextureInvertNodeType);
    ASSERT_NE(node, nullptr);
    struct Step
    {
        int width, height;  // the input's size; 0 for no input
        bool ran;           // whether the node ran in the frame
        int targetWidth, targetHeight;  // 0: no target afterwards
        bool output;
        bool bypassed = false;
    } steps[] = {{48, 27, true, 48, 27, true}, {32, 18, true, 32, 18, true}, {0, 0, true, 32, 18, false},
                 {32, 18, true, 32, 18, true}, {32, 18, false, 0, 0, false}, {32, 18, true, 32, 18, true},
                 {0, 0, true, 0, 0, false, true}, {32, 18, true, 0, 0, true, true}, {0, 0, true, 0, 0, false, true},
                 {32, 18, true, 32, 18, true}};
    PictureNode* source = nullptr;
    for (const Step& s : steps)
    {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height << (s.ran ? " ran" : " idle")
                                        << (s.bypassed ? " bypassed" : ""));
        node->Passthrough.SetSilently(s.bypassed);
        if (source)
        {
            node->inputPin->Disconnect(source->output);
            source->output->Disconnect(node->inputPin);
            source = nullptr;
        }
        if (s.width > 0)
        {
            source = Source(MakePicture(s.width, s.height, [](int x, int y) { return Rgba{x / 64.0f, y / 32.0f, 0.5f, 1.0f}; }));
            Wire(source->output, node->inputPin);
        }
        node->ranThisFrame = false;
        if (s.ran) Run(node);
        node->OnFrameEnd();
        if (s.targetWidth == 0)
        {
            EXPECT_EQ(node->renderTarget, nullptr);
            EXPECT_EQ(node->vramMB, 0.0f);
        }
        else
        {
            ASSERT_NE(node->renderTarget, nullptr);
            EXPECT_EQ(node->renderTarget->GetWidth(), s.targetWidth);
            EXPECT_EQ(node->renderTarget->GetHeight(), s.targetHeight);
            EXPECT_FLOAT_EQ(node->vramMB, FboMemoryMegabytes(node->renderTarget.get()));
        }
        EXPECT_EQ(node->outputPin->texture != nullptr, s.output);
        if (s.output && s.bypassed)
        {
            EXPECT_EQ(node->outputPin->texture, source->output->texture);
        }
        else if (s.output)
        {
            EXPECT_EQ(node->outputPin->texture->GetWidth(), s.targetWidth);
        }
    }
}

// Texture distort with its coefficients set: each pixel takes the input where program 39 moves
// it (about the centre; Brown's radial and tangential terms, or the fisheye angle), compared
// with OpenCV's bilinear remap of the same coordinates held at the picture's edges, over every
// pixel, whichever node made the picture: an uploaded one, or another node's framebuffer
// picture, whose own filter takes the nearest texel where the lens shrinks it and whose own
// wrap repeats past its edges (the corners showed the opposite side of the picture).
TEST_F(SimpleShaderNodesTest, DistortMovesEachPixelAsItsLensModelSays)
{
    const int w = 80, h = 48;
    const Picture in = MakePicture(w, h, [&](int x, int y) {
        const float r = 0.5f + 0.4f * std::sin(x * 0.13f), g = static_cast<float>(y) / h, b = 0.5f + 0.4f * std::cos((x + y) * 0.09f);
        return Rgba{std::round(r * 255) / 255, std::round(g * 255) / 255, std::round(b * 255) / 255, 1.0f};
    });
    auto* node = Make<VTextureDistortNode>(kTextureDistortNodeType);
    ASSERT_NE(node, nullptr);
    PictureNode* source = Source(in);
    Wire(source->output, node->inputPin);
    struct Case
    {
        float k1, k2, p1, p2, k3;
        bool fisheye;
    } cases[] = {{0.3f, -0.1f, 0.02f, -0.01f, 0.05f, false}, {-0.4f, 0.2f, 0.0f, 0.0f, 0.0f, false},
                 {0.1f, 0.05f, 0.0f, 0.0f, 0.02f, true},
                 // the fisheye angle bends the picture even without coefficients
                 {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, true}};
    // The input as the texture holds it: row 0 is the bottom row (v up).
    cv::Mat rows(h, w, CV_32FC4);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x)
        {
            const Rgba c = in.At(x, h - 1 - r);
            rows.at<cv::Vec4f>(r, x) = {c[0], c[1], c[2], c[3]};
        }
    for (bool drawn : {false, true})
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "k1 " << c.k1 << (c.fisheye ? " fisheye" : " Brown")
                                        << (drawn ? ", drawn by a node" : ", uploaded"));
        source->output->SetValue(drawn ? DrawnByANode(in) : Upload(in));
        node->k1->value.SetSilently(c.k1);
        node->k2->value.SetSilently(c.k2);
        node->p1->value.SetSilently(c.p1);
        node->p2->value.SetSilently(c.p2);
        node->k3->value.SetSilently(c.k3);
        node->fisheyePin->value.SetSilently(c.fisheye);
        Run(node);
        ASSERT_NE(node->outputPin->texture, nullptr);
        const Picture out = ReadBack(*node->outputPin->texture);
        cv::Mat mapX(h, w, CV_32F), mapY(h, w, CV_32F);
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x)
            {
                const double rx = (x + 0.5) / w - 0.5, ry = (r + 0.5) / h - 0.5, r2 = rx * rx + ry * ry;
                double u, v;
                if (c.fisheye)
                {
                    const double len = std::sqrt(r2), t = std::atan(len);
                    const double td = t * (1 + c.k1 * t * t + c.k2 * t * t * t + c.k3 * t * t * t * t);
                    u = (len > 0 ? rx * td / len : 0.0) + 0.5;
                    v = (len > 0 ? ry * td / len : 0.0) + 0.5;
                }
                else
                {
                    const double radial = 1 + c.k1 * r2 + c.k2 * r2 * r2 + c.k3 * r2 * r2 * r2;
                    const double t = c.p1 * (r2 + 2 * rx * ry);
                    u = rx * radial + t + 2 * c.p2 * rx + 0.5;
                    v = ry * radial + t + 2 * c.p2 * ry + 0.5;
                }
                mapX.at<float>(r, x) = static_cast<float>(u * w - 0.5);
                mapY.at<float>(r, x) = static_cast<float>(v * h - 0.5);
            }
        cv::Mat reference;
        cv::remap(rows, reference, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        int moved = 0, outside = 0;
        float largest = 0.0f;
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x)
            {
                const float sx = mapX.at<float>(r, x), sy = mapY.at<float>(r, x);
                if (std::hypot(sx - x, sy - r) > 1.0f) ++moved;
                if (sx < -0.5f || sy < -0.5f || sx > w - 0.5f || sy > h - 0.5f) ++outside;
                const Rgba got = out.At(x, h - 1 - r);
                const cv::Vec4f want = reference.at<cv::Vec4f>(r, x);
                for (int k = 0; k < 4; ++k) largest = std::max(largest, std::fabs(got[k] - want[k]));
            }
        EXPECT_GT(moved, w * h / 10);  // the case does move the picture
        EXPECT_LT(largest, 3.0f / 255.0f) << outside << " pixels sampled outside the picture";
    }
}

// Texture Modify's pins as offsets: Contrast and Saturation count from 0 (the program takes them
// plus 1), each step in its order (brightness, contrast, saturation, hue), alpha untouched.
TEST_F(SimpleShaderNodesTest, ModifyTakesContrastAndSaturationAsOffsetsInItsOrder)
{
    const Picture in = MakePicture(8, 4, [](int x, int y) {
        return Rgba{0.1f + 0.1f * x, 0.7f - 0.15f * y, 0.3f + 0.05f * (x + y), 0.5f + 0.05f * x};
    });
    auto* node = Make<VTextureAdjustNode>(kTextureModifyNodeType);
    ASSERT_NE(node, nullptr);
    PictureNode* source = Source(in);
    Wire(source->output, node->inputPin);
    struct Case
    {
        float hue, contrast, brightness, saturation;
    } cases[] = {{0, 0.5f, 0, 0}, {0, 0, 0, -1.0f}, {0, -0.5f, 0.1f, 0.5f}, {0.25f, 0, 0, 0}, {0.5f, 0.2f, -0.05f, -0.3f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.hue << " " << c.contrast << " " << c.brightness << " " << c.saturation);
        node->hue->value.SetSilently(c.hue);
        node->contrast->value.SetSilently(c.contrast);
        node->brightness->value.SetSilently(c.brightness);
        node->saturation->value.SetSilently(c.saturation);
        Run(node);
        ASSERT_NE(node->outputPin->texture, nullptr);
        const Picture expected = Apply(in, [&](Rgba p, int, int) {
            float rgb[3] = {p[0], p[1], p[2]};
            for (float& v : rgb) v += c.brightness;
            const float k = c.contrast + 1.0f;
            for (float& v : rgb) v = v * k + (0.5f - 0.5f * k);
            const float s = c.saturation + 1.0f;
            const float luma = 0.3086f * rgb[0] + 0.6094f * rgb[1] + 0.0820f * rgb[2];
            for (float& v : rgb) v = (1.0f - s) * luma + s * v;
            if (c.hue != 0.0f)
            {
                const float a = 0.55735f, along = a * (rgb[0] + rgb[1] + rgb[2]);
                const float P[3] = {a * along, a * along, a * along};
                const float U[3] = {rgb[0] - P[0], rgb[1] - P[1], rgb[2] - P[2]};
                const float V[3] = {a * U[2] - a * U[1], a * U[0] - a * U[2], a * U[1] - a * U[0]};
                const float t = c.hue * 6.2832f;
                for (int i = 0; i < 3; ++i) rgb[i] = U[i] * std::cos(t) + V[i] * std::sin(t) + P[i];
            }
            // The framebuffer holds 0..1.
            for (float& v : rgb) v = std::clamp(v, 0.0f, 1.0f);
            return Rgba{rgb[0], rgb[1], rgb[2], p[3]};
        });
        EXPECT_LE(MaxDifference(ReadBack(*node->outputPin->texture), expected), 2.0f * kTolerance);
    }
}

// A wired parameter that is no number or endless (a 0 / 0 upstream) draws as the pin's default,
// as the unwired pin would, and, staying so, is no change: the node draws once and then keeps
// its picture, so the nodes after it do not draw again in every frame either.
TEST_F(SimpleShaderNodesTest, AWiredParameterThatIsNoNumberDrawsAsItsDefaultAndOnlyOnce)
{
    struct Case
    {
        int type;
        const char* pin;
        float value;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{kTextureModifyNodeType, "Hue", nan},          {kTextureModifyNodeType, "Gamma", inf},
                          {kTextureModifyNodeType, "Contrast", -inf},    {kTextureChannelMultiplyNodeType, "G", nan},
                          {kTextureDistortNodeType, "K1", nan},          {kTextureDistortNodeType, "P2", inf}};
    const Picture picture = TestPicture();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.type << " " << c.pin << " = " << c.value);
        auto* node = Make<VBuiltinShaderNode>(c.type);
        ASSERT_NE(node, nullptr);
        auto* upstream = CreateObjectWithNewId<PictureNode>(glm::vec2(0.0f));
        auto* number = static_cast<VXFloatOutput*>(upstream->AddOutput(PinDataType_Float, "Value"));
        number->value = c.value;
        VNodeInput* pin = nullptr;
        for (VNodeInput* in : node->inputs)
            if (in->name == c.pin) pin = in;
        ASSERT_NE(pin, nullptr);
        Wire(number, pin);
        const Picture out = Render(node, picture);
        ASSERT_EQ(out.width, picture.width);
        EXPECT_LE(MaxDifference(out, picture), kTolerance) << "drawn as with the pin's default";
        const int32_t counter = node->outputPin->changeCounter;
        Run(node);
        Run(node);
        EXPECT_EQ(node->renderCount, 1);
        EXPECT_EQ(node->outputPin->changeCounter, counter);
    }
}
