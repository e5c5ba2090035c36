// The Texture perspective warp node: made by its maker and through the editor-node route, its
// pins and record, the warped picture against OpenCV's warpPerspective (hand-set corners and
// corners driven from pins), rendering only on a change, bypass and frames without a run.
#include "TextureCvKit.h"

#include "core/util/FramebufferHelpers.h"
#include "graph/pins/StructuralPins.h"
#include "mapping/VWarpPerspectiveWindow.h"
#include "mapping/WarpPerspectiveBase.h"
#include "texnodes/TextureWarpPerspectiveNode.h"
#include "support/ObjectRecordText.h"

#include <opencv2/imgproc.hpp>
#include <rapidjson/document.h>

using namespace texturetest;

namespace
{
using Corners = std::array<glm::vec2, 4>;  // engine order: upper left, upper right, bottom right, bottom left

// A pixel-position source for the corner pins.
class CornerSourceNode : public VLayerNode
{
public:
    CornerSourceNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        output = static_cast<VXResolutionOutput*>(AddOutput(PinDataType_Resolution, "Corner"));
    }
    VXResolutionOutput* output;
};

class TextureWarpPerspectiveNodeTest : public TextureNodeTest
{
protected:
    VTextureWarpPerspectiveNode* MakeNode()
    {
        return Make<VTextureWarpPerspectiveNode>(kTextureWarpPerspectiveNodeType);
    }
    VTextureWarpPerspectiveNode* FromJson(const std::string& json, uint32_t requestedId)
    {
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        EXPECT_FALSE(doc.HasParseError());
        return dynamic_cast<VTextureWarpPerspectiveNode*>(
            CreateNodeWithId(requestedId, doc, kTextureWarpPerspectiveNodeType, nullptr, glm::vec2(0.0f)));
    }
    // Drives corner pin s (node order) with a pixel position.
    CornerSourceNode* Drive(VTextureWarpPerspectiveNode* node, size_t s, glm::ivec2 pixels)
    {
        auto* source = CreateObjectWithNewId<CornerSourceNode>(glm::vec2(0.0f));
        source->output->value = pixels;
        Wire(source->output, node->cornerPins[s]);
        return source;
    }

    // What OpenCV makes of the picture for corners given in normalised image units: the
    // homography of the image rectangle onto them, moved to OpenCV's pixel-centre convention,
    // bilinear, black outside. mask marks the pixels at least 1.5 source pixels inside the
    // picture, where both sides sample the same texels.
    static Picture Reference(const Picture& in, const Corners& corners, std::vector<bool>& mask)
    {
        const float W = static_cast<float>(in.width), H = static_cast<float>(in.height);
        const cv::Point2f src[4] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
        cv::Point2f dst[4];
        for (int i = 0; i < 4; ++i) dst[i] = {corners[i].x * W, corners[i].y * H};
        const cv::Mat m = cv::getPerspectiveTransform(src, dst);
        cv::Mat toCentre = cv::Mat::eye(3, 3, CV_64F), fromCentre = cv::Mat::eye(3, 3, CV_64F);
        toCentre.at<double>(0, 2) = toCentre.at<double>(1, 2) = -0.5;
        fromCentre.at<double>(0, 2) = fromCentre.at<double>(1, 2) = 0.5;
        const cv::Mat centred = toCentre * m * fromCentre;
        cv::Mat out;
        cv::warpPerspective(ToMat(in), out, centred, cv::Size(in.width, in.height), cv::INTER_LINEAR,
                            cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0, 1));
        const cv::Mat inverse = m.inv();
        mask.assign(static_cast<size_t>(in.width * in.height), false);
        for (int y = 0; y < in.height; ++y)
            for (int x = 0; x < in.width; ++x)
            {
                const cv::Mat p = inverse * (cv::Mat_<double>(3, 1) << x + 0.5, y + 0.5, 1.0);
                const double u = p.at<double>(0) / p.at<double>(2), v = p.at<double>(1) / p.at<double>(2);
                mask[static_cast<size_t>(y * in.width + x)] = u >= 1.5 && u <= W - 1.5 && v >= 1.5 && v <= H - 1.5;
            }
        return FromMat(out);
    }
    static float MaskedDifference(const Picture& a, const Picture& b, const std::vector<bool>& mask, int& compared)
    {
        float d = 0.0f;
        compared = 0;
        for (size_t i = 0; i < mask.size(); ++i)
        {
            if (!mask[i]) continue;
            ++compared;
            for (int c = 0; c < 4; ++c) d = std::max(d, std::fabs(a.pixels[i][c] - b.pixels[i][c]));
        }
        return d;
    }
};

