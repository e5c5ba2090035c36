// The video output object on the headless GL context: defaults, JSON in the current and older
// forms, the owner machine's change records, framebuffer sizes, the delay ring with a
// frame-counter picture, the block render (turns, flips, fade, disabled sources), freeze,
// override fill and the export's file name.
#include "stage/outputs/VideoOutput.h"

#include "core/util/JsonWriter.h"
#include "core/util/NodeTexture.h"
#include "core/util/ProjectPath.h"
#include "core/util/FileSystemHelpers.h"
#include "support/TestFolders.h"
#include "core/util/LogCapture.h"
#include "contentoverride/ContentOverride.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "stage/outputs/ContentArea.h"
#include "outputs/ContentTestKit.h"
#include "outputs/VideoOutputTestKit.h"
#include "render/shaders/GlTexture.h"

#include <rapidjson/document.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
using vxtest::TestMachine;
using Rgba = std::array<int, 4>;

std::string Json(VideoOutput& output)
{
    std::string out;
    JsonWriter w(out);
    w.StartObject();
    WriteObjectIdentity(output, w);
    output.WriteJson(w);
    w.EndObject();
    return out;
}

rapidjson::Document Parse(const std::string& text)
{
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    return doc;
}

class VideoOutputModelTest : public vxtest::VideoOutputTest
{
};

TEST_F(VideoOutputModelTest, ANewOutputHasItsDefaultsAndThePropertiesInListOrder)
{
    VideoOutput* output = Output({1280, 720});
    EXPECT_EQ(output->VXType, VXType_VideoOutput);
    EXPECT_EQ(output->Resolution.Value(), glm::ivec2(1280, 720));
    EXPECT_EQ(output->Position.Value(), glm::ivec2(0, 0));
    EXPECT_FLOAT_EQ(output->Fade.Value(), 1.0f);
    EXPECT_TRUE(output->TopMost.Value());
    EXPECT_TRUE(output->VSync.Value());
    EXPECT_FALSE(output->Bound.Value());
    EXPECT_FALSE(output->Mapped.Value());
    EXPECT_EQ(output->Owner.Value(), nullptr);
    EXPECT_EQ(output->Override.Value(), 0);
    EXPECT_EQ(output->OverrideLine0.Value(), 9);
    EXPECT_EQ(output->OverrideLine1.Value(), 5);
    EXPECT_EQ(output->OverrideBoxSize.Value(), 48);
    EXPECT_TRUE(output->OverrideSymbols.Value());
    EXPECT_FALSE(output->HasWindow());
    ASSERT_NE(output->RootBlock, nullptr);
    EXPECT_NE(output->RootBlock->VXId(), kPendingObjectId);
    ASSERT_NE(output->MainFramebuffer(), nullptr);
    EXPECT_EQ(output->MainFramebuffer()->GetWidth(), 1280);

    std::vector<uint32_t> ids;
    for (VXCallbackPropertyBase* p : output->Properties) ids.push_back(p->PropertyId);
    EXPECT_EQ(ids, (std::vector<uint32_t>{72, 100, 70, 71, 75, 76, 77, 80, 78, 79, 81, 220, 221, 222, 223, 224, 225,
                                          226, 227}));
    EXPECT_TRUE(output->Fade.HasSecondCallback);
    EXPECT_FALSE(output->Freeze.HasSecondCallback);
}

TEST_F(VideoOutputModelTest, JsonWritesItsMembersAndReadsBackToTheSameBytes)
{
    TestMachine machine("10.0.0.7");
    MachineEntryList() = {&machine};
    VideoOutput* output = Output({1280, 720});
    output->Name.SetText("Left wall");
    output->Position.SetSilently({10, 20});
    output->Fade.SetSilently(0.25f);
    output->Override.SetSilently(9);
    output->OverrideLine2.SetSilently({0.5f, 0.25f, 1.0f});
    output->Mapped.SetSilently(true);
    output->Owner.SetSilently(&machine);
    const std::string first = Json(*output);
    auto doc = Parse(first);
    ASSERT_TRUE(doc.IsObject());
    const auto& ps = doc["PosSize"];
    ASSERT_EQ(ps.Size(), 4u);
    EXPECT_EQ(ps[0].GetInt(), 10);
    EXPECT_EQ(ps[1].GetInt(), 20);
    EXPECT_EQ(ps[2].GetInt(), 1280);
    EXPECT_EQ(ps[3].GetInt(), 720);
    EXPECT_STREQ(doc["HostAddr"].GetString(), "10.0.0.7");
    EXPECT_EQ(doc["Blocks.Root"].GetUint(), output->RootBlock->VXId());
    // The keys come in the order stored files have them.
    std::vector<std::string> keys;
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) keys.emplace_back(it->name.GetString());
    EXPECT_EQ(keys, (std::vector<std::string>{"VXId", "VXType", "Name", "Override", "Override.line0", "Override.line1",
                                              "Override.line2", "Override.line3", "Override.boxSize", "Override.symbols",
                                              "Fade", "Freeze", "RenderOverlay", "Bound", "vSync", "Mapped", "TopMost",
                                              "PosSize", "Blocks.Root", "Hash", "Blocks", "Color", "HostAddr"}));

    const uint32_t id = output->VXId();
    const uint32_t root = output->RootBlock->VXId();
    RemoveObject(output);
    VideoOutput* again = CreateVideoOutputFromJson(doc, &env);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->VXId(), id);
    EXPECT_EQ(again->RootBlock->VXId(), root);
    EXPECT_EQ(again->Owner.Value(), &machine);
    EXPECT_EQ(again->Position.Value(), glm::ivec2(10, 20));
    EXPECT_EQ(Json(*again), first);
}

