// The Texture LUT node on real framebuffers: a ".cube" file graded against ffmpeg's lut3d
// filter reading the same file, ".3dl" tables looked up at (b, g, r), a table image on the
// "LUT" pin winning over the file, files that fail (a log line, the node status, the input
// passed through), the "Browse" answer and the node's record.
#include "TextureTestKit.h"
#include "core/util/FileDialogService.h"
#include "core/util/FramebufferHelpers.h"
#include "graph/nodes/VSimpleShaderNodeBase.h"
#include "core/util/JsonWriter.h"
#include "texnodes/TextureLutNode.h"
#include "core/util/ProjectPath.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"
#include "ui/CapturedLog.h"

#include <opencv2/imgcodecs.hpp>
#include <rapidjson/document.h>

#include <fstream>
#include <thread>

using namespace texturetest;
namespace fs = std::filesystem;

namespace
{
constexpr int kN = 5;  // odd: inputs 0, 0.5 and 1 fall on table entries in both readers

// A table that mixes the channels, so a swapped axis or channel shows.
Rgba Grade(float r, float g, float b) { return {0.1f + 0.8f * r * r, 1.0f - 0.9f * g, 0.5f * (r + b), 1.0f}; }

void WriteCube(const fs::path& path, int n = kN)
{
    std::ofstream out(path);
    out << "TITLE \"test grade\"\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\nLUT_3D_SIZE " << n << "\n";
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
            {
                const Rgba c = Grade(r / float(n - 1), g / float(n - 1), b / float(n - 1));
                out << c[0] << " " << c[1] << " " << c[2] << "\n";
            }
}

// The 27 colours with channels from {0, 0.5, 1}, in a row.
float Level(int i) { return i * 0.5f; }
Rgba InputColor(int x) { return {Level(x % 3), Level(x / 3 % 3), Level(x / 9), 1.0f}; }

NodeTextureRef FloatTexture(int w, int h, const std::function<Rgba(int, int)>& f)
{
    NodeTextureRef t = NodeTexture::Create(w, h, GL_RGBA32F);
    std::vector<float> data;
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x)
            for (float v : f(x, y)) data.push_back(v);
    glBindTexture(GL_TEXTURE_2D, t->GetId());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, data.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

// 2D table images of the identity with N = 16: cell k holds blue k / 15; in it, x gives red and
// y (from the top) green. The grid holds four cells a row (64 x 64), the strip one row (256 x 16).
constexpr float kTolerance = 2.0f / 255.0f;
constexpr int kCellN = 16;
NodeTextureRef IdentityTableImage(int width, int height)
{
    const int cellsInRow = width / kCellN;
    return FloatTexture(width, height, [cellsInRow](int x, int y) {
        const int k = (y / kCellN) * cellsInRow + x / kCellN;
        return Rgba{(x % kCellN) / float(kCellN - 1), (y % kCellN) / float(kCellN - 1), k / float(kCellN - 1), 1.0f};
    });
}

// The green each layout's rule reads back: the grid's look-up lands on the texel centre green
// names; the strip's at 0.5 / W + g (1 - 1 / N) of its height, 0.47 texels before that centre
// for a strip one cell high. Stored grades depend on both.
float GridGreen(float g) { return g; }
float StripGreen(float g) { return std::max(0.0f, (kCellN - 1) * g - 0.46875f) / (kCellN - 1); }

class TextureLutNodeTest : public TextureNodeTest
{
protected:
    VTextureLUTNode* Lut(const fs::path& file)
    {
        auto* node = Make<VTextureLUTNode>(kTextureLutNodeType);
        source = CreateObjectWithNewId<PictureNode>(glm::vec2(0.0f));
        source->output->SetValue(FloatTexture(27, 1, [](int x, int) { return InputColor(x); }));
        Wire(source->output, node->inputPin);
        node->LutPath.SetText(file.string());
        return node;
    }
    static void Frame(VTextureLUTNode* node)
    {
        node->RefreshStatus();
        Run(node);
    }
    PictureNode* source = nullptr;
    vxtest::TempFolder folder;
    // The 27 colours, each on side x side pixels of the input, graded through the table image
    // alone; red and blue come back as they were, green as the layout's rule reads it.
    void ExpectIdentityGrade(const NodeTextureRef& table, int side, float (*green)(float))
    {
        VTextureLUTNode* node = Lut(folder / "none.cube");
        source->output->SetValue(FloatTexture(27 * side, side, [side](int x, int) { return InputColor(x / side); }));
        auto* image = CreateObjectWithNewId<PictureNode>(glm::vec2(0.0f));
        image->output->SetValue(table);
        Wire(image->output, node->lutPin);
        Frame(node);
        ASSERT_NE(node->outputPin->texture, nullptr);
        const Picture out = ReadBack(*node->outputPin->texture);
        for (int x = 0; x < 27; ++x)
        {
            const Rgba in = InputColor(x), graded = out.At(x * side, 0);
            EXPECT_NEAR(graded[0], in[0], kTolerance) << "colour " << x;
            EXPECT_NEAR(graded[1], green(in[1]), kTolerance) << "colour " << x;
            EXPECT_NEAR(graded[2], in[2], kTolerance) << "colour " << x;
            EXPECT_FLOAT_EQ(graded[3], 1.0f);
        }
    }
};

}  // namespace