// Smooth in every channel, so that both sides' bilinear sampling agree closely.
Picture SmoothPicture()
{
    return MakePicture(96, 64, [](int x, int y) {
        return Rgba{x / 95.0f, y / 63.0f, 0.5f + 0.4f * std::sin(x / 7.0f) * std::cos(y / 5.0f), 1.0f};
    });
}
}  // namespace

TEST_F(TextureWarpPerspectiveNodeTest, TheMakerGivesThePinsGroupFlagsWindowAndWarpObject)
{
    VTextureWarpPerspectiveNode* node = MakeNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->nodeFlags, 0x12u);
    EXPECT_FALSE(node->legacyBuild);
    struct Pin
    {
        const char* name;
        int32_t type;
    } expected[] = {{"Input", 7},           {"Advanced", 22},         {"Upper left [px]", 21}, {"Upper right [px]", 21},
                    {"Bottom left [px]", 21}, {"Bottom right [px]", 21}, {"Transparent", 3}};
    ASSERT_EQ(node->inputs.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(node->inputs[i]->name, expected[i].name);
        EXPECT_EQ(node->inputs[i]->DataTypeId(), expected[i].type) << expected[i].name;
    }
    ASSERT_EQ(node->outputs.size(), 1u);
    EXPECT_EQ(node->outputs[0]->name, "Output");
    EXPECT_EQ(node->outputs[0]->DataTypeId(), PinDataType_Texture);
    auto* advanced = dynamic_cast<VXGroupSeparatorInput*>(node->inputs[1]);
    ASSERT_NE(advanced, nullptr);
    ASSERT_EQ(advanced->members.size(), 4u);
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(advanced->members[k], node->inputs[2 + k]);
        EXPECT_EQ(node->cornerPins[k], node->inputs[2 + k]);
        EXPECT_TRUE(node->cornerPins[k]->flags & PinFlag_NoValue);
    }
    ASSERT_NE(node->window, nullptr);
    EXPECT_EQ(std::string(node->window->GetName()), "Perspective warp setup");
    EXPECT_EQ(node->window->GetTitle().rfind("Perspective warp setup###", 0), 0u);
    WarpPerspectiveBase* warp = node->Warp();
    ASSERT_NE(warp, nullptr);
    EXPECT_TRUE(IsObjectListed(warp));
    EXPECT_NE(warp->VXId(), node->VXId());

    // Deleting the node takes the warp object out of the master object list.
    const size_t before = MasterObjectCount();
    RemoveObject(node);
    EXPECT_FALSE(IsObjectListed(warp));
    EXPECT_EQ(MasterObjectCount(), before - 2);
}

