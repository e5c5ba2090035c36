// Drawing mapped areas into stage-object content, in a real headless GL context: a canvas of two
// colours is the source, a stage object that receives content is the target, and the pixels of
// the target's framebuffers are read back.
#include "stage/objects/ObjectsTestKit.h"

#include "contentoverride/ContentOverride.h"
#include "core/util/AppHooks.h"
#include "core/util/ClusterLink.h"
#include "core/util/FrontPanelDisplay.h"
#include "core/util/LogCapture.h"
#include "core/util/MachineEntry.h"
#include "stage/outputs/ContentSource.h"
#include "stage/ContentDrawing.h"
#include "stage/objects/VProjector.h"

#include <array>
#include <functional>
#include <optional>

using namespace objectstest;

namespace
{
// A stage object that receives content at a fixed resolution.
class ContentTarget : public stagetest::TestObject
{
public:
    ContentTarget(uint32_t id, glm::ivec2 resolution)
        : TestObject(id, glm::vec3(0.0f), ViewportActorType_VideoScreen, CapabilityFlags_ReceivesContent),
          mResolution(resolution)
    {
    }
    glm::ivec2 GetResolution() override { return mResolution; }
    glm::ivec2 mResolution;
};

class LocalMachine : public MachineEntry
{
public:
    int32_t NodeRole() const override { return 0; }
    const std::string& MachineName() const override { return mName; }
    std::string GroupName() const override { return mName; }
    std::string Name() const override { return mName; }
    const std::string& DataAddr() const override { return mAddress; }
    int32_t DataConnectionState() const override { return 0; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }
    std::string mName = "here";
    std::string mAddress = "10.0.0.1";
};

using Rgba = std::array<int, 4>;
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kBlack{0, 0, 0, 255};
}  // namespace

class ContentDrawingGlTest : public ObjectsTest
{
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        // A 64 x 32 canvas: left half red, right half blue.
        canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(64, 32));
        ASSERT_TRUE(AddStageObject(canvas));
        GlFboRef picture = vxtest::MakeTarget(64, 32);
        vxtest::BeginTarget(*picture, glm::vec4(1, 0, 0, 1));
        glEnable(GL_SCISSOR_TEST);
        glScissor(32, 0, 32, 32);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        canvas->FrameRenderCount = 0;
        canvas->ResetFrameContent();
        canvas->RenderTextureToContent(NodeTexture::OfFramebuffer(picture));
        target = CreateObjectWithNewId<ContentTarget>(glm::ivec2(128, 64));
        root->AddActor(target);
    }
    void TearDown() override
    {
        GetContentDrawingHooks() = ContentDrawingHooks{};
        ObjectsTest::TearDown();
    }
    // An area of the canvas's whole content on the target.
    OutputContentArea* Place(glm::ivec2 at, glm::ivec2 size, float rotation = 0.0f)
    {
        OutputContentArea* area = target->ContentSources->CreateOutputArea(canvas->SourceEntry->DefaultArea, {0, 0}, false);
        area->UlDock.SetSilently(at);
        area->Resolution.SetSilently(size);
        area->Rot.SetSilently(rotation);
        target->ContentSources->AddArea(area);
        return area;
    }
    static vxtest::Pixels8 Read(const GlFbo& fbo)
    {
        glFinish();
        return vxtest::ReadFbo8(fbo);
    }
    // Every area of the target through RenderActorContent into a fresh double framebuffer.
    DoubleFramebufferRef DrawAreas(glm::ivec2 size, const ContentDrawRecord& drawTemplate, int& pass)
    {
        DoubleFramebufferRef pair;
        EnsureDoubleFramebuffer(size.x, size.y, pair);
        for (OutputContentArea* area : target->ContentSources->Blocks)
            RenderActorContent(*area, drawTemplate, *pair, pass);
        return pair;
    }

    VCanvas* canvas = nullptr;
    ContentTarget* target = nullptr;
};