TEST_F(VideoOutputModelTest, ReadingEdgeCases)
{
    VideoOutput* output = Output();
    // An infinite fade is written as 1.
    output->Fade.SetSilently(std::numeric_limits<float>::infinity());
    EXPECT_DOUBLE_EQ(Parse(Json(*output))["Fade"].GetDouble(), 1.0);

    // Names are cut to 127 characters; missing members leave values; a short PosSize is refused.
    auto doc = Parse("{\"Name\":\"" + std::string(200, 'n') + "\",\"PosSize\":[1,2,3],\"Fade\":0.5}");
    output->Position.SetSilently({7, 8});
    output->TopMost.SetSilently(false);
    output->ReadJson(doc);
    EXPECT_EQ(std::string(output->Name.Text()).size(), 127u);
    EXPECT_EQ(output->Position.Value(), glm::ivec2(7, 8));
    EXPECT_FALSE(output->TopMost.Value());
    EXPECT_FLOAT_EQ(output->Fade.Value(), 0.5f);

    // A missing or non-numeric root id gives a fresh root block, never the pending id.
    auto keyed = Parse("{\"ID\":\"abcdefghijklmnop\",\"Blocks.Root\":\"qrstuvwxyzabcdef\"}");
    VideoOutput* fromKey = CreateVideoOutputFromJson(keyed, &env);
    ASSERT_NE(fromKey, nullptr);
    ASSERT_NE(fromKey->RootBlock, nullptr);
    EXPECT_NE(fromKey->RootBlock->VXId(), kPendingObjectId);
    EXPECT_EQ(CreateVideoOutputFromJson(Parse("{\"Name\":\"x\"}"), &env), nullptr);
}

TEST_F(VideoOutputModelTest, OwnerComesFromMachineIpOnlyWhenMappedElseFromHostAddr)
{
    TestMachine a("10.0.0.1"), b("10.0.0.2");
    MachineEntryList() = {&a, &b};
    struct Case
    {
        const char* json;
        MachineEntry* owner;
    } cases[] = {
        {"{\"Mapped\":false,\"MachineIP\":\"10.0.0.1\",\"HostAddr\":\"10.0.0.2\"}", nullptr},
        {"{\"Mapped\":true,\"MachineIP\":\"10.0.0.1\",\"HostAddr\":\"10.0.0.2\"}", &a},
        {"{\"Mapped\":false,\"HostAddr\":\"10.0.0.2\"}", &b},
        {"{\"Mapped\":true,\"HostAddr\":\"10.9.9.9\"}", nullptr},
    };
    for (const Case& c : cases)
    {
        VideoOutput* output = Output();
        output->ReadJson(Parse(c.json));
        EXPECT_EQ(output->Owner.Value(), c.owner) << c.json;
    }
}

TEST_F(VideoOutputModelTest, OwnerChangeRecordsNameAddressesAndAMalformedOneChangesNothing)
{
    TestMachine a("10.0.0.1"), b("10.0.0.2");
    MachineEntryList() = {&a, &b};
    VideoOutput* output = Output();
    output->Owner.SetSilently(&a);
    output->Owner.Store(&b);
    std::string text;
    JsonWriter w(text);
    output->Owner.SerializeChange(w, nullptr);
    auto record = Parse(text);
    EXPECT_STREQ(record["Prev"].GetString(), "10.0.0.1");
    EXPECT_STREQ(record["Current"].GetString(), "10.0.0.2");
    output->Owner.SetSilently(nullptr);
    std::string none;
    JsonWriter w2(none);
    output->Owner.SerializeChange(w2, nullptr);
    auto noneRecord = Parse(none);
    EXPECT_STREQ(noneRecord["Prev"].GetString(), "-1");
    EXPECT_STREQ(noneRecord["Current"].GetString(), "-1");

    output->Owner.SetSilently(&b);
    EXPECT_FALSE(output->Owner.DeserializeChange(Parse("{\"Other\":1}"), false));
    EXPECT_EQ(output->Owner.Value(), &b);
    EXPECT_TRUE(output->Owner.DeserializeChange(Parse("{\"Prev\":\"10.0.0.1\"}"), true));
    EXPECT_EQ(output->Owner.Value(), &a);
    EXPECT_TRUE(output->Owner.DeserializeChange(Parse("{\"Current\":\"nowhere\"}"), false));
    EXPECT_EQ(output->Owner.Value(), nullptr);
}

TEST_F(VideoOutputModelTest, FramebufferSizeFollowsMappingAndPreviewDownsampling)
{
    env.previewDownsampling = [] { return 2; };
    struct Case
    {
        glm::ivec2 resolution;
        bool mapped;
        glm::ivec2 size;
    } cases[] = {{{3840, 2160}, false, {960, 540}}, {{3840, 2160}, true, {3840, 2160}}, {{16, 400}, false, {16, 400}}};
    for (const Case& c : cases)
    {
        VideoOutput* output = Output(c.resolution);
        output->Mapped.SetSilently(c.mapped);
        output->EnsureFramebuffers();
        ASSERT_NE(output->MainFramebuffer(), nullptr);
        EXPECT_EQ(output->MainFramebuffer()->GetWidth(), c.size.x);
        EXPECT_EQ(output->MainFramebuffer()->GetHeight(), c.size.y);
    }
    // A zero size has no framebuffer, and the renders then do nothing.
    VideoOutput* empty = Output({0, 0});
    EXPECT_EQ(empty->MainFramebuffer(), nullptr);
    empty->RenderContent();
    EXPECT_EQ(empty->GetDelayedTexture(), nullptr);
}