TEST_F(TextureWarpPerspectiveNodeTest, AKnownCornerSetRendersAsOpenCvWarpsThePicture)
{
    const Picture picture = SmoothPicture();
    const Corners handSet{glm::vec2(0.1f, 0.05f), glm::vec2(0.9f, 0.15f), glm::vec2(0.8f, 0.95f), glm::vec2(0.2f, 0.85f)};
    struct Case
    {
        const char* name;
        Corners corners;
        bool byPins;
    } cases[] = {
        {"unit square", {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)}, false},
        {"hand-set corners", handSet, false},
        // Pins in whole pixels of the 96 x 64 input: (12, 4), (90, 10), (72, 60), (15, 52).
        {"driven corners",
         {glm::vec2(12 / 96.0f, 4 / 64.0f), glm::vec2(90 / 96.0f, 10 / 64.0f), glm::vec2(72 / 96.0f, 60 / 64.0f),
          glm::vec2(15 / 96.0f, 52 / 64.0f)},
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VTextureWarpPerspectiveNode* node = MakeNode();
        Wire(Source(picture)->output, node->inputPin);
        // Anti-aliasing would soften the quadrilateral's edges, which the comparison leaves out
        // anyway; off, both sides sample the same way.
        node->Warp()->Smaa.SetSilently(false);
        if (c.byPins)
        {
            // Pin order: upper left, upper right, bottom left, bottom right.
            for (size_t s = 0; s < 4; ++s)
            {
                const glm::vec2 p = c.corners[static_cast<size_t>(WarpPerspectiveBase::kInputCorner[s])];
                Drive(node, s, glm::ivec2(static_cast<int>(std::lround(p.x * 96)), static_cast<int>(std::lround(p.y * 64))));
            }
        }
        else
        {
            node->Warp()->Nodes.items.assign(c.corners.begin(), c.corners.end());
            node->Warp()->OnPropertyChanged(WarpPerspectiveBase::Prop_Nodes);
        }
        Run(node);
        ASSERT_NE(node->outputPin->texture, nullptr);
        const Picture out = ReadBack(*node->outputPin->texture);
        std::vector<bool> mask;
        const Picture expected = Reference(picture, c.corners, mask);
        int compared = 0;
        EXPECT_LT(MaskedDifference(out, expected, mask, compared), 0.02f);
        EXPECT_GT(compared, 96 * 64 / 3);
        // Far outside the quadrilateral the output is cleared to opaque black.
        if (!c.byPins && c.corners == handSet)
        {
            EXPECT_EQ(out.At(1, 62), (Rgba{0, 0, 0, 1}));
            EXPECT_EQ(out.At(94, 1), (Rgba{0, 0, 0, 1}));
        }
        // The hand-set corners stay what they were; driven ones only move the engine.
        if (c.byPins)
        {
            EXPECT_EQ(node->Warp()->Nodes.items[2], glm::vec2(1.0f, 1.0f));
        }
    }
}

TEST_F(TextureWarpPerspectiveNodeTest, ItRendersOnlyWhenTheInputACornerTheOptionsOrTransparentChange)
{
    VTextureWarpPerspectiveNode* node = MakeNode();
    PictureNode* source = Source(TestPicture());
    Wire(source->output, node->inputPin);
    WarpPerspectiveBase* warp = node->Warp();
    Run(node);
    ASSERT_EQ(warp->RenderCount, 1);
    EXPECT_TRUE(node->window->DrivenByNode);
    const int32_t counter = node->outputPin->changeCounter;
    Run(node);
    Run(node);
    EXPECT_EQ(warp->RenderCount, 1);
    EXPECT_EQ(node->outputPin->changeCounter, counter);

    CornerSourceNode* pin = nullptr;
    const ChangeStep steps[] = {
        {"a new input frame", [&] { source->output->SetValue(source->output->texture); }, true},
        // A pixel of the 32 x 18 input is a thirty-second of its width: a corner drawn where
        // it was by less than that would still be seen there, and saved elsewhere.
        {"a corner moved by less than a pixel",
         [&] {
             warp->Nodes.items[1].y = 0.2f / 18.0f;
             warp->OnPropertyChanged(WarpPerspectiveBase::Prop_Nodes);
         },
         true},
        {"a corner moved by a pixel",
         [&] {
             warp->Nodes.items[1].y = 1.5f / 18.0f;
             warp->OnPropertyChanged(WarpPerspectiveBase::Prop_Nodes);
         },
         true},
        {"anti-aliasing switched off", [&] { warp->Smaa.Set(false); }, true},
        {"the mesh overlay switched on", [&] { warp->Render.Set(true); }, true},
        {"Transparent switched on", [&] { node->transparentPin->value.SetSilently(true); }, true},
        // Connecting or letting go of a pin hands the corner over even where the values agree.
        {"a corner pin connected at the corner's own place", [&] { pin = Drive(node, 0, glm::ivec2(0, 0)); }, true},
        {"nothing", [] {}, false},
        {"the pin let go at the corner's own place",
         [&] {
             node->cornerPins[0]->Disconnect(pin->output);
             pin->output->Disconnect(node->cornerPins[0]);
         },
         true},
    };
    int renders = warp->RenderCount;
    for (const ChangeStep& s : steps)
    {
        SCOPED_TRACE(s.what);
        s.change();
        Run(node);
        if (s.draws) ++renders;
        EXPECT_EQ(warp->RenderCount, renders);
    }
    EXPECT_FALSE(warp->CornerDriven[0]);
    // Anti-aliasing off gave its pass and intermediate framebuffer back.
    EXPECT_EQ(warp->IntermediateFbo, nullptr);
    EXPECT_EQ(warp->AntiAliasing, nullptr);
    EXPECT_FLOAT_EQ(node->vramMB, FboMemoryMegabytes(warp->OutputFbo.get()));
    EXPECT_GT(node->vramMB, 0.0f);
}