TEST_F(ContentDrawingGlTest, AnAreaLandsAtItsPlaceScaledToTheFramebuffer)
{
    struct Case
    {
        const char* what;
        glm::ivec2 framebuffer;
        float d;  // framebuffer width / target resolution width
    };
    const Case cases[] = {{"full size", {128, 64}, 1.0f}, {"downsampled by two", {64, 32}, 0.5f}};
    Place({16, 8}, {64, 32});
    for (const Case& c : cases)
    {
        int pass = 0;
        DoubleFramebufferRef pair = DrawAreas(c.framebuffer, ContentDrawRecord{}, pass);
        EXPECT_EQ(pass, 1) << c.what;
        const vxtest::Pixels8 p = Read(*pair->fbos[pair->index]);
        auto at = [&](int x, int y) { return p.AtTop(int(float(x) * c.d), int(float(y) * c.d)); };
        EXPECT_EQ(at(20, 12), kRed) << c.what << ": the left half of the source at the area's left";
        EXPECT_EQ(at(76, 36), kBlue) << c.what;
        EXPECT_EQ(at(12, 12), kClear) << c.what << ": outside the area the target stays transparent";
        EXPECT_EQ(at(84, 12), kClear) << c.what;
        EXPECT_EQ(at(20, 44), kClear) << c.what;
    }
}

TEST_F(ContentDrawingGlTest, AQuarterTurnExchangesWidthAndHeightAndStaysInTheTarget)
{
    // The turned area covers 32 x 64 pixels at the left edge.
    Place({0, 0}, {32, 64}, 90.0f);
    int pass = 0;
    DoubleFramebufferRef pair = DrawAreas({128, 64}, ContentDrawRecord{}, pass);
    const vxtest::Pixels8 p = Read(*pair->fbos[pair->index]);
    int lit = 0, outside = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const bool drawn = p.AtTop(x, y)[3] != 0;
            if (drawn && x < 32) ++lit;
            if (drawn && x >= 32) ++outside;
        }
    EXPECT_EQ(lit, 32 * 64);
    EXPECT_EQ(outside, 0);
    // Turned clockwise the source's left (red) half lies at the top, its right (blue) half below.
    EXPECT_EQ(p.AtTop(16, 4), kRed);
    EXPECT_EQ(p.AtTop(16, 60), kBlue);
}