TEST_F(TextureLutNodeTest, CubeFileGradesLikeFfmpegLut3dAtZeroHalfAndOne)
{
    const fs::path cube = folder / "grade.cube";
    WriteCube(cube);
    // ffmpeg reads the same file and grades a 16-bit picture of the same 27 colours.
    cv::Mat in(1, 27, CV_16UC3);
    for (int x = 0; x < 27; ++x)
    {
        const Rgba c = InputColor(x);
        in.at<cv::Vec3w>(0, x) = cv::Vec3w(static_cast<uint16_t>(c[2] * 65535.0f + 0.5f),
                                           static_cast<uint16_t>(c[1] * 65535.0f + 0.5f),
                                           static_cast<uint16_t>(c[0] * 65535.0f + 0.5f));
    }
    ASSERT_TRUE(cv::imwrite((folder / "in.png").string(), in));
    vxtest::CommandOutput("ffmpeg -v error -y -i '" + (folder / "in.png").string() + "' -vf \"lut3d=file='" +
                          cube.string() + "'\" -pix_fmt rgb48be '" + (folder / "out.png").string() + "'");
    const cv::Mat reference = cv::imread((folder / "out.png").string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(reference.type(), CV_16UC3) << "ffmpeg gave no 16-bit picture";
    ASSERT_EQ(reference.cols, 27);

    VTextureLUTNode* node = Lut(cube);
    CapturedLog log;
    Frame(node);
    ASSERT_TRUE(node->heldLut);
    EXPECT_TRUE(node->heldIsCube);
    EXPECT_EQ(node->loadCount, 1);
    EXPECT_TRUE(log.Has("LUT", "LUT file loaded"));
    EXPECT_EQ(node->statusBits, 0u);
    ASSERT_TRUE(node->outputPin->texture);
    const Picture out = ReadBack(*node->outputPin->texture);
    for (int x = 0; x < 27; ++x)
    {
        const cv::Vec3w ref = reference.at<cv::Vec3w>(0, x);
        const Rgba c = InputColor(x), graded = Grade(c[0], c[1], c[2]);
        for (int ch = 0; ch < 3; ++ch)
        {
            EXPECT_NEAR(out.At(x, 0)[ch], ref[2 - ch] / 65535.0f, kTolerance) << "colour " << x << " channel " << ch;
            EXPECT_NEAR(out.At(x, 0)[ch], graded[ch], kTolerance) << "colour " << x << " channel " << ch;
        }
        EXPECT_FLOAT_EQ(out.At(x, 0)[3], 1.0f);
    }
    // Nothing new: no second draw.
    const int renders = node->renderCount;
    Frame(node);
    EXPECT_EQ(node->renderCount, renders);
}

TEST_F(TextureLutNodeTest, ThreeDlTablesAreLookedUpBlueFirstOnTheTwelveBitScale)
{
    // Blue varies fastest in the file; entry values are 12-bit. The table maps (r, g, b) to
    // (b, r, g) at full scale.
    const fs::path file = folder / "swap.3DL";
    {
        std::ofstream out(file);
        out << "# three levels\n0 2048 4095\n";
        for (int r = 0; r < 3; ++r)
            for (int g = 0; g < 3; ++g)
                for (int b = 0; b < 3; ++b) out << b * 2047.5f << " " << r * 2047.5f << " " << g * 2047.5f << "\n";
    }
    VTextureLUTNode* node = Lut(file);
    Frame(node);
    ASSERT_TRUE(node->heldLut);
    EXPECT_FALSE(node->heldIsCube);
    const Picture out = ReadBack(*node->outputPin->texture);
    for (int x = 0; x < 27; ++x)
    {
        const Rgba c = InputColor(x);
        EXPECT_NEAR(out.At(x, 0)[0], c[2], kTolerance) << x;
        EXPECT_NEAR(out.At(x, 0)[1], c[0], kTolerance) << x;
        EXPECT_NEAR(out.At(x, 0)[2], c[1], kTolerance) << x;
    }
}

TEST_F(TextureLutNodeTest, FilesThatFailLogOnceSetTheStatusAndPassTheInputThrough)
{
    struct Case
    {
        const char* name;
        const char* file;
        std::string text;
        uintmax_t sparseSize = 0;  // a file of this many bytes, holes only
    } cases[] = {
        {"missing file", "missing.cube", ""},
        {"other extension", "grade.txt", "LUT_3D_SIZE 4\n"},
        {"no size", "nosize.cube", "0 0 0\n"},
        {"wrong count", "short.cube", "LUT_3D_SIZE 4\n0 0 0\n"},
        {"size 65536", "huge.cube", "LUT_3D_SIZE 65536\n0 0 0\n1 1 1\n"},
        {"keyword at the end of the line", "bare.cube", "LUT_3D_SIZE\n0 0 0\n"},
        {"3dl with the wrong count", "short.3dl", "0 1 2\n0 0 0\n"},
        {"3dl grid line longer than the renderer takes", "wide.3dl", [] {
             std::string line;
             for (int i = 0; i < 2100; ++i) line += "1 ";
             return line + "\n";
         }()},
        {"3dl without a size line", "empty.3dl", "# only a comment 1 2 3\n"},
        {"a file larger than an outside file may be", "vast.cube", "", (uintmax_t(1) << 30) + 1},
    };
    for (const Case& c : cases)
    {
        if (!c.text.empty()) std::ofstream(folder / c.file) << c.text;
        if (c.sparseSize > 0)
        {
            std::ofstream(folder / c.file).close();
            fs::resize_file(folder / c.file, c.sparseSize);
        }
        VTextureLUTNode* node = Lut(folder / c.file);
        CapturedLog log;
        Frame(node);
        const std::string first = log.Text();
        Frame(node);
        Frame(node);
        // The attempts that follow repeat the outcome and add nothing to the log.
        EXPECT_EQ(log.Text(), first) << c.name;
        EXPECT_FALSE(node->heldLut) << c.name;
        EXPECT_EQ(node->statusBits & NodeStatus_ContentsSetupFailed, NodeStatus_ContentsSetupFailed) << c.name;
        EXPECT_TRUE(log.Has("LUT", "Failed to load LUT file")) << c.name << "\n" << log.Text();
        // One line for the repeated attempt, not one a frame.
        const std::string text = log.Text();
        EXPECT_EQ(text.find("Failed to load LUT file"), text.rfind("Failed to load LUT file")) << c.name;
        EXPECT_EQ(node->outputPin->texture, source->output->texture) << c.name;
        EXPECT_EQ(node->outputPin->changeCounter, source->output->changeCounter) << c.name;
    }
    // Once a good file is there, the next refresh loads it.
    std::ofstream(folder / "short.cube").close();
    WriteCube(folder / "short.cube");
    VTextureLUTNode* node = Lut(folder / "short.cube");
    Frame(node);
    EXPECT_TRUE(node->heldLut);
    EXPECT_EQ(node->statusBits, 0u);
}

TEST_F(TextureLutNodeTest, AFileThatFailedIsReadAgainOnlyOnceItChangesOrIsAskedFor)
{
    // One row short: the whole file has to be read to find that out.
    const fs::path file = folder / "cut.cube";
    {
        std::ofstream out(file);
        out << "LUT_3D_SIZE 4\n";
        for (int i = 0; i < 63; ++i) out << "0.5 0.5 0.5\n";
    }
    VTextureLUTNode* node = Lut(file);
    for (int i = 0; i < 5; ++i) Frame(node);
    EXPECT_EQ(node->fileReads, 1);
    EXPECT_FALSE(node->heldLut);
    EXPECT_EQ(node->statusBits & NodeStatus_ContentsSetupFailed, NodeStatus_ContentsSetupFailed);
    EXPECT_EQ(node->outputPin->texture, source->output->texture);
    // "Generate LUT" reads it again.
    node->Release();
    Frame(node);
    Frame(node);
    EXPECT_EQ(node->fileReads, 2);
    EXPECT_EQ(node->statusBits & NodeStatus_ContentsSetupFailed, NodeStatus_ContentsSetupFailed);
    // The file completed is read at the next refresh and grades.
    WriteCube(file);
    Frame(node);
    EXPECT_EQ(node->fileReads, 3);
    EXPECT_TRUE(node->heldLut);
    EXPECT_EQ(node->statusBits, 0u);
}

TEST_F(TextureLutNodeTest, TableImageOnThePinWinsOverTheFileUntilItGoes)
{
    WriteCube(folder / "grade.cube");
    VTextureLUTNode* node = Lut(folder / "grade.cube");
    Frame(node);
    ASSERT_TRUE(node->heldLut);
    // A 64 x 8 strip (N = 8) of one colour grades everything to that colour.
    auto* table = CreateObjectWithNewId<PictureNode>(glm::vec2(0.0f));
    table->output->SetValue(FloatTexture(64, 8, [](int, int) { return Rgba{0.2f, 0.4f, 0.6f, 1.0f}; }));
    Wire(table->output, node->lutPin);
    Frame(node);
    Picture out = ReadBack(*node->outputPin->texture);
    for (int x = 0; x < 27; ++x)
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(out.At(x, 0)[ch], 0.2f * (ch + 1), kTolerance) << x;
    // Taller than wide is no table: the cleared picture.
    table->output->SetValue(FloatTexture(8, 64, [](int, int) { return Rgba{1, 1, 1, 1}; }));
    Frame(node);
    out = ReadBack(*node->outputPin->texture);
    EXPECT_EQ(out.At(13, 0), (Rgba{0, 0, 0, 0}));
    // Gone from the pin: the file's table again.
    node->lutPin->Disconnect(table->output);
    table->output->Disconnect(node->lutPin);
    Frame(node);
    out = ReadBack(*node->outputPin->texture);
    const Rgba graded = Grade(0.5f, 1.0f, 0.0f);
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(out.At(7, 0)[ch], graded[ch], kTolerance);
    EXPECT_EQ(VTextureLUTNode::CellSizeOfImage(512, 512), 64);
    EXPECT_EQ(VTextureLUTNode::CellSizeOfImage(4096, 64), 64);
    EXPECT_EQ(VTextureLUTNode::CellSizeOfImage(1024, 32), 32);
}

TEST_F(TextureLutNodeTest, RecordKeepsThePathAndIgnoresAValuesEntryThatIsNoText)
{
    VTextureLUTNode* node = Lut(folder / "grade.cube");
    std::string text;
    {
        JsonWriter writer(text);
        node->WriteData(writer);
    }
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ASSERT_TRUE(doc["Values"].IsArray());
    EXPECT_EQ(std::string(doc["Values"][0].GetString()), (folder / "grade.cube").string());
    EXPECT_FALSE(doc["Values"][1].GetBool());

    struct Case
    {
        const char* json;
        std::string path;
    } cases[] = {
        {R"({"Values": [12, true]})", (folder / "grade.cube").string()},
        {R"({"Values": [null, false]})", (folder / "grade.cube").string()},
        {R"({"Values": ["only one"]})", (folder / "grade.cube").string()},
        {R"({"Values": "x"})", (folder / "grade.cube").string()},
        {R"({"Values": ["/shows/other.3dl", true]})", "/shows/other.3dl"},
    };
    for (const Case& c : cases)
    {
        node->LutPath.SetText((folder / "grade.cube").string());
        rapidjson::Document in;
        in.Parse(c.json);
        node->ReadData(in);
        EXPECT_EQ(node->Path(), c.path) << c.json;
    }
}

TEST_F(TextureLutNodeTest, BrowseAnswerBecomesThePathAsOneUndoStepAndReachesOnlyALiveNode)
{
    WriteCube(folder / "a.cube");
    WriteCube(folder / "b.cube", 7);
    VTextureLUTNode* node = Lut(folder / "a.cube");
    Frame(node);
    ASSERT_TRUE(node->heldLut);
    ScriptedFileDialogService service;
    SetFileDialogService(&service);
    service.PushAnswer({folder / "b.cube"});
    node->Browse();
    for (int i = 0; i < 20000 && GetAsyncFileDialog().state.load() != 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    CollectFileDialogResult();
    ASSERT_EQ(service.Calls().size(), 1u);
    EXPECT_EQ(service.Calls()[0].filters, (std::vector<std::string>{"cube", "CUBE", "3dl"}));
    EXPECT_EQ(node->Path(), (folder / "b.cube").string());
    // The held table stays in use until it is released.
    EXPECT_EQ(node->heldLut->GetWidth(), kN);
    undo->Undo();
    EXPECT_EQ(node->Path(), (folder / "a.cube").string());
    // Undo changed the path property: the table is released and the next refresh reads a.cube.
    EXPECT_FALSE(node->heldLut);
    Frame(node);
    ASSERT_TRUE(node->heldLut);

    // A node deleted while its dialog is open gets nothing.
    service.PushAnswer({folder / "b.cube"});
    node->Browse();
    for (int i = 0; i < 20000 && GetAsyncFileDialog().state.load() != 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    RemoveObject(node);
    CollectFileDialogResult();
    SetFileDialogService(nullptr);
}

// A chosen path longer than the node can hold is refused whole, with a log line that says so:
// cut to fit it would name another file or none. The path and the table in use stay, and no
// undo step is written.
TEST_F(TextureLutNodeTest, AChosenPathTooLongToHoldIsRefusedAndTheTableStays)
{
    WriteCube(folder / "a.cube");
    fs::path deep = folder.Path();
    while (deep.string().size() < 600) deep /= std::string(120, 'd');
    fs::create_directories(deep);
    WriteCube(deep / "b.cube", 7);
    VTextureLUTNode* node = Lut(folder / "a.cube");
    Frame(node);
    ASSERT_TRUE(node->heldLut);
    undo->ClearHistory();
    ScriptedFileDialogService service;
    SetFileDialogService(&service);
    service.PushAnswer({deep / "b.cube"});
    CapturedLog log;
    node->Browse();
    for (int i = 0; i < 20000 && GetAsyncFileDialog().state.load() != 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    CollectFileDialogResult();
    SetFileDialogService(nullptr);
    EXPECT_EQ(node->Path(), (folder / "a.cube").string());
    EXPECT_TRUE(log.Has("LUT", "not taken")) << log.Text();
    EXPECT_TRUE(undo->History().empty());
    Frame(node);
    ASSERT_TRUE(node->heldLut);
    EXPECT_EQ(node->heldLut->GetWidth(), kN);
}

TEST_F(TextureLutNodeTest, AnIdentityTableIsExactOnlyAtZeroHalfAndOne)
{
    // The colour is the 3D coordinate as it is, without half-texel scaling: graded pictures of
    // stored shows depend on it, so an identity table bends the values in between.
    {
        std::ofstream out(folder / "identity.cube");
        out << "LUT_3D_SIZE 5\n";
        for (int b = 0; b < 5; ++b)
            for (int g = 0; g < 5; ++g)
                for (int r = 0; r < 5; ++r) out << r / 4.0f << " " << g / 4.0f << " " << b / 4.0f << "\n";
    }
    VTextureLUTNode* node = Lut(folder / "identity.cube");
    const float levels[] = {0.0f, 0.2f, 0.5f, 0.7f, 1.0f};
    source->output->SetValue(FloatTexture(5, 1, [&](int x, int) { return Rgba{levels[x], levels[x], levels[x], 1.0f}; }));
    Frame(node);
    const Picture out = ReadBack(*node->outputPin->texture);
    for (int x = 0; x < 5; ++x)
    {
        const float t = std::clamp(levels[x] * 5.0f - 0.5f, 0.0f, 4.0f) / 4.0f;
        EXPECT_NEAR(out.At(x, 0)[0], t, kTolerance) << levels[x];
    }
    EXPECT_NEAR(out.At(1, 0)[0], 0.125f, kTolerance);  // not 0.2
}

// A 2D table image of the identity, in both layouts: laid out as a grid every colour comes back
// as it was, since the cells' texel centres are where the look-up samples; laid out as a strip
// red and blue come back and green is read at the strip's own rule.
TEST_F(TextureLutNodeTest, AnIdentityTableImageGivesTheColourBackAtItsLayoutsRule)
{
    ExpectIdentityGrade(IdentityTableImage(64, 64), 1, GridGreen);
    ExpectIdentityGrade(IdentityTableImage(256, 16), 1, StripGreen);
}

// A table image that another node drew (a framebuffer's picture, as every node output is) is
// read as the same image uploaded: between its texels too, where the framebuffer's own filter
// would take the nearest texel, and by its edge rows, where its own wrap would reach over to
// the opposite edge. Both with colours that jump from pixel to pixel and with colours held over
// two pixels each, which the renderer samples at different detail levels.
TEST_F(TextureLutNodeTest, ATableImageDrawnByANodeIsReadLikeTheSameImageUploaded)
{
    const struct
    {
        const char* layout;
        int width, height;
        float (*green)(float);
    } layouts[] = {{"grid", 64, 64, GridGreen}, {"strip", 256, 16, StripGreen}};
    for (const auto& l : layouts)
        for (int side : {1, 2})
        {
            SCOPED_TRACE(std::string(l.layout) + ", colours of side " + std::to_string(side));
            GlFboRef drawn;
            ASSERT_TRUE(EnsureFbo(l.width, l.height, drawn, 0));
            ASSERT_TRUE(DrawTextureIntoTarget(*drawn, IdentityTableImage(l.width, l.height)->GetId()));
            ExpectIdentityGrade(NodeTexture::OfFramebuffer(drawn), side, l.green);
        }
}

// Without a file table, a still table image whose wire is taken off and put back: while it is
// off the input passes; back on, the input is graded again although the image's counter is the
// one it had before.
TEST_F(TextureLutNodeTest, AStillTableImageWiredBackGradesAgain)
{
    VTextureLUTNode* node = Lut(folder / "none.cube");
    auto* table = CreateObjectWithNewId<PictureNode>(glm::vec2(0.0f));
    table->output->SetValue(FloatTexture(64, 8, [](int, int) { return Rgba{0.2f, 0.4f, 0.6f, 1.0f}; }));
    Wire(table->output, node->lutPin);
    auto graded = [&] {
        const Picture out = ReadBack(*node->outputPin->texture);
        for (int ch = 0; ch < 3; ++ch)
            if (std::fabs(out.At(26, 0)[ch] - 0.2f * (ch + 1)) > kTolerance) return false;
        return true;
    };
    Frame(node);
    ASSERT_NE(node->outputPin->texture, nullptr);
    EXPECT_TRUE(graded());
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        node->lutPin->Disconnect(table->output);
        table->output->Disconnect(node->lutPin);
        Frame(node);
        EXPECT_EQ(node->outputPin->texture.get(), source->output->texture.get());
        Wire(table->output, node->lutPin);
        Frame(node);
        ASSERT_NE(node->outputPin->texture, nullptr);
        EXPECT_NE(node->outputPin->texture.get(), source->output->texture.get());
        EXPECT_TRUE(graded());
    }
}

// A project opened on another machine: the stored path names a folder that is not there, and the
// node finds the table by its file name in the project's "_Other" folder; without that file the
// load fails as before.
TEST_F(TextureLutNodeTest, AMovedProjectFindsItsTableInTheOtherFolderByName)
{
    const fs::path project = folder / "show";
    fs::create_directories(project / "_Other");
    SetCurrentProjectPath(project / "show.vx");
    VTextureLUTNode* node = Lut("/old/machine/grades/grade.cube");
    Frame(node);
    EXPECT_FALSE(node->heldLut);
    EXPECT_NE(node->statusBits & NodeStatus_ContentsSetupFailed, 0u);
    WriteCube(project / "_Other" / "grade.cube");
    Frame(node);
    ASSERT_TRUE(node->heldLut);
    EXPECT_EQ(node->statusBits & NodeStatus_ContentsSetupFailed, 0u);
    const Picture out = ReadBack(*node->outputPin->texture);
    const Rgba graded = Grade(0.5f, 1.0f, 0.0f);
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(out.At(7, 0)[ch], graded[ch], kTolerance);
    SetCurrentProjectPath({});
}

// A Secondary after a cluster transfer: the table was copied into the root of its copy of the
// project, and the stored path is the Primary's.
TEST_F(TextureLutNodeTest, ATableCopiedBesideTheProjectGradesOnAnotherMachine)
{
    const fs::path project = folder / "show";
    fs::create_directories(project);
    SetCurrentProjectPath(project / "show.vx");
    WriteCube(project / "grade.cube");
    VTextureLUTNode* node = Lut("/primary/grades/grade.cube");
    Frame(node);
    ASSERT_TRUE(node->heldLut);
    EXPECT_EQ(node->statusBits & NodeStatus_ContentsSetupFailed, 0u);
    const Picture out = ReadBack(*node->outputPin->texture);
    const Rgba graded = Grade(0.5f, 1.0f, 0.0f);
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(out.At(7, 0)[ch], graded[ch], kTolerance);
    SetCurrentProjectPath({});
}

// The video-memory figure counts the held table beside the framebuffer (N^3 texels of its
// format) and drops both on bypass; the one referenced file (what a cluster transfer sends on)
// is the stored path while a file is there, and nothing where no file is found.
TEST_F(TextureLutNodeTest, TheMemoryFigureCountsTheTableAndTheReferencedFileIsTheStoredOne)
{
    WriteCube(folder / "grade.cube");
    VTextureLUTNode* node = Lut(folder / "grade.cube");
    Frame(node);
    ASSERT_TRUE(node->heldLut);
    ASSERT_TRUE(node->framebuffer);
    const float table = static_cast<float>(kN * kN * kN * BytesPerPixelOfFormat(GL_RGB)) / 1048576.0f;
    EXPECT_NEAR(node->vramMB, FboMemoryMegabytes(node->framebuffer.get()) + table, 1e-6f);

    node->Passthrough.SetSilently(true);
    Frame(node);
    EXPECT_FALSE(node->heldLut);
    EXPECT_EQ(node->vramMB, 0.0f);
    EXPECT_EQ(node->outputPin->texture, source->output->texture);
    node->Passthrough.SetSilently(false);
    Frame(node);
    ASSERT_TRUE(node->heldLut);
    EXPECT_NE(node->outputPin->texture, source->output->texture);

    fs::create_directories(folder / "a folder.cube");
    const struct
    {
        std::string path;
        std::vector<std::string> referenced;
    } cases[] = {
        {(folder / "grade.cube").string(), {(folder / "grade.cube").string()}},
        {(folder / "missing.cube").string(), {}},
        {(folder / "a folder.cube").string(), {}},
        {"", {}},
    };
    for (const auto& c : cases)
    {
        node->LutPath.SetText(c.path);
        EXPECT_EQ(node->GetReferencedFiles(), c.referenced) << c.path;
    }
}