// "Bottom right [px]" wired to the input's own size puts the warp's corner 2 at (1, 1); let go,
// the corner the editor had there before comes back, and the stored corners never moved.
TEST_F(TextureWarpPerspectiveNodeTest, AWiredCornerMovesTheWarpAndLetGoGivesTheEditorsCornerBack)
{
    VTextureWarpPerspectiveNode* node = MakeNode();
    Wire(Source(TestPicture())->output, node->inputPin);  // 32 x 18
    WarpPerspectiveBase* warp = node->Warp();
    warp->Nodes.items[2] = glm::vec2(0.75f, 0.5f);
    warp->OnPropertyChanged(WarpPerspectiveBase::Prop_Nodes);
    Run(node);
    ASSERT_EQ(warp->Engine->GetControlPoint(2), glm::vec2(0.75f, 0.5f));
    CornerSourceNode* pin = Drive(node, 3, glm::ivec2(32, 18));
    Run(node);
    EXPECT_EQ(warp->Engine->GetControlPoint(2), glm::vec2(1.0f, 1.0f));
    EXPECT_EQ(warp->Nodes.items[2], glm::vec2(0.75f, 0.5f)) << "the stored corner stays";
    node->cornerPins[3]->Disconnect(pin->output);
    pin->output->Disconnect(node->cornerPins[3]);
    Run(node);
    EXPECT_EQ(warp->Engine->GetControlPoint(2), glm::vec2(0.75f, 0.5f));
    EXPECT_FALSE(warp->CornerDriven[2]);
}