// An area looks the same on a stage object as on a video output: each corner of the source
// lands in the same place for every turn and mirror, whichever of the two draws it.
TEST_F(ContentDrawingGlTest, AnAreaIsTurnedAndMirroredAlikeOnStageObjectsAndOutputs)
{
    // A source of four colours, one a quarter: a turn or a mirror moves each to its own place.
    GlFboRef picture = vxtest::MakeTarget(64, 32);
    vxtest::BeginTarget(*picture, glm::vec4(1, 0, 0, 1));
    glEnable(GL_SCISSOR_TEST);
    const struct
    {
        int x, y;
        glm::vec4 colour;
    } quarters[] = {{32, 0, {0, 0, 1, 1}}, {0, 16, {0, 1, 0, 1}}, {32, 16, {1, 1, 1, 1}}};
    for (const auto& q : quarters)
    {
        glScissor(q.x, q.y, 32, 16);
        glClearColor(q.colour.r, q.colour.g, q.colour.b, q.colour.a);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    canvas->FrameRenderCount = 0;
    canvas->ResetFrameContent();
    canvas->RenderTextureToContent(NodeTexture::OfFramebuffer(picture));

    struct Case
    {
        float rotation;
        bool flipH, flipV;
    };
    const Case cases[] = {{0.0f, false, false},  {90.0f, false, false}, {180.0f, false, false},
                          {270.0f, false, false}, {0.0f, true, false},   {90.0f, true, false},
                          {270.0f, false, true},  {180.0f, true, true}};
    for (const Case& c : cases)
    {
        const bool quarter = c.rotation == 90.0f || c.rotation == 270.0f;
        const glm::ivec2 size = quarter ? glm::ivec2(32, 64) : glm::ivec2(64, 32);
        target->ContentSources->RemoveAllAreas();
        OutputContentArea* area = Place({0, 0}, size, c.rotation);
        area->FlipH.SetSilently(c.flipH);
        area->FlipV.SetSilently(c.flipV);

        int pass = 0;
        DoubleFramebufferRef pair = DrawAreas({128, 64}, ContentDrawRecord{}, pass);
        const vxtest::Pixels8 object = Read(*pair->fbos[pair->index]);
        GlFboRef fbo = vxtest::MakeTarget(128, 64);
        ASSERT_TRUE(RenderActorsToFbo(fbo.get(), *target->ContentSources, false));
        const vxtest::Pixels8 output = Read(*fbo);
        // The middle of each quarter of the area on the target.
        for (int qy = 0; qy < 2; ++qy)
            for (int qx = 0; qx < 2; ++qx)
            {
                const int x = size.x / 4 + qx * size.x / 2, y = size.y / 4 + qy * size.y / 2;
                EXPECT_EQ(object.AtTop(x, y), output.AtTop(x, y))
                    << "turned " << c.rotation << (c.flipH ? ", mirrored" : "") << (c.flipV ? ", upside down" : "")
                    << ": at " << x << ", " << y;
            }
    }
}

TEST_F(ContentDrawingGlTest, ASecondAreaBlendsOverTheFirstAndKeepsItOutsideItself)
{
    Place({0, 0}, {64, 32});
    Place({64, 32}, {64, 32});
    ContentDrawRecord over;
    over.blendMode = 0;
    int pass = 0;
    DoubleFramebufferRef pair = DrawAreas({128, 64}, over, pass);
    EXPECT_EQ(pass, 2);
    const vxtest::Pixels8 p = Read(*pair->fbos[pair->index]);
    EXPECT_EQ(p.AtTop(10, 10), kRed) << "the first area is kept by the blended second draw";
    EXPECT_EQ(p.AtTop(120, 50), kBlue);
    EXPECT_EQ(p.AtTop(100, 10), kClear);

    // Without a blend mode the second draw replaces everything outside itself.
    pass = 0;
    pair = DrawAreas({128, 64}, ContentDrawRecord{}, pass);
    const vxtest::Pixels8 q = Read(*pair->fbos[pair->index]);
    EXPECT_EQ(q.AtTop(10, 10), kClear);
    EXPECT_EQ(q.AtTop(120, 50), kBlue);
}

TEST_F(ContentDrawingGlTest, DisabledSourcesContributeNothing)
{
    Place({0, 0}, {64, 32});
    VXObjectCollection* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_CanvasCollection);
    ObjectCollectionList().push_back(folder);
    canvas->Collection.SetSilently(folder);
    folder->Disabled.SetSilently(true);
    int pass = 0;
    DrawAreas({128, 64}, ContentDrawRecord{}, pass);
    EXPECT_EQ(pass, 0);
    std::string label;
    ASSERT_TRUE(AppendActorSourceLabel(canvas, label));
    EXPECT_NE(label.find("(Disabled)"), std::string::npos) << label;
    EXPECT_NE(label.find("\n64 x 32 px"), std::string::npos) << label;

    GlFboRef fbo = vxtest::MakeTarget(128, 64);
    ASSERT_TRUE(RenderActorsToFbo(fbo.get(), *target->ContentSources, true));
    EXPECT_EQ(Read(*fbo).AtTop(10, 10), kBlack) << "the output is cleared to opaque black and nothing drawn";
    EXPECT_FALSE(RenderActorsToFbo(nullptr, *target->ContentSources, true));
}

