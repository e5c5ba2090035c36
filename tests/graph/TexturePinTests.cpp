// Texture, image and audio pins: change counters, pass-through stores, watch texts, shared
// images and buffers, and the "Export" item of a texture output in a real GL context.
#include "GraphTestKit.h"
#include "support/TestFolders.h"
#include "core/util/ProjectPath.h"
#include "graph/pins/PinFactories.h"
#include "graph/pins/TexturePins.h"
#include "platform_app/EglHeadlessContext.h"

#include <epoxy/gl.h>
#include <opencv2/core.hpp>
#include <set>

namespace
{
// These tests build texture, image and audio pins on throwaway nodes, store a value in an output
// and read it back through a wired input or as watch text. What they mostly guard is the change
// counter by which a consumer notices new content, and the sharing of one texture, matrix or
// buffer between pins. Nearly all of them work with made-up texture refs and need no GL. The
// export test alone creates a context and a real texture, and it also sets the process-wide
// project path, which it has to clear at its end.
class TexturePinTest : public GraphTest
{
protected:
    template <class In, class Out>
    void Wire(In* in, Out* out)
    {
        in->Connect(out);
        out->AddConnection(in);
    }
};

// Wraps a made-up texture name without creating anything in GL, so it suits tests that compare
// refs, sizes and counters but not ones that touch pixels.
NodeTextureRef FakeTexture(int w, int h) { return NodeTexture::Wrap(1234, w, h, GL_RGBA8); }
}

TEST_F(TexturePinTest, PinsHaveTheirDisplayTypesWidthsAndNoValue)
{
    TestNode* node = MakeNode();
    struct Row
    {
        int32_t type;
        int32_t display;
    } rows[] = {{PinDataType_Texture, 48}, {PinDataType_OpenCV, 56}, {PinDataType_Audio, 58}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.type);
        auto in = CreateInputPin(row.type, "In", node, 0);
        auto out = CreateOutputPin(row.type, "Out", node);
        ASSERT_TRUE(in && out);
        EXPECT_EQ(in->displayType, row.display);
        EXPECT_EQ(out->displayType, row.display);
        EXPECT_EQ(in->GetWidgetWidth(), 160.0f);
        // False although nothing is wired here, so for these types the answer can't be taken to
        // mean that the pin has a wire.
        EXPECT_FALSE(in->IsUnconnected());
        EXPECT_EQ(in->GetValueProperty(), nullptr);
        EXPECT_NE(PinJson(*in).find("\"Data\": {}"), std::string::npos) << PinJson(*in);
    }
}

TEST_F(TexturePinTest, OutputCounterStartsAtZeroAndWrapsAfter256Stores)
{
    VTextureOutput out("Output", MakeNode());
    EXPECT_EQ(out.changeCounter, -1);
    out.SetValue(FakeTexture(4, 4));
    EXPECT_EQ(out.changeCounter, 0);
    // The first store moved the counter from -1 to 0; these 256 run through 1 to 255 and end on 0
    // again. A consumer therefore has to test for a different counter, not a larger one.
    for (int i = 0; i < 256; ++i) out.SetValue(FakeTexture(4, 4));
    EXPECT_EQ(out.changeCounter, 0);
}

TEST_F(TexturePinTest, EmptyStoreClearsOnceAndThenLeavesTheCounter)
{
    VTextureOutput out("Output", MakeNode());
    out.SetValue(FakeTexture(4, 4));
    // Dropping a texture is a change and counts once, 0 to 1. Storing empty over empty is none, so
    // consumers aren't woken each frame by a source that stays empty.
    out.SetValue(nullptr);
    EXPECT_EQ(out.texture, nullptr);
    EXPECT_EQ(out.changeCounter, 1);
    out.SetValue(nullptr);
    EXPECT_EQ(out.changeCounter, 1);
    // The given number replaces the counter outright instead of continuing from 1, which lets a
    // pass-through node hand on its source's counter.
    out.SetValueWithCounter(FakeTexture(2, 2), 77);
    EXPECT_EQ(out.changeCounter, 77);
}

TEST_F(TexturePinTest, InputSetTextureAdvancesBothCountersEvenWhenEmpty)
{
    TestVariable variable;
    VTextureInput in(&variable);
    EXPECT_EQ(in.name, "Value");
    in.SetTexture(nullptr);
    EXPECT_EQ(in.changeCounter, 0);
    EXPECT_EQ(in.setCounter, 0);
    in.SetTexture(FakeTexture(8, 8));
    EXPECT_EQ(in.changeCounter, 1);
    EXPECT_EQ(in.setCounter, 1);
    EXPECT_NE(in.ReadTexture(), nullptr);  // a variable's own texture while unconnected
}

TEST_F(TexturePinTest, ConnectedInputReadsTheOutputsTextureAndCounter)
{
    TestNode* a = MakeNode();
    TestNode* b = MakeNode();
    auto* out = static_cast<VTextureOutput*>(a->AddOutput(PinDataType_Texture, "Output"));
    auto* in = static_cast<VTextureInput*>(b->AddInput(PinDataType_Texture, "Input"));
    // Unwired, a node's input has nothing to read, unlike the variable's pin in the test above.
    EXPECT_EQ(in->ReadTexture(), nullptr);
    Wire(in, out);
    NodeTextureRef t = FakeTexture(16, 9);
    out->SetValueWithCounter(t, 42);
    EXPECT_EQ(in->ReadTexture(), t);
    EXPECT_EQ(in->changeCounter, 42);
}