// A hand-set place that reaches a driven corner (an undo, a redo, a peer's record) is kept for
// when the pin lets go; the corner stays where its pin puts it, also in the frames that draw
// nothing new.
TEST_F(TextureWarpPerspectiveNodeTest, AStoredPlaceReachingADrivenCornerWaitsForThePinToLetGo)
{
    VTextureWarpPerspectiveNode* node = MakeNode();
    Wire(Source(TestPicture())->output, node->inputPin);  // 32 x 18
    WarpPerspectiveBase* warp = node->Warp();
    CornerSourceNode* pin = Drive(node, 3, glm::ivec2(32, 18));
    Run(node);
    ASSERT_EQ(warp->Engine->GetControlPoint(2), glm::vec2(1.0f, 1.0f));
    const int renders = warp->RenderCount;

    warp->Nodes.items[2] = glm::vec2(0.25f, 0.75f);
    warp->OnPropertyChanged(WarpPerspectiveBase::Prop_Nodes);
    EXPECT_EQ(warp->SavedCorners[2], glm::vec2(0.25f, 0.75f));
    Run(node);
    EXPECT_EQ(warp->Engine->GetControlPoint(2), glm::vec2(1.0f, 1.0f)) << "the pin's place wins";
    EXPECT_EQ(warp->RenderCount, renders) << "the picture the pin made stands";

    node->cornerPins[3]->Disconnect(pin->output);
    pin->output->Disconnect(node->cornerPins[3]);
    Run(node);
    EXPECT_EQ(warp->Engine->GetControlPoint(2), glm::vec2(0.25f, 0.75f));

    // "Reset" puts the hand-set corners back to the unit square; a driven one waits there for
    // its pin to let go.
    pin = Drive(node, 3, glm::ivec2(16, 9));
    Run(node);
    ASSERT_EQ(warp->Engine->GetControlPoint(2), glm::vec2(0.5f, 0.5f));
    warp->ResetCorners();
    EXPECT_EQ(warp->Nodes.items[2], glm::vec2(1.0f, 1.0f));
    Run(node);
    EXPECT_EQ(warp->Engine->GetControlPoint(2), glm::vec2(0.5f, 0.5f)) << "the pin's place wins";
    node->cornerPins[3]->Disconnect(pin->output);
    pin->output->Disconnect(node->cornerPins[3]);
    Run(node);
    EXPECT_EQ(warp->Engine->GetControlPoint(2), glm::vec2(1.0f, 1.0f));
}

// Corners where they started put every texel back in its place: without anti-aliasing the
// input is handed on with its version, undrawn, when it needs no flattening over black
// (Transparent, or opaque).
TEST_F(TextureWarpPerspectiveNodeTest, CornersWhereTheyStartedHandTheInputOn)
{
    VTextureWarpPerspectiveNode* node = MakeNode();
    PictureNode* source = Source(TestPicture());  // with a translucent corner
    Wire(source->output, node->inputPin);
    WarpPerspectiveBase* warp = node->Warp();
    warp->Smaa.SetSilently(false);
    Run(node);
    EXPECT_EQ(warp->RenderCount, 1);  // over opaque black the translucent corner changes
    ASSERT_NE(node->outputPin->texture, source->output->texture);
    EXPECT_TRUE(node->outputPin->texture->KnownOpaque());

    // The input handed on with a number the next node takes as new (here the input's number
    // is the one the warped picture had, so the output's moves on).
    const int32_t shown = node->outputPin->changeCounter;
    node->transparentPin->value.SetSilently(true);
    Run(node);
    EXPECT_EQ(warp->RenderCount, 1);
    EXPECT_EQ(node->outputPin->texture, source->output->texture);
    EXPECT_NE(node->outputPin->changeCounter, shown);

    // A corner driven off its place warps; driven back onto it, hands on again.
    CornerSourceNode* pin = Drive(node, 1, glm::ivec2(30, 2));
    Run(node);
    EXPECT_EQ(warp->RenderCount, 2);
    EXPECT_NE(node->outputPin->texture, source->output->texture);
    pin->output->value = {32, 0};
    Run(node);
    EXPECT_EQ(warp->RenderCount, 2);
    EXPECT_EQ(node->outputPin->texture, source->output->texture);
    // The mesh overlay draws over the picture: drawn.
    warp->Render.Set(true);
    Run(node);
    EXPECT_EQ(warp->RenderCount, 3);
}