// The text content and output-map lists show for an object: its name, where its picture comes
// from, its resolution (marked when this machine holds it smaller) and, for a projector, what it
// projects.
TEST_F(ContentDrawingGlTest, AnObjectsListLabelNamesItsSourceResolutionAndProjection)
{
    canvas->Name.SetText("Wall");
    struct Case
    {
        int32_t state;
        glm::ivec2 resolution;
        const char* label;
    };
    const Case cases[] = {
        {ContentState_None, {64, 32}, "Wall (Src: None)\n64 x 32 px"},
        {ContentState_Canvas, {64, 32}, "Wall (Src: Canvas)\n64 x 32 px"},
        {ContentState_Nodes, {64, 32}, "Wall (Src: Nodes)\n64 x 32 px"},
        {ContentState_Override, {64, 32}, "Wall (Src: Override)\n64 x 32 px"},
        // The content is 64 pixels wide: a wider resolution is held downsampled here.
        {ContentState_Nodes, {128, 64}, "Wall (Src: Nodes)\n128 x 64 px (downsampled)"},
    };
    for (const Case& c : cases)
    {
        canvas->ContentState = c.state;
        canvas->Resolution.SetSilently(c.resolution);
        std::string text = "> ";
        ASSERT_TRUE(AppendActorSourceLabel(canvas, text));
        EXPECT_EQ(text, std::string("> ") + c.label);
    }
    std::string none;
    EXPECT_FALSE(AppendActorSourceLabel(nullptr, none));
    EXPECT_EQ(none, "");

    auto* projector = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f), 2);
    ASSERT_TRUE(AddStageObject(projector));
    projector->Name.SetText("P1");
    projector->ContentState = ContentState_Canvas;
    projector->RenderViewport.SetSilently(false);
    std::string legacy;
    ASSERT_TRUE(AppendActorSourceLabel(projector, legacy));
    EXPECT_EQ(legacy.substr(0, 16), "P1 (Src: Canvas)");
    EXPECT_EQ(legacy.substr(legacy.rfind('\n')), "\nCanvases (Legacy)") << legacy;
    // Showing its calibration points is the projector's own source, whatever it was drawn from.
    projector->RenderCalibrationPoints.SetSilently(true);
    projector->RenderViewport.SetSilently(true);
    std::string points;
    ASSERT_TRUE(AppendActorSourceLabel(projector, points));
    EXPECT_EQ(points.substr(0, 28), "P1 (Src: Calibration points)") << points;
    EXPECT_EQ(points.substr(points.rfind('\n')), "\nViewport") << points;
}

TEST_F(ContentDrawingGlTest, OutputPassesDrawEveryAreaWithTheSourceOpacity)
{
    Place({0, 0}, {64, 32});
    Place({64, 32}, {64, 32}, 180.0f);
    canvas->Opacity.SetSilently(0.5f);
    GlFboRef fbo = vxtest::MakeTarget(128, 64);
    ASSERT_TRUE(RenderActorsToFbo(fbo.get(), *target->ContentSources, false));
    vxtest::Pixels8 p = Read(*fbo);
    EXPECT_EQ(p.AtTop(10, 10), kRed);
    EXPECT_EQ(p.AtTop(54, 22), kBlue);
    EXPECT_EQ(p.AtTop(74, 42), kBlue) << "turned half way the right half comes first";
    EXPECT_EQ(p.AtTop(120, 60), kRed);
    EXPECT_EQ(p.AtTop(100, 10), kBlack);

    ASSERT_TRUE(RenderActorsToFbo(fbo.get(), *target->ContentSources, true, 1.0f));
    p = Read(*fbo);
    EXPECT_NEAR(p.AtTop(10, 10)[0], 128, 2) << "half the source's opacity over black";
    EXPECT_EQ(p.AtTop(10, 10)[3], 255) << "laid over the opaque ground, the picture stays opaque";
    ASSERT_TRUE(RenderActorsToFbo(fbo.get(), *target->ContentSources, true, 0.5f));
    p = Read(*fbo);
    EXPECT_NEAR(p.AtTop(10, 10)[0], 64, 2) << "times the output's fade";
    EXPECT_EQ(p.AtTop(10, 10)[3], 255);
}