// A size the GPU refuses (wider than its largest texture, from a hand-edited show or a typed
// resolution) keeps the framebuffer the output had, and one made new gets the 1920 x 1080
// stand-in: the output never ends without a render target, and no resize is reported.
TEST_F(VideoOutputModelTest, ARefusedFramebufferSizeKeepsTheOutputsRenderTarget)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    const glm::ivec2 refused(largest + 1, 64);
    vxtest::LogCapture log;
    auto count = [&log](const std::string& text) {
        const std::string all = log.Text();
        size_t n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    };
    SetRemoteSupportMode(true);
    struct Case
    {
        const char* what;
        glm::ivec2 before;  // the output's size when the refused one is asked; 0 = made with it
        glm::ivec2 kept;
    } cases[] = {{"resized", {64, 32}, {64, 32}}, {"made", {0, 0}, {1920, 1080}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VideoOutput* output = Output(c.before.x > 0 ? c.before : refused);
        output->Mapped.SetSilently(true);
        if (c.before.x > 0)
        {
            output->Resolution.SetSilently(refused);
            output->EnsureFramebuffers();
        }
        ASSERT_NE(output->MainFramebuffer(), nullptr);
        EXPECT_EQ(output->MainFramebuffer()->GetWidth(), c.kept.x);
        EXPECT_EQ(output->MainFramebuffer()->GetHeight(), c.kept.y);
        EXPECT_FALSE(log.Contains(std::to_string(refused.x) + " x " + std::to_string(refused.y) + " px"));
        // Later frames keep it without asking the GPU (and logging its refusal) again.
        const GlFbo* kept = output->MainFramebuffer().get();
        const std::string refusedLine = "Framebuffer size " + std::to_string(refused.x) + " x";
        const size_t refusals = count(refusedLine);
        EXPECT_GE(refusals, 1u);
        output->EnsureFramebuffers();
        output->EnsureFramebuffers();
        EXPECT_EQ(output->MainFramebuffer().get(), kept);
        EXPECT_EQ(count(refusedLine), refusals);
        // A size it can have is taken at once.
        output->Resolution.SetSilently(glm::ivec2(48, 16));
        output->EnsureFramebuffers();
        ASSERT_NE(output->MainFramebuffer(), nullptr);
        EXPECT_EQ(output->MainFramebuffer()->GetWidth(), 48);
        log.Reset();
    }
    SetRemoteSupportMode(false);
}

// The edit colour fill (override 6) with the frame number in red makes a frame counter.
TEST_F(VideoOutputModelTest, DelayRingShowsTheFrameRenderedExactlyDFramesEarlier)
{
    for (int d : {0, 1, 2, 3, 8})
    {
        VideoOutput* output = Output({8, 8});
        output->Override.SetSilently(6);
        output->SetDelayFrames(d);
        EXPECT_EQ(output->RingSize(), d > 0 ? static_cast<size_t>(d) + 1 : 0u);
        EXPECT_EQ(output->RingWriteIndex(), 0u);
        for (int frame = 0; frame < 12; ++frame)
        {
            output->Color.SetSilently(glm::vec3(static_cast<float>(frame * 10) / 255.0f, 0.0f, 0.0f));
            output->RenderContent();
            NodeTextureRef shown = output->GetDelayedTexture();
            if (frame < d)
            {
                EXPECT_EQ(shown, nullptr) << "delay " << d << " frame " << frame;
                continue;
            }
            ASSERT_NE(shown, nullptr) << "delay " << d << " frame " << frame;
            EXPECT_EQ(shown->GetWidth(), 8);
            EXPECT_EQ(TexturePixelTop(*shown, 3, 3)[0], (frame - d) * 10) << "delay " << d << " frame " << frame;
        }
    }
    // More than the settings' eight frames is a delay like any other; only a ring past the
    // guard's length is refused.
    VideoOutput* output = Output({8, 8});
    output->SetDelayFrames(50);
    EXPECT_EQ(output->DelayFrames(), 50);
    EXPECT_EQ(output->RingSize(), 51u);
    output->SetDelayFrames(1000000);
    EXPECT_EQ(output->DelayFrames(), kMaxOutputDelayFrames);
    EXPECT_EQ(ClampOutputDelay(-3), 0);
}

// A held override picture on an output that delays its frames (a Primary waiting for its
// cluster): every frame of the ring gets the picture, so once the delay has passed the output
// shows nothing but it, where the frames rendered before the override would come round again.
TEST_F(VideoOutputModelTest, AHeldOverrideFillsEveryFrameOfTheDelayRing)
{
    struct Case
    {
        int32_t mode;
        Rgba colour;
    };
    for (const Case& c : {Case{ContentOverride_White, {255, 255, 255, 255}}, Case{ContentOverride_Black, {0, 0, 0, 255}},
                          Case{ContentOverride_BlackAndWhite, {0, 0, 0, 255}}})
        for (int d : {1, 3})
        {
            VideoOutput* output = Output({8, 8});
            output->SetDelayFrames(d);
            // The show's picture first: red in every frame of the ring.
            output->Override.SetSilently(6);
            output->Color.SetSilently({1.0f, 0.0f, 0.0f});
            for (int frame = 0; frame <= d; ++frame) output->RenderContent();
            output->Override.SetSilently(c.mode);
            output->OverrideFrame->ReleaseSourceFrame();  // as the inspector's choice does
            for (int frame = 0; frame < 3 * (d + 1); ++frame)
            {
                output->RenderContent();
                if (frame < d) continue;  // the frames before the override still leave the ring
                NodeTextureRef shown = output->GetDelayedTexture();
                ASSERT_NE(shown, nullptr);
                EXPECT_EQ(TexturePixelTop(*shown, 0, 0), c.colour) << "mode " << c.mode << " delay " << d << " frame " << frame;
            }
        }
}