TEST_F(TextureWarpPerspectiveNodeTest, BypassNoInputAndFramesWithoutARunGiveTheMemoryBack)
{
    VTextureWarpPerspectiveNode* node = MakeNode();
    const Picture picture = TestPicture();
    PictureNode* source = Source(picture);
    Wire(source->output, node->inputPin);
    WarpPerspectiveBase* warp = node->Warp();
    Run(node);
    ASSERT_NE(warp->OutputFbo, nullptr);

    // A frame in which the node did not run: released, and rendered afresh on the next run.
    node->ranThisFrame = false;
    node->OnFrameEnd();
    EXPECT_EQ(warp->OutputFbo, nullptr);
    EXPECT_EQ(node->outputPin->texture, nullptr);
    EXPECT_EQ(node->vramMB, 0.0f);
    Run(node);
    EXPECT_EQ(warp->RenderCount, 2);
    ASSERT_NE(node->outputPin->texture, nullptr);
    node->OnFrameEnd();  // it ran: nothing is released
    EXPECT_NE(warp->OutputFbo, nullptr);

    // Bypassed: the input itself with its counter, the GPU memory given back.
    node->Passthrough.SetSilently(true);
    node->RefreshStatus();
    Run(node);
    EXPECT_EQ(warp->OutputFbo, nullptr);
    EXPECT_EQ(node->outputPin->texture, source->output->texture);
    EXPECT_EQ(node->outputPin->changeCounter, source->output->changeCounter);
    EXPECT_FALSE(node->window->DrivenByNode);
    EXPECT_EQ(warp->InputTexture, source->output->texture);  // the editor still shows it

    // No input: cleared, nothing rendered; the window is not driven.
    node->Passthrough.SetSilently(false);
    node->inputPin->Disconnect(source->output);
    source->output->Disconnect(node->inputPin);
    Run(node);
    EXPECT_EQ(node->outputPin->texture, nullptr);
    EXPECT_EQ(warp->RenderCount, 2);
    EXPECT_FALSE(node->window->DrivenByNode);
    EXPECT_EQ(warp->InputTexture, nullptr);
}

TEST_F(TextureWarpPerspectiveNodeTest, TheStatusTellsTheWindowWhetherACornerPinIsConnected)
{
    VTextureWarpPerspectiveNode* node = MakeNode();
    node->RefreshStatus();
    EXPECT_FALSE(node->window->Overridden);
    Drive(node, 3, glm::ivec2(5, 5));
    node->RefreshStatus();
    EXPECT_TRUE(node->window->Overridden);
    EXPECT_EQ(node->statusBits, 0u);
    // The overlay drawn into the output shows as "Rendering helper structures".
    node->Warp()->Render.SetSilently(true);
    node->RefreshStatus();
    EXPECT_EQ(node->statusBits, static_cast<uint32_t>(NodeStatus_RenderingHelpers));
}