TEST_F(ContentDrawingGlTest, RenderTargetsFollowTheResolutionAndTheDownsamplingRule)
{
    DoubleFramebufferRef pair = MakeDoubleFramebuffer();
    EXPECT_TRUE(target->ResizeRenderTarget(pair));
    EXPECT_EQ(pair->fbos[0]->GetWidth(), 128);
    EXPECT_FALSE(target->ResizeRenderTarget(pair)) << "the same size changes nothing";
    DoubleFramebufferRef none;
    EXPECT_FALSE(target->ResizeRenderTarget(none));

    // In a cluster, an object set to run on another machine only is kept smaller here.
    LocalMachine here;
    const std::vector<MachineEntry*> saved = MachineEntryList();
    MachineEntryList() = {&here};
    DefaultClusterLink().enabled = true;
    target->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    target->WorkOn.Set({"10.0.0.2"}, PropFlag_FromRecord);
    GetContentDrawingHooks().downsamplePower = [] { return 2; };
    target->mResolution = {3840, 2160};
    EXPECT_TRUE(target->ResizeRenderTarget(pair));
    EXPECT_EQ(pair->fbos[0]->GetWidth(), 960);
    EXPECT_EQ(pair->fbos[1]->GetHeight(), 540);
    EXPECT_TRUE(target->Downsampled);
    target->mResolution = {31, 1080};
    EXPECT_TRUE(target->ResizeRenderTarget(pair));
    EXPECT_EQ(pair->fbos[0]->GetWidth(), 31) << "narrow objects are never downsampled";
    target->mResolution = {3840, 2160};
    target->WorkOn.Set({"10.0.0.1"}, PropFlag_FromRecord);
    EXPECT_TRUE(target->ResizeRenderTarget(pair));
    EXPECT_EQ(pair->fbos[0]->GetWidth(), 3840) << "shown here: full size";
    target->WorkOn.Set({"10.0.0.2"}, PropFlag_FromRecord);
    target->NeverDownsample.SetSilently(true);
    EXPECT_FALSE(target->ResizeRenderTarget(pair));
    DefaultClusterLink().enabled = false;
    MachineEntryList() = saved;
}

// Which machines keep an object small: only a machine of an enabled cluster that the object's
// list leaves out. Without a cluster the one machine shows everything, and an empty list (the
// automatic one or a manual one) shows the object everywhere.
TEST_F(ContentDrawingGlTest, OnlyAMachineTheClusterLeavesOutKeepsAnObjectSmall)
{
    LocalMachine here;
    const std::vector<MachineEntry*> saved = MachineEntryList();
    MachineEntryList() = {&here};
    GetContentDrawingHooks().downsamplePower = [] { return 2; };
    target->mResolution = {3840, 2160};
    using List = std::vector<std::string>;
    struct Case
    {
        const char* what;
        bool cluster;
        int32_t mode;
        List workOn, automatic;
        int width;
    };
    const Case cases[] = {
        {"no cluster, set to another machine", false, AutoWorkMode_Manual, {"10.0.0.2"}, {}, 3840},
        {"no cluster, given to another machine", false, AutoWorkMode_Automatic, {}, {"10.0.0.2"}, 3840},
        {"given to no machine in particular", true, AutoWorkMode_Automatic, {}, {}, 3840},
        {"given to another machine", true, AutoWorkMode_Automatic, {}, {"10.0.0.2"}, 960},
        {"given to this machine", true, AutoWorkMode_Automatic, {"10.0.0.2"}, {"10.0.0.1"}, 3840},
        {"set to no machine in particular", true, AutoWorkMode_Manual, {}, {"10.0.0.2"}, 3840},
        {"set to another machine", true, AutoWorkMode_Manual, {"10.0.0.2"}, {"10.0.0.1"}, 960},
    };
    for (const Case& c : cases)
    {
        DefaultClusterLink().enabled = c.cluster;
        target->AutoWorkMode.SetSilently(c.mode);
        target->WorkOn.Set(c.workOn, PropFlag_FromRecord);
        target->ShownOnMachines = c.automatic;
        DoubleFramebufferRef pair = MakeDoubleFramebuffer();
        ASSERT_TRUE(target->ResizeRenderTarget(pair)) << c.what;
        EXPECT_EQ(pair->fbos[0]->GetWidth(), c.width) << c.what;
        EXPECT_EQ(target->Downsampled, c.width != 3840) << c.what;
    }
    DefaultClusterLink().enabled = false;
    MachineEntryList() = saved;
}

