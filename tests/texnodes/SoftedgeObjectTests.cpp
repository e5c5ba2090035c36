// The soft-edge object: defaults, JSON (round trip and damaged arrays), undo records of the
// wrong shape, the panel's reset as one undo step, edge overrides, and both fades rendered in a
// headless GL context and compared with the CPU reference.
#include "TextureTestKit.h"

#include "core/util/JsonWriter.h"
#include "mapping/SoftedgeBase.h"
#include "support/ObjectRecordText.h"
#include "support/SoftEdgeReference.h"

#include <rapidjson/document.h>

#include <string>

using namespace texturetest;

namespace
{
using Flags = std::array<bool, 8>;
using Values = std::array<glm::ivec2, 8>;

class SoftedgeObjectTest : public TextureNodeTest
{
protected:
    SoftedgeBase* Make() { return CreateObjectWithNewId<SoftedgeBase>(); }

    static Picture Render(SoftedgeBase& object, const Picture& input, bool alpha = false, Flags flags = {},
                          Values values = {})
    {
        return Render(object, Upload(input), alpha, flags, values);
    }
    static Picture Render(SoftedgeBase& object, const NodeTextureRef& texture, bool alpha = false, Flags flags = {},
                          Values values = {})
    {
        object.Render(texture, {}, flags, values, alpha);
        EXPECT_NE(object.ResultFbo, nullptr);
        return object.ResultFbo ? ReadBack(*object.GetResultTexture()) : Picture{};
    }
    // Two recorded edits of one edge's width, each its own undo step.
    void EditWidthTwice(SoftedgeBase& object, size_t edge, float first, float second)
    {
        for (float width : {first, second})
        {
            undo->BeginTransaction("");
            object.Nodes.SetAt(edge, width);
            undo->EndTransaction(true);
        }
    }
    static std::string Json(SoftedgeBase& object)
    {
        std::string text;
        {
            JsonWriter w(text);
            w.StartObject();
            object.WriteJson(w);
            w.EndObject();
        }
        return text;
    }
    static void Read(SoftedgeBase& object, const char* json)
    {
        rapidjson::Document doc;
        doc.Parse(json);
        ASSERT_FALSE(doc.HasParseError()) << json;
        object.ReadJson(doc);
    }
    // The Free-mode reference for a picture: each pixel's colour times the gradient at its centre.
    static Picture FreeReference(const Picture& in, const SoftedgeBase& object, float exponent)
    {
        vxtest::Quad inner, outer;
        for (size_t k = 0; k < 4; ++k)
        {
            inner[k] = {object.Inner.items[k].x, 1.0f - object.Inner.items[k].y};
            outer[k] = {object.Outer.items[k].x, 1.0f - object.Outer.items[k].y};
        }
        return Apply(in, [&](Rgba c, int x, int y) {
            const glm::vec2 t((x + 0.5f) / in.width, 1.0f - (y + 0.5f) / in.height);
            const float g = vxtest::QuadGradient(t, inner, outer, exponent);
            return Rgba{c[0] * g, c[1] * g, c[2] * g, 1.0f};
        });
    }
};

Picture White(int w, int h)
{
    return MakePicture(w, h, [](int, int) { return Rgba{1, 1, 1, 1}; });
}
}  // namespace