TEST_F(TextureWarpPerspectiveNodeTest, TheRecordKeepsTheWarpUnderDataSetupWarpingAndTheEditorRouteRebuildsIt)
{
    VTextureWarpPerspectiveNode* node = MakeNode();
    WarpPerspectiveBase* warp = node->Warp();
    warp->Nodes.items[2] = {0.7f, 0.8f};
    warp->RenderSize.SetSilently(5);
    node->window->EditColour = {0.25f, 0.5f, 0.75f};
    node->Passthrough.SetSilently(true);
    const uint32_t nodeId = node->VXId(), warpId = warp->VXId();
    const std::string json = vxtest::ObjectRecordText(*node);
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    ASSERT_TRUE(doc["Data"]["Setup"].IsObject());
    const JsonValue& setup = doc["Data"]["Setup"];
    EXPECT_FLOAT_EQ(setup["EditCol"][2].GetFloat(), 0.75f);
    ASSERT_TRUE(setup["Warping"].IsObject());
    EXPECT_EQ(setup["Warping"]["VXId"].GetUint(), warpId);
    EXPECT_EQ(setup["Warping"]["VXType"].GetInt(), 18);
    EXPECT_EQ(setup["Warping"]["Nodes"].Size(), 8u);
    RemoveObject(node);

    VTextureWarpPerspectiveNode* again = FromJson(json, nodeId);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(SuppressReadJsonDepth(), 0);
    EXPECT_EQ(again->VXId(), nodeId);
    EXPECT_EQ(again->Warp()->VXId(), warpId);
    EXPECT_EQ(again->Warp()->Nodes.items[2], glm::vec2(0.7f, 0.8f));
    EXPECT_EQ(again->Warp()->Engine->GetControlPoint(2), glm::vec2(0.7f, 0.8f));
    EXPECT_EQ(again->Warp()->RenderSize.Value(), 5);
    EXPECT_EQ(again->window->EditColour, glm::vec3(0.25f, 0.5f, 0.75f));
    EXPECT_TRUE(again->Passthrough.Value());
    for (size_t k = 0; k < 4; ++k) EXPECT_TRUE(again->cornerPins[k]->flags & PinFlag_NoValue);
    EXPECT_EQ(vxtest::ObjectRecordText(*again), json);

    // Two pastes give two independent warp objects with fresh ids.
    VTextureWarpPerspectiveNode* a = nullptr;
    VTextureWarpPerspectiveNode* b = nullptr;
    {
        ScopedCreationScope paste;
        a = FromJson(json, nodeId);
    }
    {
        ScopedCreationScope paste;
        b = FromJson(json, nodeId);
    }
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->Warp()->VXId(), b->Warp()->VXId());
    EXPECT_NE(a->Warp()->VXId(), warpId);
    a->Warp()->Nodes.items[0] = {0.3f, 0.3f};
    EXPECT_EQ(b->Warp()->Nodes.items[0], glm::vec2(0.0f));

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
        R"({"VXId": 5000, "VXType": 2, "Data": {"Setup": {"Warping": [0, 0]}}})",
    };
    for (const char* record : unreadable)
    {
        SCOPED_TRACE(record);
        auto* node = FromJson(record, 5000);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->VXId(), 5000u);
        ASSERT_NE(node->Warp(), nullptr);
        EXPECT_TRUE(IsObjectListed(node->Warp()));
        EXPECT_EQ(node->Warp()->Nodes.items.size(), 4u);
        RemoveObject(node);
        EXPECT_EQ(MasterObjectCount(), before);
        EXPECT_EQ(FindObjectById(5000), nullptr);
    }
}

// A warped picture is read bilinear and held at its edges, whichever node made it. Another
// node's picture is a framebuffer's, whose own wrap repeats past its edges (a stretched border
// took in the opposite border) and whose own filter takes the nearest texel where the corners
// shrink it (one-pixel stripes came out black or white instead of grey).
TEST_F(TextureWarpPerspectiveNodeTest, AWarpedPictureKeepsItsEdgesAndIsTheSameWhicheverNodeMadeIt)
{
    const int w = 16, h = 8;
    const Picture borders = RedBlueBorderedPicture(w, h), stripes = StripedPicture(w, h);
    struct Case
    {
        const char* what;
        const Picture& picture;
        float right;  // the right corners' x
    } cases[] = {{"stretched twice across", borders, 2.0f}, {"shrunk to half its width", stripes, 0.5f}};
    for (const Case& c : cases)
    {
        Picture uploaded;
        for (bool drawn : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (drawn ? ", drawn by a node" : ", uploaded"));
            VTextureWarpPerspectiveNode* node = MakeNode();
            PictureNode* source = Source(c.picture);
            if (drawn) source->output->SetValue(DrawnByANode(c.picture));
            Wire(source->output, node->inputPin);
            node->Warp()->Smaa.SetSilently(false);
            node->Warp()->Nodes.items = {glm::vec2(0, 0), glm::vec2(c.right, 0), glm::vec2(c.right, 1), glm::vec2(0, 1)};
            node->Warp()->OnPropertyChanged(WarpPerspectiveBase::Prop_Nodes);
            Run(node);
            ASSERT_NE(node->outputPin->texture, nullptr);
            const Picture out = ReadBack(*node->outputPin->texture);
            ASSERT_EQ(out.width, w);
            ASSERT_EQ(out.height, h);
            EXPECT_LT(BentPictureStray(out, c.right), 1.5f / 255.0f);
            if (!drawn)
                uploaded = out;
            else
                EXPECT_LT(MaxDifference(out, uploaded), 2.0f / 255.0f);
        }
    }
}