// A resolution the GPU refuses leaves the object's framebuffers at the size they had: after the
// first refusal the pair is not let go and made again in every frame (what it shows is kept),
// and the refusal is logged once, not once a frame. A size it can have is taken at once.
TEST_F(ContentDrawingGlTest, ARefusedRenderTargetSizeKeepsThePairAndIsAskedOnce)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    vxtest::LogCapture log;
    auto refusals = [&log] {
        const std::string all = log.Text();
        size_t n = 0;
        for (size_t at = all.find("refused"); at != std::string::npos; at = all.find("refused", at + 1)) ++n;
        return n;
    };
    DoubleFramebufferRef pair = MakeDoubleFramebuffer();
    ASSERT_TRUE(target->ResizeRenderTarget(pair));
    target->mResolution = {largest + 1, 64};
    EXPECT_FALSE(target->ResizeRenderTarget(pair));
    ASSERT_TRUE(DoubleFramebuffer::Clear(pair, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f)));
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        EXPECT_FALSE(target->ResizeRenderTarget(pair));
        for (const GlFboRef& fbo : pair->fbos)
        {
            ASSERT_NE(fbo, nullptr);
            EXPECT_EQ(fbo->GetWidth(), 128);
            EXPECT_EQ(Read(*fbo).AtTop(3, 3), kRed) << "what the pair showed is kept";
        }
    }
    EXPECT_EQ(refusals(), 1u);
    target->mResolution = {96, 48};
    EXPECT_TRUE(target->ResizeRenderTarget(pair));
    EXPECT_EQ(pair->fbos[0]->GetWidth(), 96);
    EXPECT_EQ(pair->fbos[1]->GetHeight(), 48);
}

// In a cluster, a canvas that runs on another machine only is rendered here at a fraction of
// its resolution (unless it is never downsampled); the areas cut from it still fill their
// places in full.
TEST_F(ContentDrawingGlTest, ACanvasShownElsewhereRendersSmallerAndItsAreasStillFill)
{
    LocalMachine here;
    const std::vector<MachineEntry*> saved = MachineEntryList();
    MachineEntryList() = {&here};
    DefaultClusterLink().enabled = true;
    GetContentDrawingHooks().downsamplePower = [] { return 1; };
    auto elsewhere = [](VCanvas& c) {
        c.AutoWorkMode.SetSilently(AutoWorkMode_Manual);
        c.WorkOn.Set({"10.0.0.2"}, PropFlag_FromRecord);
    };
    auto frame = [](VCanvas& c, const NodeTextureRef& draw) {
        c.FrameRenderCount = 0;
        c.ResetFrameContent();
        if (draw) c.RenderTextureToContent(draw);
        c.UpdateActor();
    };

    VCanvas* big = CreateObjectWithNewId<VCanvas>(glm::ivec2(3840, 2160));
    ASSERT_TRUE(AddStageObject(big));
    elsewhere(*big);
    frame(*big, nullptr);
    ASSERT_NE(big->CurrentFramebuffer(), nullptr);
    EXPECT_EQ(big->CurrentFramebuffer()->GetWidth(), 1920);
    EXPECT_EQ(big->CurrentFramebuffer()->GetHeight(), 1080);
    EXPECT_EQ(big->GetResolution(), glm::ivec2(3840, 2160)) << "the resolution itself stays";
    EXPECT_TRUE(big->Downsampled);
    std::string label;
    ASSERT_TRUE(AppendActorSourceLabel(big, label));
    EXPECT_NE(label.find(" (downsampled)"), std::string::npos) << label;
    big->NeverDownsample.SetSilently(true);
    frame(*big, nullptr);
    EXPECT_EQ(big->CurrentFramebuffer()->GetWidth(), 3840) << "never downsampled";
    EXPECT_FALSE(big->Downsampled);
    RemoveObject(big);

    // The red and blue canvas at half its size here: its area on the target still covers its
    // whole place, red on the left, blue on the right.
    GlFboRef copy = vxtest::MakeTarget(64, 32);
    vxtest::BeginTarget(*copy, glm::vec4(1, 0, 0, 1));
    glEnable(GL_SCISSOR_TEST);
    glScissor(32, 0, 32, 32);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    elsewhere(*canvas);
    // The frame's step makes the smaller framebuffers; the next frame draws into them.
    frame(*canvas, NodeTexture::OfFramebuffer(copy));
    frame(*canvas, NodeTexture::OfFramebuffer(copy));
    ASSERT_EQ(canvas->CurrentFramebuffer()->GetWidth(), 32);
    ASSERT_EQ(canvas->CurrentFramebuffer()->GetHeight(), 16);
    EXPECT_EQ(canvas->ContentState, ContentState_Nodes);
    const vxtest::Pixels8 content = Read(*canvas->CurrentFramebuffer());
    EXPECT_EQ(content.AtTop(2, 2), kRed) << "the drawn picture is scaled into the smaller canvas";
    EXPECT_EQ(content.AtTop(30, 14), kBlue);
    Place({0, 0}, {128, 64});
    GlFboRef output = vxtest::MakeTarget(128, 64);
    ASSERT_TRUE(RenderActorsToFbo(output.get(), *target->ContentSources, false));
    const vxtest::Pixels8 p = Read(*output);
    EXPECT_EQ(p.AtTop(2, 2), kRed);
    EXPECT_EQ(p.AtTop(60, 60), kRed);
    EXPECT_EQ(p.AtTop(68, 2), kBlue);
    EXPECT_EQ(p.AtTop(125, 61), kBlue) << "the output is filled to its corner";

    DefaultClusterLink().enabled = false;
    MachineEntryList() = saved;
}