TEST_F(TexturePinTest, WatchTexts)
{
    TestNode* node = MakeNode();
    VTextureOutput texture("T", node);
    EXPECT_EQ(texture.WatchText(), "No texture");
    texture.SetValue(FakeTexture(1920, 1080));
    EXPECT_EQ(texture.WatchText(), "1920 x 1080 px");
    VCVMatOutput image("I", node);
    EXPECT_EQ(image.WatchText(), "No data");
    // cv::Mat takes rows before columns, so 3 rows by 5 columns must read as "5 x 3 px", width
    // first.
    image.SetMat(cv::Mat(3, 5, CV_8UC4, cv::Scalar(1, 2, 3, 4)), 9);
    EXPECT_EQ(image.WatchText(), "5 x 3 px");
    VAudioBufferOutput audio("A", node);
    EXPECT_EQ(audio.WatchText(), "Buffer size: 0");
    // The text shows the product 512 * 2 = 1024. The sample list is left empty, so the number
    // can't come from its length.
    audio.buffer = std::make_shared<AudioSampleBuffer>(AudioSampleBuffer{512, 2, {}});
    EXPECT_EQ(audio.WatchText(), "Buffer size: 1024");
}

TEST_F(TexturePinTest, ImageOutputKeepsItsMatrixAndConsumersSeeNewPixels)
{
    TestNode* a = MakeNode();
    TestNode* b = MakeNode();
    auto* out = static_cast<VCVMatOutput*>(a->AddOutput(PinDataType_OpenCV, "Image"));
    auto* in = static_cast<VCVMatInput*>(b->AddInput(PinDataType_OpenCV, "Image"));
    Wire(in, out);
    cv::Mat* own = out->image.get();
    int32_t counter = 0;
    // Taken before the store on purpose: this pointer has to show the pixels that arrive later.
    std::shared_ptr<cv::Mat> held = in->GetValue(&counter);
    EXPECT_EQ(held.get(), own);
    EXPECT_EQ(counter, -1);
    out->SetMat(cv::Mat(2, 2, CV_8UC1, cv::Scalar(200)), 5);
    // The store fills the existing matrix. Putting a new one in its place would leave every
    // consumer that holds the old pointer with stale pixels.
    EXPECT_EQ(out->image.get(), own);
    EXPECT_EQ(held->at<uint8_t>(1, 1), 200);
    in->GetValue(&counter);
    EXPECT_EQ(counter, 5);
}

TEST_F(TexturePinTest, AudioOutputAdoptsOnlyAnAudioInputsBuffer)
{
    TestNode* node = MakeNode();
    VAudioBufferInput in("In", node);
    in.buffer = std::make_shared<AudioSampleBuffer>();
    VAudioBufferOutput out("Out", node);
    VTextureInput other("T", node);
    // An input of another kind is ignored and the buffer stays null; from an audio input the
    // output takes the same shared buffer, not a copy.
    out.AdoptValue(&other);
    EXPECT_EQ(out.buffer, nullptr);
    out.AdoptValue(&in);
    EXPECT_EQ(out.buffer, in.buffer);
}

TEST_F(TexturePinTest, ExportWritesThePngWithoutMovingTheWorkingDirectory)
{
    // Declared first and so destroyed last, after the texture and the pin that holds it.
    vxapp::EglHeadlessContext context;
    ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
    vxtest::TempFolder folder;
    std::filesystem::path project = folder / "show.vxp";
    SetCurrentProjectPath(project);
    const std::filesystem::path before = std::filesystem::current_path();

    VTextureOutput out("Output", MakeNode());
    EXPECT_FALSE(out.Export());  // no texture: nothing written
    // An export folder that exists but is empty is accepted; a file in it is not.
    EXPECT_FALSE(std::filesystem::exists(folder / "Exports") &&
                 !std::filesystem::is_empty(folder / "Exports"));

    NodeTextureRef texture = NodeTexture::Create(8, 4, GL_RGBA8);
    ASSERT_NE(texture, nullptr);
    out.SetValue(texture);
    std::filesystem::path written;
    ASSERT_TRUE(out.Export(&written));
    EXPECT_TRUE(std::filesystem::exists(written));
    EXPECT_EQ(written.extension(), ".png");
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_EQ(LastTextureExportFolder(), written.parent_path());

    // Exports within one second (the name's time stamp) each keep a file of their own.
    std::set<std::filesystem::path> files{written};
    // The set folds equal paths together, so it reaches 3 only if no export reused an earlier
    // name.
    for (int i = 0; i < 2; ++i)
    {
        std::filesystem::path again;
        ASSERT_TRUE(out.Export(&again));
        files.insert(again);
    }
    EXPECT_EQ(files.size(), 3u);
    for (const std::filesystem::path& f : files) EXPECT_TRUE(std::filesystem::exists(f)) << f;
    SetCurrentProjectPath({});
}