TEST_F(VideoOutputModelTest, FreezeKeepsThePictureAndTheRingStill)
{
    VideoOutput* output = Output({8, 8});
    output->Override.SetSilently(6);
    output->SetDelayFrames(1);
    output->Color.SetSilently({1.0f, 0.0f, 0.0f});
    output->RenderContent();
    output->Color.SetSilently({0.0f, 1.0f, 0.0f});
    output->RenderContent();
    output->Freeze.SetSilently(true);
    const uint32_t index = output->RingWriteIndex();
    output->Color.SetSilently({0.0f, 0.0f, 1.0f});
    output->RenderContent();
    output->RenderContent();
    EXPECT_EQ(output->RingWriteIndex(), index);
    EXPECT_EQ(TexturePixelTop(*output->GetDelayedTexture(), 1, 1), (Rgba{255, 0, 0, 255}));
    output->Freeze.SetSilently(false);
    output->RenderContent();
    EXPECT_EQ(TexturePixelTop(*output->GetDelayedTexture(), 1, 1), (Rgba{0, 255, 0, 255}));
}

// A frozen output whose delay changes (a Vorsync session starting or ending on the Primary, the
// latency edited) goes on showing its frozen picture: its ring is made again, and nothing is
// rendered into it while the freeze lasts.
TEST_F(VideoOutputModelTest, AFrozenOutputKeepsItsPictureWhenItsDelayChanges)
{
    struct Case
    {
        int from, to;
    };
    for (const Case& c : {Case{0, 3}, Case{0, 1}, Case{1, 3}, Case{3, 1}, Case{3, 0}, Case{1, 0}})
    {
        VideoOutput* output = Output({8, 8});
        output->Override.SetSilently(6);
        output->SetDelayFrames(c.from);
        output->Color.SetSilently({1.0f, 0.0f, 0.0f});
        for (int frame = 0; frame <= c.from; ++frame) output->RenderContent();
        ASSERT_NE(output->GetDelayedTexture(), nullptr) << c.from << " -> " << c.to;
        output->Freeze.SetSilently(true);
        output->Color.SetSilently({0.0f, 0.0f, 1.0f});
        output->SetDelayFrames(c.to);
        for (int frame = 0; frame < c.to + 2; ++frame)
        {
            output->RenderContent();
            NodeTextureRef shown = output->GetDelayedTexture();
            ASSERT_NE(shown, nullptr) << c.from << " -> " << c.to << " frame " << frame;
            EXPECT_EQ(TexturePixelTop(*shown, 1, 1), (Rgba{255, 0, 0, 255})) << c.from << " -> " << c.to << " frame " << frame;
        }
        // Unfrozen, the output renders again: blue comes through once the delay has passed.
        output->Freeze.SetSilently(false);
        for (int frame = 0; frame <= c.to; ++frame) output->RenderContent();
        ASSERT_NE(output->GetDelayedTexture(), nullptr) << c.from << " -> " << c.to;
        EXPECT_EQ(TexturePixelTop(*output->GetDelayedTexture(), 1, 1), (Rgba{0, 0, 255, 255})) << c.from << " -> " << c.to;
    }
    // Its framebuffers made again at another size (an unmapped, downsampled output mapped while
    // frozen) keep the frozen picture too, with a delay or without.
    env.previewDownsampling = [] { return 1; };
    for (int d : {0, 2})
    {
        VideoOutput* output = Output({64, 64});
        output->Override.SetSilently(6);
        output->SetDelayFrames(d);
        output->Color.SetSilently({1.0f, 0.0f, 0.0f});
        for (int frame = 0; frame <= d; ++frame) output->RenderContent();
        ASSERT_EQ(output->MainFramebuffer()->GetWidth(), 32);
        output->Freeze.SetSilently(true);
        output->Mapped.SetSilently(true);
        output->EnsureFramebuffers();
        ASSERT_EQ(output->MainFramebuffer()->GetWidth(), 64);
        output->RenderContent();
        NodeTextureRef shown = output->GetDelayedTexture();
        ASSERT_NE(shown, nullptr) << "delay " << d;
        EXPECT_EQ(TexturePixelTop(*shown, 1, 1), (Rgba{255, 0, 0, 255})) << "delay " << d;
    }
}