namespace
{
// The front panel as the cluster helpers see it: it keeps the colours it was sent.
class ColourPanel : public FrontPanelDisplay
{
public:
    void SetLed(int) override {}
    bool HasLogScreen() const override { return false; }
    void ShowLogLine(const std::string&, int, const std::string&) override {}
    void SetColour(float r, float g, float b) override { colours.push_back({r, g, b}); }
    std::vector<std::array<float, 3>> colours;
};
}  // namespace

// A new colour of this machine lets every canvas and every object with an override picture draw
// that picture again (it may show the machine's colour), and the front panel takes the colour.
TEST_F(ContentDrawingGlTest, ResettingOverridesRedrawsEveryOverridePictureAndShowsTheColourOnThePanel)
{
    auto* screen = CreateObjectWithNewId<stagetest::TestObject>(
        glm::vec3(0.0f), ViewportActorType_VideoScreen, CapabilityFlags_ReceivesContent | CapabilityFlags_HasContentOverride);
    root->AddActor(screen);
    // An override record left on an object that no longer has the capability is not its own.
    auto* other = CreateObjectWithNewId<stagetest::TestObject>(glm::vec3(0.0f), ViewportActorType_NullObject,
                                                               CapabilityFlags_HasContentOverride);
    root->AddActor(other);
    other->CapabilityFlags = 0;
    ASSERT_NE(canvas->OverrideFrame, nullptr);
    ASSERT_NE(screen->OverrideFrame, nullptr);
    ASSERT_NE(other->OverrideFrame, nullptr);

    ColourPanel panel;
    SetFrontPanelDisplay(&panel);
    auto& colourHook = GetAppHooks().localMachineColour;
    const auto savedHook = colourHook;
    colourHook = [] { return std::optional<std::array<float, 3>>(std::array<float, 3>{0.25f, 0.5f, 1.0f}); };

    struct Case
    {
        ViewportActor* object;
        bool released;
    };
    const Case cases[] = {{canvas, true}, {screen, true}, {other, false}};
    for (const Case& c : cases) c.object->OverrideFrame->Drawn = true;
    ResetCanvasContentOverrides();
    for (const Case& c : cases) EXPECT_EQ(c.object->OverrideFrame->Drawn, !c.released) << c.object->Name.Text();
    ASSERT_EQ(panel.colours.size(), 1u);
    EXPECT_EQ(panel.colours[0], (std::array<float, 3>{0.25f, 0.5f, 1.0f}));

    colourHook = savedHook;
    SetFrontPanelDisplay(nullptr);
}