TEST_F(SoftedgeObjectTest, ANewObjectHoldsItsDefaultsInPropertyOrder)
{
    SoftedgeBase* object = Make();
    EXPECT_EQ(object->VXType, VXType_NodeInnerObject);
    const uint32_t order[] = {184, 220, 221, 222, 223, 224, 225, 226};
    ASSERT_EQ(object->Properties.size(), 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(object->Properties[i]->PropertyId, order[i]);
    EXPECT_EQ(object->Mode.Value(), SoftedgeMode_Free);
    EXPECT_EQ(object->Nodes.items, std::vector<float>(4, 0.0f));
    EXPECT_EQ(object->Outer.items[2], glm::vec2(1.0f, 1.0f));
    EXPECT_EQ(object->Inner.items[0], glm::vec2(0.2f, 0.2f));
    EXPECT_EQ(object->Inner.items[2], glm::vec2(0.8f, 0.8f));
    EXPECT_EQ(object->Exp.Value(), 1.0f);
    EXPECT_EQ(object->Lum.Value(), glm::vec3(1.0f));
    EXPECT_FALSE(object->DrawHandles.Value());
    ASSERT_NE(object->Warp, nullptr);
    // The reset at construction leaves the warp's point 0 selected, for Ctrl + arrow stepping.
    EXPECT_EQ(object->Warp->GetSelectedControlPoint(), 0u);
    EXPECT_EQ(object->Warp->GetBlendLuminance(), glm::vec3(1.0f));
}

TEST_F(SoftedgeObjectTest, FreeModeFadesBetweenTheQuadrilateralsAsTheReferenceGradient)
{
    const Picture input = TestPicture();
    const struct
    {
        float exponent;
    } cases[] = {{1.0f}, {2.0f}, {0.5f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.exponent);
        SoftedgeBase* object = Make();
        object->Exp.SetSilently(c.exponent);
        const Picture out = Render(*object, input);
        // The colour is scaled, alpha stays opaque over the black clear.
        EXPECT_LT(MaxDifference(out, FreeReference(Apply(input, [](Rgba p, int, int) {
                                                         return Rgba{p[0], p[1], p[2], 1.0f};
                                                     }),
                                                     *object, c.exponent)),
                  0.02f);
        RemoveObject(object);
    }
    // Quadrilaterals whose bands tile the space between them are drawn band by band (a band
    // with parallel edges as a ramp between its corners, any other per pixel), others whole; all
    // give the reference's picture.
    const struct
    {
        const char* what;
        std::vector<glm::vec2> inner, outer;
        bool tiles;
        int ramps;
    } shapes[] = {
        {"the defaults", {SoftedgeBase::kDefaultInner.begin(), SoftedgeBase::kDefaultInner.end()}, {SoftedgeBase::kDefaultOuter.begin(), SoftedgeBase::kDefaultOuter.end()}, true, 4},
        {"a skewed inner inside a trapezoid", {{0.3f, 0.25f}, {0.75f, 0.3f}, {0.7f, 0.8f}, {0.25f, 0.7f}},
         {{0.05f, 0.0f}, {0.95f, 0.1f}, {1.0f, 1.0f}, {0.0f, 0.9f}}, true, 1},
        {"a trapezoid inner, level at top and bottom", {{0.2f, 0.2f}, {0.8f, 0.2f}, {0.65f, 0.8f}, {0.35f, 0.8f}},
         {SoftedgeBase::kDefaultOuter.begin(), SoftedgeBase::kDefaultOuter.end()}, true, 2},
        {"a keystoned pair, every edge parallel to its partner", {{0.3f, 0.2f}, {0.7f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.8f}},
         {{0.25f, 0.05f}, {0.75f, 0.05f}, {0.9f, 0.95f}, {0.1f, 0.95f}}, true, 4},
        {"an inner reaching out of the outer", {{0.2f, 0.2f}, {1.2f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.8f}},
         {SoftedgeBase::kDefaultOuter.begin(), SoftedgeBase::kDefaultOuter.end()}, false, 3},
        {"a crossed outer", {SoftedgeBase::kDefaultInner.begin(), SoftedgeBase::kDefaultInner.end()}, {{0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}}, false, 1},
    };
    for (const auto& shape : shapes)
    {
        SCOPED_TRACE(shape.what);
        SoftedgeBase* object = Make();
        object->Inner.items = shape.inner;
        object->Outer.items = shape.outer;
        std::array<glm::vec2, 4> in{}, out{};
        std::copy(shape.inner.begin(), shape.inner.end(), in.begin());
        std::copy(shape.outer.begin(), shape.outer.end(), out.begin());
        EXPECT_EQ(SoftedgeBandsTile(in, out), shape.tiles);
        int ramps = 0;
        for (size_t k = 0; k < 4; ++k) ramps += SoftedgeBandRamps(in, out, k);
        EXPECT_EQ(ramps, shape.ramps);
        const Picture drawn = Render(*object, input);
        const Picture opaqueInput = Apply(input, [](Rgba p, int, int) { return Rgba{p[0], p[1], p[2], 1.0f}; });
        const Picture reference = FreeReference(opaqueInput, *object, 1.0f);
        EXPECT_LT(MaxDifference(drawn, reference), 0.02f);
        // A picture known to be opaque is written as drawn, no blend over the clear: the same
        // pixels as the blended opaque picture gives.
        NodeTextureRef rgb = NodeTexture::Create(input.width, input.height, GL_RGB8);
        ASSERT_TRUE(rgb->KnownOpaque());
        {
            const NodeTextureRef rgba = Upload(opaqueInput);
            std::vector<uint8_t> bytes(static_cast<size_t>(input.width * input.height * 4));
            glBindTexture(GL_TEXTURE_2D, rgba->GetId());
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
            glBindTexture(GL_TEXTURE_2D, rgb->GetId());
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, input.width, input.height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
            glBindTexture(GL_TEXTURE_2D, 0);
            const Picture blended = Render(*object, opaqueInput);
            const Picture written = Render(*object, rgb);
            EXPECT_LE(MaxDifference(written, blended), 0.5f / 255.0f);
            EXPECT_LT(MaxDifference(written, reference), 0.02f);
        }
        RemoveObject(object);
    }
    // The reference itself at the points worth naming: the centre keeps its colour, the middle of
    // the left band is half (a quarter with exponent 2), the corner is black.
    const vxtest::Quad inner{glm::vec2(0.2f, 0.8f), {0.8f, 0.8f}, {0.8f, 0.2f}, {0.2f, 0.2f}};
    const vxtest::Quad outer{glm::vec2(0.0f, 1.0f), {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    EXPECT_FLOAT_EQ(vxtest::QuadGradient({0.5f, 0.5f}, inner, outer, 1.0f), 1.0f);
    EXPECT_NEAR(vxtest::QuadGradient({0.1f, 0.5f}, inner, outer, 1.0f), 0.5f, 1e-5f);
    EXPECT_NEAR(vxtest::QuadGradient({0.1f, 0.5f}, inner, outer, 2.0f), 0.25f, 1e-5f);
    EXPECT_EQ(vxtest::QuadGradient({0.0f, 0.0f}, inner, outer, 1.0f), 0.0f);
    EXPECT_EQ(vxtest::QuadGradient({1.5f, 0.5f}, inner, outer, 1.0f), 0.0f);
}

TEST_F(SoftedgeObjectTest, TransparentFreeModeWritesNothingWhereTheGradientIsZero)
{
    // An outer square inside the picture: everything beyond it has g = 0, where dividing the
    // colour by g would put infinities into the framebuffer.
    SoftedgeBase* object = Make();
    object->Outer.items = {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.9f, 0.9f}, {0.1f, 0.9f}};
    object->Inner.items = {{0.3f, 0.3f}, {0.7f, 0.3f}, {0.7f, 0.7f}, {0.3f, 0.7f}};
    const Picture input = MakePicture(40, 40, [](int, int) { return Rgba{0.5f, 0.25f, 1.0f, 1.0f}; });
    const Picture out = Render(*object, input, true);
    for (const Rgba& p : out.pixels)
        for (float v : p) ASSERT_TRUE(std::isfinite(v));
    for (int x : {0, 2, 37, 39}) EXPECT_EQ(out.At(x, 20), (Rgba{0, 0, 0, 0})) << x;
    EXPECT_NEAR(out.At(20, 20)[0], 0.5f, 0.01f);
    EXPECT_NEAR(out.At(20, 20)[3], 1.0f, 0.01f);
    // In the band alpha carries the fade.
    EXPECT_GT(out.At(8, 20)[3], 0.05f);
    EXPECT_LT(out.At(8, 20)[3], 0.95f);
}

TEST_F(SoftedgeObjectTest, SimpleModeFadesTheFourBandsAsTheWarpsEdgeRamp)
{
    const Picture input = TestPicture();
    const struct
    {
        std::array<float, 4> widths;
        glm::vec3 lum;
        float exponent;
    } cases[] = {
        {{0.25f, 0.0f, 0.0f, 0.0f}, glm::vec3(1.0f), 1.0f},
        {{0.25f, 0.25f, 0.5f, 0.25f}, glm::vec3(0.5f), 1.0f},
        {{0.5f, 0.0f, 0.25f, 0.5f}, glm::vec3(0.5f, 0.3f, 0.8f), 2.0f},
    };
    for (const auto& c : cases)
    {
        SoftedgeBase* object = Make();
        object->Mode.SetSilently(SoftedgeMode_Simple);
        object->Nodes.items.assign(c.widths.begin(), c.widths.end());
        object->Lum.SetSilently(c.lum);
        object->Exp.SetSilently(c.exponent);
        object->OnPropertyChanged(SoftedgeBase::Prop_Nodes);
        object->OnPropertyChanged(SoftedgeBase::Prop_Lum);
        object->OnPropertyChanged(SoftedgeBase::Prop_Exp);
        const Picture out = Render(*object, input);
        const Picture expected = Apply(input, [&](Rgba p, int x, int y) {
            const float u = (x + 0.5f) / input.width, v = (y + 0.5f) / input.height;
            Rgba r{};
            for (int k = 0; k < 3; ++k) r[k] = p[k] * p[3] * vxtest::EdgeRamp(u, v, c.widths, c.lum[k], c.exponent);
            r[3] = 1.0f;
            return r;
        });
        EXPECT_LT(MaxDifference(out, expected), 0.02f) << c.widths[0] << " " << c.exponent;
        RemoveObject(object);
    }
}

TEST_F(SoftedgeObjectTest, AnExponentBelowOneIsClampedForTheWarpOnly)
{
    SoftedgeBase* object = Make();
    object->Exp.SetSilently(0.5f);
    object->OnPropertyChanged(SoftedgeBase::Prop_Exp);
    EXPECT_EQ(object->Warp->GetBlendExponent(), 1.0f);
    // Free mode takes the exponent as stored: the middle of the left band is sqrt(0.5).
    const Picture out = Render(*object, White(200, 20));
    const vxtest::Quad inner{glm::vec2(0.2f, 0.8f), {0.8f, 0.8f}, {0.8f, 0.2f}, {0.2f, 0.2f}};
    const vxtest::Quad outer{glm::vec2(0.0f, 1.0f), {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    const float expected = vxtest::QuadGradient({19.5f / 200.0f, 0.525f}, inner, outer, 0.5f);
    EXPECT_NEAR(out.At(19, 9)[0], expected, 0.01f);
    EXPECT_GT(expected, 0.65f);
}

TEST_F(SoftedgeObjectTest, APinOverridesAnEdgeInPixelsAndItsEndRestoresTheDrawnWidth)
{
    SoftedgeBase* object = Make();
    object->Mode.SetSilently(SoftedgeMode_Simple);
    object->Nodes.items = {0.0f, 0.0f, 0.05f, 0.0f};
    object->OnPropertyChanged(SoftedgeBase::Prop_Nodes);
    Flags flags{};
    Values values{};
    flags[2] = true;
    values[2] = {192, 192};
    object->Render(Upload(White(1920, 4)), {}, flags, values, false);
    EXPECT_NEAR(object->WarpEdgeWidth(2), 0.1f, 1e-6f);
    EXPECT_NEAR(object->Warp->Edges.z, 0.9f, 1e-6f);
    EXPECT_TRUE(object->EdgeOverride[2]);
    EXPECT_FLOAT_EQ(object->SavedEdge[2], 0.05f);

    // Editing the width meanwhile (an undo of it here) updates the saved width; the override
    // comes back with the next frame.
    EditWidthTwice(*object, 2, 0.2f, 0.3f);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(object->SavedEdge[2], 0.2f);
    EXPECT_NEAR(object->WarpEdgeWidth(2), 0.2f, 1e-6f);
    object->Render(Upload(White(1920, 4)), {}, flags, values, false);
    EXPECT_NEAR(object->WarpEdgeWidth(2), 0.1f, 1e-6f);

    flags[2] = false;
    object->Render(Upload(White(1920, 4)), {}, flags, values, false);
    EXPECT_FALSE(object->EdgeOverride[2]);
    EXPECT_NEAR(object->WarpEdgeWidth(2), 0.2f, 1e-6f);
}

// A bypassed or stopped node lets its warp go while a pin still overrides an edge; an undo of
// the width meanwhile is the width the pin's end brings back once the node draws again.
TEST_F(SoftedgeObjectTest, AWidthUndoneWhileTheWarpIsReleasedIsWhatThePinsEndRestores)
{
    SoftedgeBase* object = Make();
    object->Mode.SetSilently(SoftedgeMode_Simple);
    Flags flags{};
    Values values{};
    flags[2] = true;
    values[2] = {192, 192};
    EditWidthTwice(*object, 2, 0.2f, 0.3f);
    // The warp follows the list, as after the panel's edit.
    object->UpdateRectUniforms();
    object->Render(Upload(White(1920, 4)), {}, flags, values, false);
    ASSERT_TRUE(object->EdgeOverride[2]);
    ASSERT_FLOAT_EQ(object->SavedEdge[2], 0.3f);

    object->ReleaseGpuResources();
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(object->Nodes.items[2], 0.2f);

    object->EnsureWarp();
    object->Render(Upload(White(1920, 4)), {}, flags, values, false);
    EXPECT_NEAR(object->WarpEdgeWidth(2), 0.1f, 1e-6f) << "the pin still decides";
    flags[2] = false;
    object->Render(Upload(White(1920, 4)), {}, flags, values, false);
    EXPECT_FALSE(object->EdgeOverride[2]);
    EXPECT_NEAR(object->WarpEdgeWidth(2), 0.2f, 1e-6f) << "the width the panel and the file hold";
}

TEST_F(SoftedgeObjectTest, FreeModeHandlesFromPinsReplaceTheCorners)
{
    SoftedgeBase* object = Make();
    Flags flags{};
    Values values{};
    // Handle 0 is the inner upper-left corner, handle 7 the outer bottom-right one.
    flags[0] = true;
    values[0] = {4, 4};
    flags[7] = true;
    values[7] = {30, 30};
    const Picture out = Render(*object, White(40, 40), false, flags, values);
    EXPECT_EQ(object->HandleOverride[0], true);
    EXPECT_EQ(object->HandleOverride[7], true);
    // (6, 6) lies inside the inner quadrilateral now that its corner moved to (4, 4); (35, 35)
    // outside the outer one that ends at (30, 30).
    EXPECT_NEAR(out.At(6, 6)[0], 1.0f, 0.01f);
    EXPECT_NEAR(out.At(35, 35)[0], 0.0f, 0.01f);
}

TEST_F(SoftedgeObjectTest, ANewInputSizeRecreatesTheFramebufferOnceAndNoInputRendersNothing)
{
    SoftedgeBase* object = Make();
    int created = 0;
    object->FboCreated.push_back([&] { ++created; });
    object->Render(nullptr, {}, {}, {}, false);
    EXPECT_EQ(object->ResultFbo, nullptr);
    EXPECT_EQ(created, 0);
    const NodeTextureRef small = Upload(White(16, 16));
    object->Render(small, {}, {}, {}, false);
    object->Render(small, {}, {}, {}, false);
    EXPECT_EQ(created, 1);
    object->Render(Upload(White(32, 16)), {}, {}, {}, false);
    EXPECT_EQ(created, 2);
    EXPECT_EQ(object->ResultFbo->GetWidth(), 32);

    // Another mode value clears to black and draws nothing.
    object->Mode.SetSilently(7);
    const Picture out = Render(*object, White(32, 16));
    EXPECT_EQ(out.At(16, 8), (Rgba{0, 0, 0, 1}));

    // Released, the next frame needs a new warp, which carries the object's values again.
    object->Lum.SetSilently(glm::vec3(0.3f));
    object->ReleaseGpuResources();
    EXPECT_EQ(object->Warp, nullptr);
    EXPECT_EQ(object->ResultFbo, nullptr);
    object->EnsureWarp();
    ASSERT_NE(object->Warp, nullptr);
    EXPECT_EQ(object->Warp->GetBlendLuminance(), glm::vec3(0.3f));
}

TEST_F(SoftedgeObjectTest, RenderHandlesDrawsTheOutlinesAndCirclesInTheEditColour)
{
    SoftedgeBase* object = Make();
    object->EditCol.SetSilently({1.0f, 0.0f, 1.0f});
    object->DrawHandles.SetSilently(true);
    const Picture out = Render(*object, MakePicture(200, 200, [](int, int) { return Rgba{0, 1, 0, 1}; }));
    // The centre of the inner upper-left handle circle is the edit colour.
    const Rgba c = out.At(40, 40);
    EXPECT_NEAR(c[0], 1.0f, 0.05f);
    EXPECT_NEAR(c[1], 0.0f, 0.05f);
    EXPECT_NEAR(c[2], 1.0f, 0.05f);
    ASSERT_EQ(object->HandleInstances.size(), 8u);
    EXPECT_EQ(object->HandleInstances[4], glm::vec3(40.0f, 40.0f, 1.0f));
    // Away from every line and handle the picture is untouched.
    EXPECT_NEAR(out.At(100, 100)[1], 1.0f, 0.01f);
    EXPECT_NEAR(out.At(100, 100)[0], 0.0f, 0.01f);
}

TEST_F(SoftedgeObjectTest, JsonWritesTheKeysInOrderAndReadsThemBack)
{
    SoftedgeBase* object = Make();
    object->EditCol.SetSilently({0.25f, 0.5f, 0.75f});
    object->Nodes.items = {0.125f, 0.25f, 0.0f, 0.5f};
    object->Exp.SetSilently(2.5f);
    object->Lum.SetSilently({0.5f, 0.25f, 1.0f});
    object->Mode.SetSilently(0);
    object->DrawHandles.SetSilently(true);
    object->Outer.items = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.75f}, {0.0f, 1.0f}};
    const std::string json = Json(*object);
    const std::string keys[] = {"EditCol", "Nodes", "Exp", "Lum", "Mode", "DrawHandles", "Outer", "Inner"};
    size_t at = 0;
    for (const std::string& key : keys)
    {
        const size_t found = json.find("\"" + key + "\"", at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    SoftedgeBase* again = Make();
    Read(*again, json.c_str());
    EXPECT_EQ(Json(*again), json);
    EXPECT_NEAR(again->WarpEdgeWidth(3), 0.5f, 1e-6f);
    EXPECT_EQ(again->Warp->GetBlendExponent(), 2.5f);
    EXPECT_EQ(again->Warp->GetBlendLuminance(), glm::vec3(0.5f, 0.25f, 1.0f));

    // An infinite exponent is written as 1.
    again->Exp.SetSilently(INFINITY);
    rapidjson::Document doc;
    doc.Parse(Json(*again).c_str());
    EXPECT_EQ(doc["Exp"].GetDouble(), 1.0);
}

TEST_F(SoftedgeObjectTest, DamagedArraysInAFileKeepTheResetValues)
{
    SoftedgeBase* object = Make();
    const struct
    {
        const char* json;
    } cases[] = {
        {R"({"Outer": [0, 0, 1, 0, 1, 1]})"},
        {R"({"Outer": [0, 0, 1, 0, 1, 1, 0, 1, 5, 5]})"},
        {R"({"Inner": [0.1, 0.1, "x", 0.1, 0.9, 0.9, 0.1, 0.9]})"},
        {R"({"Nodes": [0.1, 0.2, 0.3]})"},
        {R"({"Nodes": [0.1, 0.2, 0.3, 0.4, 0.5]})"},
        {R"({"Nodes": [0.1, "wide", 0.3, 0.4]})"},
        {R"({"Nodes": 0.5, "Outer": {"a": 1}, "DrawHandles": 1})"},
        // Widths no float holds: an infinite edge would be saved as 1, a full-picture fade.
        {R"({"Nodes": [-1e39, 0, 0, 0]})"},
        {R"({"Nodes": [0, 0, 1e300, 0]})"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.json);
        object->Nodes.items = {0.3f, 0.3f, 0.3f, 0.3f};
        object->Outer.items[1] = {0.5f, 0.5f};
        Read(*object, c.json);
        EXPECT_EQ(object->Nodes.items, std::vector<float>(4, 0.0f));
        EXPECT_EQ(object->Outer.items[1], glm::vec2(1.0f, 0.0f));
        EXPECT_EQ(object->Inner.items[0], glm::vec2(0.2f, 0.2f));
        EXPECT_FALSE(object->DrawHandles.Value());
        EXPECT_EQ(object->WarpEdgeWidth(0), 0.0f);
    }
}

TEST_F(SoftedgeObjectTest, UndoRecordsOfAnotherLengthFailAndKeepTheValues)
{
    SoftedgeBase* object = Make();
    object->Nodes.items = {0.1f, 0.2f, 0.3f, 0.4f};
    const struct
    {
        VXCallbackPropertyBase* property;
        const char* record;
    } cases[] = {
        {&object->Nodes, R"({"IsChange": false, "Before": [0.5, 0.5, 0.5], "After": [0.5, 0.5, 0.5]})"},
        {&object->Nodes, R"({"IsChange": true, "After": [0.5, 0.5], "Changes": []})"},
        {&object->Nodes, R"({"IsChange": true, "After": [0.5, "a", 0.5, 0.5], "Changes": []})"},
        {&object->Outer, R"({"IsChange": false, "Before": [[0, 0], [1, 0]], "After": [[0, 0], [1, 0]]})"},
        {&object->Inner, R"({"IsChange": true, "After": [[0, 0], [1, 0], [1, 1], [0, 1], [2, 2]], "Changes": []})"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.record);
        rapidjson::Document doc;
        doc.Parse(c.record);
        EXPECT_FALSE(c.property->DeserializeChange(doc, true));
        EXPECT_FALSE(c.property->DeserializeChange(doc, false));
        EXPECT_EQ(object->Nodes.items, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
        EXPECT_EQ(object->Outer.items.size(), 4u);
        EXPECT_EQ(object->Inner.items.size(), 4u);
    }
    // A record of the right length applies.
    rapidjson::Document doc;
    doc.Parse(R"({"IsChange": true, "After": [0.5, 0.5, 0.5, 0.5], "Changes": []})");
    EXPECT_TRUE(object->Nodes.DeserializeChange(doc, false));
    EXPECT_EQ(object->Nodes.items, std::vector<float>(4, 0.5f));
}

// A stored corner no float holds is no corner: the quadrilateral is kept whole, as for a record
// of another length or type.
TEST_F(SoftedgeObjectTest, AStoredCornerBeyondAFloatsRangeKeepsTheQuadrilateral)
{
    SoftedgeBase* object = Make();
    const std::vector<glm::vec2> outer = object->Outer.items, inner = object->Inner.items;
    Read(*object, R"({"Outer": [0, 0, 1, 0, 1, 1, 1e39, 1], "Inner": [0.2, 0.2, 0.8, -1e39, 0.8, 0.8, 0.2, 0.8]})");
    EXPECT_EQ(object->Outer.items, outer);
    EXPECT_EQ(object->Inner.items, inner);
}

TEST_F(SoftedgeObjectTest, ResetIsOneUndoStepBackToTheDefaults)
{
    SoftedgeBase* object = Make();
    object->Exp.SetSilently(3.0f);
    object->Lum.SetSilently({0.5f, 0.5f, 0.5f});
    object->Nodes.items = {0.1f, 0.2f, 0.3f, 0.4f};
    object->Outer.items[0] = {0.1f, 0.1f};
    object->Inner.items[3] = {0.3f, 0.6f};
    undo->ClearHistory();

    undo->BeginTransaction("");
    object->Reset(true);
    undo->EndTransaction(true);
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_EQ(object->Exp.Value(), 1.0f);
    EXPECT_EQ(object->Lum.Value(), glm::vec3(1.0f));
    EXPECT_EQ(object->Nodes.items, std::vector<float>(4, 0.0f));
    EXPECT_EQ(object->Outer.items[0], glm::vec2(0.0f));
    EXPECT_EQ(object->Inner.items[3], glm::vec2(0.2f, 0.8f));

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(object->Exp.Value(), 3.0f);
    EXPECT_EQ(object->Lum.Value(), glm::vec3(0.5f));
    EXPECT_EQ(object->Nodes.items, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_NEAR(object->WarpEdgeWidth(2), 0.3f, 1e-6f);
    EXPECT_EQ(object->Warp->GetBlendExponent(), 3.0f);
    EXPECT_EQ(object->Outer.items[0], glm::vec2(0.1f));
    EXPECT_EQ(object->Inner.items[3], glm::vec2(0.3f, 0.6f));
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(object->Exp.Value(), 1.0f);
    EXPECT_EQ(object->Inner.items[3], glm::vec2(0.2f, 0.8f));
}