// A 20 x 10 content with a colour per quarter, mapped whole as one block.
class VideoOutputBlockTest : public vxtest::VideoOutputTest
{
protected:
    void SetUp() override
    {
        VideoOutputTest::SetUp();
        object = CreateObjectWithNewId<vxtest::TestContentObject>(glm::ivec2(20, 10));
        GlFbo::Format format;
        content = GlFbo::Create(20, 10, format);
        ASSERT_NE(content, nullptr);
        content->Bind();
        glEnable(GL_SCISSOR_TEST);
        // GL rows count from the bottom: the upper quarters are rows 5..9.
        Fill(0, 5, {1, 0, 0});   // top left red
        Fill(10, 5, {0, 1, 0});  // top right green
        Fill(0, 0, {0, 0, 1});   // bottom left blue
        Fill(10, 0, {1, 1, 1});  // bottom right white
        glDisable(GL_SCISSOR_TEST);
        object->content = NodeTexture::OfFramebuffer(content);
        source = std::make_unique<ContentSource>(object);
        output = Output({40, 40});
        std::vector<InputContentArea*> inputs{source->DefaultArea};
        output->AddBlocks(inputs, glm::vec2(0.0f), false);
        ASSERT_EQ(output->Blocks.size(), 1u);
        block = output->Blocks[0];
    }
    void TearDown() override
    {
        output = nullptr;
        ReleaseAllObjects();
        source.reset();
        VideoOutputTest::TearDown();
    }
    static void Fill(int x, int y, glm::vec3 c)
    {
        glScissor(x, y, 10, 5);
        glClearColor(c.r, c.g, c.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void Render()
    {
        source->UpdateAreas();
        output->RenderContent();
    }
    Rgba At(int x, int y) { return PixelTop(*output->MainFramebuffer(), x, y); }

    vxtest::TestContentObject* object = nullptr;
    GlFboRef content;
    std::unique_ptr<ContentSource> source;
    VideoOutput* output = nullptr;
    OutputContentArea* block = nullptr;
};

const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255},
    kBlack{0, 0, 0, 255};

TEST_F(VideoOutputBlockTest, BlocksAreTurnedAndMirroredIntoTheirRectangle)
{
    struct Case
    {
        float rot;
        bool flipH, flipV;
        // Corners of the block's rectangle on the output: top left, top right, bottom left,
        // bottom right.
        Rgba tl, tr, bl, br;
    } cases[] = {
        {0, false, false, kRed, kGreen, kBlue, kWhite},
        {90, false, false, kBlue, kRed, kWhite, kGreen},
        {180, false, false, kWhite, kBlue, kGreen, kRed},
        {270, false, false, kGreen, kWhite, kRed, kBlue},
        {0, true, false, kGreen, kRed, kWhite, kBlue},
        {0, false, true, kBlue, kWhite, kRed, kGreen},
        // Mirrored in the picture's own frame: the picture's left edge ends up along the bottom.
        {90, true, false, kWhite, kGreen, kBlue, kRed},
    };
    const glm::ivec2 ul(4, 6);
    for (const Case& c : cases)
    {
        const bool turned = c.rot == 90.0f || c.rot == 270.0f;
        const glm::ivec2 size = turned ? glm::ivec2(10, 20) : glm::ivec2(20, 10);
        block->UlDock.SetSilently(ul);
        block->Resolution.SetSilently(size);
        block->Rot.SetSilently(c.rot);
        block->FlipH.SetSilently(c.flipH);
        block->FlipV.SetSilently(c.flipV);
        Render();
        const int x0 = ul.x, y0 = ul.y, x1 = ul.x + size.x - 1, y1 = ul.y + size.y - 1;
        SCOPED_TRACE(testing::Message() << "rot " << c.rot << " flipH " << c.flipH << " flipV " << c.flipV);
        EXPECT_EQ(At(x0, y0), c.tl);
        EXPECT_EQ(At(x1, y0), c.tr);
        EXPECT_EQ(At(x0, y1), c.bl);
        EXPECT_EQ(At(x1, y1), c.br);
        // Outside the rectangle the output is black.
        EXPECT_EQ(At(x0 - 1, y0), kBlack);
        EXPECT_EQ(At(x1 + 1, y1), kBlack);
        EXPECT_EQ(At(x0, y1 + 1), kBlack);
    }
}

// A block larger or smaller than its picture reads it bilinear and held at its edges. The
// picture is a framebuffer's (a canvas, an area cut from it), whose own wrap repeats past its
// edges (a stretched block's corner took in the opposite corners' colours) and whose own filter
// takes the nearest texel when shrunk (one-pixel stripes came out black and white, not grey).
TEST_F(VideoOutputBlockTest, ABlockOfAnotherSizeIsReadBilinearAndHeldAtItsEdges)
{
    // Stretched twice: each corner keeps its quarter's own colour.
    block->UlDock.SetSilently({0, 0});
    block->Resolution.SetSilently({40, 20});
    Render();
    EXPECT_EQ(At(0, 0), kRed);
    EXPECT_EQ(At(39, 0), kGreen);
    EXPECT_EQ(At(0, 19), kBlue);
    EXPECT_EQ(At(39, 19), kWhite);
    EXPECT_EQ(At(10, 0), kRed);
    EXPECT_EQ(At(0, 5), kRed);

    // Columns one pixel wide, white and black in turn, halved: every pixel is their mean.
    content->Bind();
    glEnable(GL_SCISSOR_TEST);
    for (int x = 0; x < 20; ++x)
    {
        glScissor(x, 0, 1, 10);
        const float v = static_cast<float>(1 - x % 2);
        glClearColor(v, v, v, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    block->Resolution.SetSilently({10, 10});
    Render();
    for (int x = 0; x < 10; ++x)
    {
        const Rgba got = At(x, 4);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], 128, 2) << "column " << x;
        EXPECT_EQ(got[3], 255);
    }
}

TEST_F(VideoOutputBlockTest, FadeMasterOpacityAndDisabledSourcesActOnBlocksOnly)
{
    block->UlDock.SetSilently({0, 0});
    output->Fade.SetSilently(0.5f);
    Render();
    const Rgba half = At(0, 0);
    EXPECT_NEAR(half[0], 128, 1);
    EXPECT_EQ(half[1], 0);
    // The composite stays opaque: its readers lay it down as it is.
    EXPECT_EQ(half[3], 255);
    EXPECT_TRUE(output->MainFramebuffer()->IsOpaque());

    output->Fade.SetSilently(1.0f);
    env.masterOpacity = 0.5f;
    Render();
    EXPECT_NEAR(At(0, 0)[0], 128, 1);
    env.masterOpacity = 1.0f;

    object->Disabled.SetSilently(true);
    Render();
    EXPECT_EQ(At(0, 0), kBlack);
    object->Disabled.SetSilently(false);

    // As a group's child the source is in the group's folder: a disabled folder takes it off.
    auto* group = CreateObjectWithNewId<vxtest::TestContentObject>(glm::ivec2(20, 10));
    auto* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
    group->Collection.SetSilently(folder);
    object->Parent.SetSilently(group);
    folder->Disabled.SetSilently(true);
    Render();
    EXPECT_EQ(At(0, 0), kBlack) << "in a disabled folder through its group";
    folder->Disabled.SetSilently(false);
    Render();
    EXPECT_NEAR(At(0, 0)[0], 255, 1);
    object->Parent.SetSilently(nullptr);
    group->Collection.SetSilently(nullptr);

    // An override picture is drawn at full strength whatever the fade.
    output->Fade.SetSilently(0.5f);
    output->Override.SetSilently(6);
    output->Color.SetSilently({0.0f, 1.0f, 0.0f});
    Render();
    EXPECT_EQ(At(0, 0), kGreen);
    // A change of the edit colour shows in the next frame.
    output->Color.SetSilently({0.0f, 0.0f, 1.0f});
    Render();
    EXPECT_EQ(At(0, 0), kBlue);
}

// A fade out of 0..1 from a file or a peer's record draws as the nearest end of the range: a
// fade of 7 under a half master shows the block at half, never brighter than the master lets.
TEST_F(VideoOutputBlockTest, AFadeFromAFileOrARecordIsHeldToZeroToOne)
{
    block->UlDock.SetSilently({0, 0});
    env.masterOpacity = 0.5f;
    const struct
    {
        const char* file;
        float held;
        int red;
    } cases[] = {{R"({"Fade": 7})", 1.0f, 128}, {R"({"Fade": -3})", 0.0f, 0}, {R"({"Fade": 0.5})", 0.5f, 64}};
    for (const auto& c : cases)
    {
        output->Fade.SetSilently(0.25f);
        output->ReadJson(Parse(c.file));
        EXPECT_FLOAT_EQ(output->Fade.Value(), c.held) << c.file;
        Render();
        EXPECT_NEAR(At(0, 0)[0], c.red, 1) << c.file;
    }
    // A peer's edit and an undo record arrive as a change of the property.
    for (const auto& [change, held] : {std::pair{R"({"Prev": 0.5, "Current": 7})", 1.0f}, {R"({"Prev": 0.5, "Current": -3})", 0.0f}})
    {
        output->Fade.SetSilently(0.25f);
        EXPECT_TRUE(output->Fade.DeserializeChange(Parse(change), false));
        EXPECT_FLOAT_EQ(output->Fade.Value(), held) << change;
        output->Fade.SetSilently(0.25f);
        EXPECT_TRUE(output->Fade.ReadAndCommit(Parse(change), false));
        EXPECT_FLOAT_EQ(output->Fade.Value(), held) << change;
    }
    // A value that is no number leaves the fade as it was.
    output->Fade.SetSilently(0.25f);
    output->Fade.SetSilently(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(output->Fade.Value(), 0.25f);
    env.masterOpacity = 1.0f;
}

// An output of the content's size showing it whole in place, at full opacity, shows the
// content itself when its drawer said it is opaque: nothing is drawn. Anything that changes
// the pixels draws in that frame, and a freeze keeps the picture of that moment.
TEST_F(VideoOutputBlockTest, AnOpaquePictureShownWholeIsHandedOnAndAnyChangeDraws)
{
    VideoOutput* same = Output({20, 10});
    std::vector<InputContentArea*> inputs{source->DefaultArea};
    same->AddBlocks(inputs, glm::vec2(0.0f), false);
    ASSERT_EQ(same->Blocks.size(), 1u);
    OutputContentArea* shown = same->Blocks[0];
    ASSERT_EQ(shown->Resolution.Value(), glm::ivec2(20, 10));
    auto render = [&] {
        source->UpdateAreas();
        same->RenderContent();
    };
    auto handed = [&] {
        const NodeTextureRef picture = same->GetDelayedTexture();
        return same->HandedPicture() != nullptr && picture && picture->GetId() == content->GetColourTexture();
    };

    // Not known to be opaque: laid over black, its alpha could show, so it is drawn.
    render();
    EXPECT_FALSE(handed());
    EXPECT_EQ(PixelTop(*same->MainFramebuffer(), 0, 0), kRed);
    content->MarkOpaque();
    render();
    EXPECT_TRUE(handed());
    EXPECT_FALSE(same->RenderBlocks()) << "a handed picture draws nothing";

    struct Case
    {
        const char* what;
        std::function<void(bool)> set;  // true: the change, false: back
    } cases[] = {
        {"turned", [&](bool on) { shown->Rot.SetSilently(on ? 180.0f : 0.0f); }},
        {"mirrored", [&](bool on) { shown->FlipV.SetSilently(on); }},
        {"moved", [&](bool on) { shown->UlDock.SetSilently(on ? glm::ivec2(1, 0) : glm::ivec2(0)); }},
        {"faded", [&](bool on) { same->Fade.SetSilently(on ? 0.5f : 1.0f); }},
        {"master opacity", [&](bool on) { env.masterOpacity = on ? 0.5f : 1.0f; }},
        {"source opacity", [&](bool on) { object->Opacity.SetSilently(on ? 0.5f : 1.0f); }},
        {"overlay", [&](bool on) { same->RenderOverlay.SetSilently(on); }},
        {"delayed", [&](bool on) { same->SetDelayFrames(on ? 2 : 0); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.set(true);
        render();
        EXPECT_EQ(same->HandedPicture(), nullptr);
        c.set(false);
        render();
        EXPECT_TRUE(handed());
    }
    // Any draw into the picture forgets that it was opaque.
    content->MarkWritten();
    render();
    EXPECT_FALSE(handed());
    content->MarkOpaque();
    render();
    ASSERT_TRUE(handed());

    // Frozen: the picture of this moment is drawn into the output's own framebuffer and stays
    // when the content changes.
    same->Freeze.SetSilently(true);
    render();
    EXPECT_EQ(same->HandedPicture(), nullptr);
    content->Bind();
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    content->MarkOpaque();
    render();
    EXPECT_EQ(same->GetDelayedTexture()->GetId(), same->MainFramebuffer()->GetColourTexture());
    EXPECT_EQ(PixelTop(*same->MainFramebuffer(), 0, 0), kRed);
    EXPECT_EQ(PixelTop(*same->MainFramebuffer(), 19, 9), kWhite);
    same->Freeze.SetSilently(false);
    render();
    EXPECT_TRUE(handed());
}

// The outputs render in the middle of the frame's update: a frozen output that keeps a handed
// picture must leave blending on for whatever draws after it, as the other renders do.
TEST_F(VideoOutputBlockTest, FreezingAHandedPictureLeavesBlendingAsItWas)
{
    VideoOutput* same = Output({20, 10});
    std::vector<InputContentArea*> inputs{source->DefaultArea};
    same->AddBlocks(inputs, glm::vec2(0.0f), false);
    content->MarkOpaque();
    source->UpdateAreas();
    same->RenderContent();
    ASSERT_NE(same->HandedPicture(), nullptr);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    same->Freeze.SetSilently(true);
    source->UpdateAreas();
    same->RenderContent();
    ASSERT_EQ(PixelTop(*same->MainFramebuffer(), 0, 0), kRed);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));

    // What draws next is laid over what lies below by its alpha: half red over white.
    GlFbo::Format format;
    GlFboRef after = GlFbo::Create(4, 4, format);
    ASSERT_NE(after, nullptr);
    after->Bind();
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    GlProgramRef program = UseBuiltinShader(Shader_TextureMultiply);
    ASSERT_TRUE(program);
    program->Uniform("tex0", 0);
    program->Uniform("uMultipliers", glm::vec4(1.0f, 1.0f, 1.0f, 0.5f));
    program->Uniform("uFlipX", false);
    program->Uniform("uFlipY", false);
    BindTexture2D(content->GetColourTexture(), 0);
    glmat::ScopedMatrices matrices;
    glmat::SetMatricesWindow(4, 4);
    DrawTexturedRect(*program, GlRect{0.0f, 0.0f, 4.0f, 4.0f});
    const Rgba laid = PixelTop(*after, 0, 0);
    EXPECT_NEAR(laid[0], 255, 2);
    EXPECT_NEAR(laid[1], 128, 2);
    EXPECT_NEAR(laid[2], 128, 2);
}

TEST_F(VideoOutputBlockTest, AddedBlocksAreLetteredInListOrder)
{
    std::vector<InputContentArea*> inputs{source->DefaultArea, source->DefaultArea};
    output->AddBlocks(inputs, glm::vec2(0.0f), false);
    EXPECT_TRUE(inputs.empty());
    ASSERT_EQ(output->Blocks.size(), 3u);
    EXPECT_EQ(output->Blocks[0]->Letter, 'A');
    EXPECT_EQ(output->Blocks[1]->Letter, 'B');
    EXPECT_EQ(output->Blocks[2]->Letter, 'C');
}

TEST_F(VideoOutputModelTest, ExportNamesAreOnePlainFileNameComponent)
{
    struct Case
    {
        const char* name;
        const char* file;
    } cases[] = {
        {"Left wall", "Left wall"},       {"../../etc/passwd", "_.._etc_passwd"}, {"..", "output"},
        {"", "output"},                   {"a/b\\c", "a_b_c"},                   {"  .hidden ", "hidden"},
        {"line\nbreak", "line_break"},
    };
    VideoOutput* output = Output();
    for (const Case& c : cases)
    {
        output->Name.SetText(c.name);
        const std::string file = output->ExportFileName();
        EXPECT_EQ(file, c.file) << c.name;
        EXPECT_EQ(std::filesystem::path(file).filename().string(), file);
    }
}

TEST_F(VideoOutputModelTest, ExportWritesTheShownPictureIntoTheProjectsExportsFolder)
{
    vxtest::LogCapture log;
    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder.Path() / "show.vxp");
    SetShellOpenProgram("true");
    VideoOutput* output = Output({8, 8});
    output->Name.SetText("../outside");
    output->Override.SetSilently(6);
    output->SetDelayFrames(2);
    EXPECT_FALSE(output->ExportPicture());
    EXPECT_TRUE(log.Contains("Couldn't export texture from \"../outside\""));
    output->SetDelayFrames(0);
    output->RenderContent();
    std::filesystem::path written;
    ASSERT_TRUE(output->ExportPicture(&written));
    EXPECT_EQ(written.parent_path(), folder.Path() / "Exports");
    EXPECT_EQ(written.filename().string().rfind("_outside-", 0), 0u) << written;
    EXPECT_TRUE(std::filesystem::exists(written));
    SetShellOpenProgram("xdg-open");
}
}  // namespace