// A new preview downsampling power makes every object with an override picture draw it again
// at the new size, canvases as much as the other stage objects.
TEST_F(ContentDrawingGlTest, ANewPreviewDownsamplingRedrawsTheOverridePicturesOfCanvasesToo)
{
    auto* screen = CreateObjectWithNewId<stagetest::TestObject>(
        glm::vec3(0.0f), ViewportActorType_VideoScreen, CapabilityFlags_ReceivesContent | CapabilityFlags_HasContentOverride);
    root->AddActor(screen);
    ASSERT_NE(canvas->OverrideFrame, nullptr);
    ASSERT_NE(screen->OverrideFrame, nullptr);
    const auto& rebuild = GetObjectModelHooks().onPreviewDownsamplingChanged;
    ASSERT_TRUE(rebuild) << "bound by the stage objects' registration";
    for (ViewportActor* o : {static_cast<ViewportActor*>(canvas), static_cast<ViewportActor*>(screen)}) o->OverrideFrame->Drawn = true;
    rebuild();
    EXPECT_FALSE(canvas->OverrideFrame->Drawn);
    EXPECT_FALSE(screen->OverrideFrame->Drawn);
}

// A texture handed straight to a canvas's or a projector's content (a "Set texture" node's) is
// drawn with the project's pixel margin, as every other draw into content is: the sampling stays
// off the picture's edges, so its edge column does not show at the content's edge.
TEST_F(ContentDrawingGlTest, ATextureHandedToContentIsDrawnWithThePixelMargin)
{
    VCanvas* plain = CreateObjectWithNewId<VCanvas>(glm::ivec2(100, 100));
    ASSERT_TRUE(AddStageObject(plain));
    auto* projector = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f), 9);
    ASSERT_TRUE(AddStageObject(projector));
    projector->RenderViewport.SetSilently(false);
    projector->Override.SetSilently(ContentOverride_None);
    projector->UpdateFrame();
    ASSERT_NE(projector->CurrentFramebuffer(), nullptr);
    struct Place
    {
        const char* what;
        ViewportActor* object;
        glm::ivec2 size;
        std::function<GlFboRef()> content;
    };
    const Place places[] = {{"canvas", plain, {100, 100}, [plain] { return plain->CurrentFramebuffer(); }},
                            {"projector", projector, projector->Resolution.current,
                             [projector] { return projector->CurrentFramebuffer(); }}};
    for (const Place& p : places)
    {
        SCOPED_TRACE(p.what);
        // A red column at the left edge of a blue picture of the object's size.
        GlFboRef picture = vxtest::MakeTarget(p.size.x, p.size.y);
        vxtest::BeginTarget(*picture, glm::vec4(0, 0, 1, 1));
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, p.size.y);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        auto draw = [&] {
            p.object->FrameRenderCount = 0;
            p.object->ResetFrameContent();
            p.object->RenderTextureToContent(NodeTexture::OfFramebuffer(picture));
            const GlFboRef shown = p.content();
            EXPECT_NE(shown, nullptr);
            return shown ? Read(*shown) : vxtest::Pixels8{};
        };
        const vxtest::Pixels8 without = draw();
        ASSERT_FALSE(without.data.empty());
        EXPECT_EQ(without.At(0, p.size.y / 2), kRed) << "without a margin the edge column shows";
        GetContentDrawingHooks().texelPrecision = [] { return 0.1f; };
        const vxtest::Pixels8 with = draw();
        GetContentDrawingHooks().texelPrecision = nullptr;
        EXPECT_EQ(with.At(0, p.size.y / 2), kBlue);
        EXPECT_EQ(with.At(p.size.x / 2, p.size.y / 2), kBlue);
    }
}