namespace
{
TEST_F(VideoOutputModelTest, PropertyChangesFromRecordsRaiseTheirRequests)
{
    VideoOutput* output = Output();
    output->Bound.SetSilently(true);
    output->OnPropertyChanged(OutputProp_Bound);
    EXPECT_TRUE(output->RequestOpenWindow);
    output->Bound.SetSilently(false);
    output->OnPropertyChanged(OutputProp_Bound);
    EXPECT_TRUE(output->RequestCloseWindow);
    output->OnPropertyChanged(OutputProp_TopMost);
    EXPECT_TRUE(output->RequestTopMostChanged);
    output->OnPropertyChanged(OutputProp_Position);
    EXPECT_TRUE(output->RequestMove);
    output->OnPropertyChanged(OutputProp_Resolution);
    EXPECT_TRUE(output->RequestResize);
    EXPECT_FALSE(env.recountFrozen);
    output->OnPropertyChanged(OutputProp_Freeze);
    EXPECT_TRUE(env.recountFrozen);
    int modified = 0;
    env.markProjectModified = [&] { ++modified; };
    output->OnPropertyChanged(OutputProp_Mapped);
    EXPECT_EQ(modified, 1);
}

// The pictures of the held override modes carry the output's name and edit colour: when either
// comes back by undo (or a peer's live edit, which arrives the same way), the held picture is
// drawn again, as after the inspector's own edit.
TEST_F(VideoOutputModelTest, UndoingANameOrColourEditRedrawsTheHeldOverridePicture)
{
    // Red of a chessboard pair of pixels: one of them is the colour, the other black.
    const auto redOfPair = [&](VideoOutput& output) {
        NodeTextureRef shown = output.GetDelayedTexture();
        return shown ? TexturePixelTop(*shown, 0, 0)[0] + TexturePixelTop(*shown, 1, 0)[0] : -1;
    };
    struct Case
    {
        const char* name;
        int32_t mode;
        std::function<void(VideoOutput&)> edit;
    };
    const Case cases[] = {
        {"colour of the chessboard", ContentOverride_PixelChessboard,
         [](VideoOutput& o) { o.Color.Set(glm::vec3(0.0f, 1.0f, 0.0f), PropFlag_Edit); }},
        {"name on the ID card", ContentOverride_ID, [](VideoOutput& o) { o.Name.SetAndCommit("Back"); }},
    };
    for (const Case& c : cases)
    {
        VideoOutput* output = Output({8, 8});
        output->Name.SetText("Front");
        output->Color.SetSilently(glm::vec3(1.0f, 0.0f, 0.0f));
        output->Override.SetSilently(c.mode);
        output->RenderContent();
        ASSERT_TRUE(output->OverrideFrame->Drawn) << c.name;
        const int before = redOfPair(*output);
        undo->ClearHistory();
        c.edit(*output);
        output->OverrideFrame->ReleaseSourceFrame();  // as the inspector's field does
        output->RenderContent();
        ASSERT_TRUE(output->OverrideFrame->Drawn) << c.name;

        ASSERT_TRUE(undo->Undo()) << c.name;
        EXPECT_EQ(std::string(output->Name.Text()), "Front") << c.name;
        EXPECT_FALSE(output->OverrideFrame->Drawn) << c.name << ": the undone edit leaves the old picture held";
        output->RenderContent();
        EXPECT_TRUE(output->OverrideFrame->Drawn) << c.name;
        if (c.mode == ContentOverride_PixelChessboard)
        {
            EXPECT_EQ(before, 255) << c.name;
            EXPECT_EQ(redOfPair(*output), 255) << c.name << ": red again after the undo";
        }
    }
}

TEST_F(VideoOutputModelTest, MapUnmapAndDisableAreOneUndoStepEach)
{
    vxtest::LogCapture log;
    vxtest::TestMachine local("10.0.0.1");
    MachineEntryList() = {&local};
    VideoOutput* output = Output();
    output->Name.SetText("Front");
    const size_t before = undo->History().size();
    output->MapToDisplay(nullptr, {1920, 0}, true);
    EXPECT_EQ(undo->History().size(), before + 1);
    EXPECT_EQ(output->Owner.Value(), &local);
    EXPECT_EQ(output->Position.Value(), glm::ivec2(1920, 0));
    EXPECT_TRUE(output->Mapped.Value());
    EXPECT_TRUE(output->Bound.Value());
    EXPECT_TRUE(output->RequestOpenWindow);
    EXPECT_TRUE(log.Contains("\"Front\" mapped to 1920 x 0 and enabled"));

    output->Disable(true);
    EXPECT_EQ(undo->History().size(), before + 2);
    EXPECT_FALSE(output->Bound.Value());
    EXPECT_FALSE(output->Mapped.Value());
    EXPECT_EQ(output->Owner.Value(), nullptr);
    EXPECT_TRUE(log.Contains("\"Front\" disabled and unmapped"));

    ASSERT_TRUE(Undo());
    EXPECT_TRUE(output->Mapped.Value());
    EXPECT_EQ(output->Owner.Value(), &local);
    ASSERT_TRUE(Undo());
    EXPECT_FALSE(output->Mapped.Value());
    EXPECT_EQ(output->Position.Value(), glm::ivec2(0, 0));
}

TEST_F(VideoOutputModelTest, TheOverlayHasOneEntryOfSixLinesWithTheClusterOff)
{
    VideoOutput* output = Output({1280, 720});
    output->Name.SetText("Side");
    output->Position.SetSilently({5, 6});
    output->DisplayRefreshRate = 60;
    std::vector<std::string> entries = output->InfoTextEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], "Output name: Side\nResolution: 1280 x 720 px @ 5,6\nDisplay refresh rate: 60Hz\n"
                          "Application FPS: 60.00\nVSync: On\nFocus: Off\n");
    env.clusterEnabled = [] { return true; };
    vxtest::TestMachine local("10.0.0.1");
    MachineEntryList() = {&local};
    entries = output->InfoTextEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1], "Vornet: Enabled\nServer: Machine 10.0.0.1 (10.0.0.1)\nRole: Primary\nVorsync: Not enabled\n");
}
}  // namespace
