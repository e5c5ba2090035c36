// The QA texture comparison in a real headless GL context: pairs of images counted on the GPU,
// the read-back's failure, and the groups of a replay's exports against the reference folders.
#include "app/qa/QAComparisons.h"

#include "platform_app/EglHeadlessContext.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
QAImage Gradient(int width, int height)
{
    QAImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &image.rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(x * 7);
            p[1] = static_cast<uint8_t>(y * 13);
            p[2] = static_cast<uint8_t>(x + y);
            p[3] = 255;
        }
    return image;
}

void WritePng(const fs::path& file, const QAImage& image)
{
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(stbi_write_png(file.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4));
}

// The record the comparisons write into, kept as lines "name: value" and failures.
struct Record
{
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<std::vector<std::string>> failures;
    QACompareSink Sink()
    {
        return {[this](const std::string& n, const std::string& v) { properties.emplace_back(n, v); },
                [this](const std::string& m, const std::string& t, const std::string& x) { failures.push_back({m, t, x}); }};
    }
};

class QAComparisonsGl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        std::string error;
        ASSERT_TRUE(shader.Build(error)) << error;
    }
    vxapp::EglHeadlessContext context;
    QACompareShader shader;
};
}

TEST_F(QAComparisonsGl, CountsTheTexelsThatDifferAndThoseOfOnlyOneImage)
{
    const QAImage base = Gradient(37, 21);  // not a multiple of the work-group size
    const auto changed = [&](const std::function<void(QAImage&)>& change) {
        QAImage image = base;
        change(image);
        return image;
    };
    struct Case
    {
        const char* what;
        QAImage testRun, reference;
        QATextureOutcome outcome;
        uint32_t mismatches;
    };
    const std::vector<Case> cases = {
        {"equal", base, base, QATexture_Equal, 0},
        {"one channel of one texel", changed([](QAImage& i) { i.rgba[(5 * 37 + 36) * 4 + 2] ^= 1; }), base, QATexture_NotEqual, 1},
        {"alpha of the last texel", changed([](QAImage& i) { i.rgba.back() = 254; }), base, QATexture_NotEqual, 1},
        {"two texels", changed([](QAImage& i) { i.rgba[0] += 1; i.rgba[4 * 40 + 1] += 1; }), base, QATexture_NotEqual, 2},
        {"reference wider", base, Gradient(40, 21), QATexture_NotEqual, 3 * 21},
        {"reference shorter", base, Gradient(37, 20), QATexture_NotEqual, 37},
        {"1 x 1", Gradient(1, 1), Gradient(1, 1), QATexture_Equal, 0},
    };
    for (const Case& c : cases)
    {
        const QATextureComparison result = CompareImagesOnGpu(shader, c.testRun, c.reference);
        EXPECT_EQ(result.outcome, c.outcome) << c.what << ": " << result.error;
        EXPECT_EQ(result.mismatches, c.mismatches) << c.what;
    }
}

TEST_F(QAComparisonsGl, AFullHdPairDifferingInOneTexel)
{
    const QAImage a = Gradient(1920, 1080);
    QAImage b = a;
    b.rgba[(1079u * 1920u + 1919u) * 4u] ^= 0x80;
    EXPECT_EQ(CompareImagesOnGpu(shader, a, a).outcome, QATexture_Equal);
    const QATextureComparison r = CompareImagesOnGpu(shader, a, b);
    EXPECT_EQ(r.outcome, QATexture_NotEqual);
    EXPECT_EQ(r.mismatches, 1u);
}

TEST_F(QAComparisonsGl, AReadBackThatFailsIsNeverEqual)
{
    uint32_t count = 7;
    std::string error;
    // A name that was never a buffer, and a buffer already mapped by someone else.
    EXPECT_FALSE(ReadMismatchCount(123456u, count, error));
    EXPECT_FALSE(error.empty());
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    const uint32_t zero = 0;
    glBufferData(GL_SHADER_STORAGE_BUFFER, sizeof zero, &zero, GL_DYNAMIC_COPY);
    ASSERT_NE(glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, 4, GL_MAP_READ_BIT), nullptr);
    error.clear();
    EXPECT_FALSE(ReadMismatchCount(buffer, count, error));
    EXPECT_FALSE(error.empty());
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
    EXPECT_TRUE(ReadMismatchCount(buffer, count, error)) << error;
    EXPECT_EQ(count, 0u);
    glDeleteBuffers(1, &buffer);

    // A comparison without a built program, or of an empty image, fails instead of passing.
    QACompareShader unbuilt;
    const QAImage a = Gradient(8, 8);
    EXPECT_EQ(CompareImagesOnGpu(unbuilt, a, a).outcome, QATexture_Failed);
    EXPECT_EQ(CompareImagesOnGpu(shader, a, QAImage{}).outcome, QATexture_Failed);
}

TEST_F(QAComparisonsGl, ImagesTooLargeForTheGpuFailTheComparison)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    QAImage wide;
    wide.width = maxSize + 1;
    wide.height = 1;
    wide.rgba.assign(static_cast<size_t>(wide.width) * 4, 9);
    const QATextureComparison r = CompareImagesOnGpu(shader, wide, wide);
    EXPECT_EQ(r.outcome, QATexture_Failed);
    EXPECT_NE(r.error.find("uploaded"), std::string::npos) << r.error;
}

TEST_F(QAComparisonsGl, GroupsOfAReplayAgainstTheReference)
{
    vxtest::TempFolder folder;
    const fs::path aqa = folder / "QA" / "Reference-1.aqa";
    const fs::path root = QAReferenceRoot(aqa);
    EXPECT_EQ(root, folder.Path() / "QA" / "Reference-1");
    const fs::path run = folder / "QA" / "Testrun-1";
    const QAImage image = Gradient(64, 48);
    QAImage changed = image;
    changed.rgba[(10 * 64 + 20) * 4 + 1] += 1;
    WritePng(root / "TEX0" / "Screen 1.png", image);
    WritePng(root / "TEX0" / "Screen 2.png", image);
    WritePng(root / "TEX1" / "Screen 1.png", image);
    fs::create_directories(root / "TEX0" / "sub");  // not a regular file: skipped
    WritePng(run / "TEX0" / "Screen 1.png", image);
    WritePng(run / "TEX0" / "Screen 2.png", changed);
    WritePng(run / "TEX0" / "Extra.png", changed);  // only on the replay's side: not compared
    fs::create_directories(run / "TEX1");
    std::ofstream(run / "TEX1" / "Screen 1.png") << "not a png";

    std::shared_ptr<QACompareShader> shared;
    Record one;
    CompareTextureGroups({root, run, 1}, shared, one.Sink());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"step", "Comparing 1 texture groups"},
        {"step", "Comparing " + (root / "TEX0").string()},
        {"step", "Comparing " + (root / "TEX0" / "Screen 1.png").string()},
        {"step", "Creating shader"},
        {"step[passed]", "Textures equal"},
        {"step", "Comparing " + (root / "TEX0" / "Screen 2.png").string()},
        {"step[failure]", "Textures not equal"},
    };
    EXPECT_EQ(one.properties, expected);
    ASSERT_EQ(one.failures.size(), 1u);
    EXPECT_EQ(one.failures[0][0], "Textures don't match");
    EXPECT_EQ(one.failures[0][1], "TextureMatchFail");
    EXPECT_EQ(one.failures[0][2],
              (run / "TEX0" / "Screen 2.png").string() + " and " + (root / "TEX0" / "Screen 2.png").string() + " do not match");
    ASSERT_TRUE(shared && shared->IsBuilt());

    // The shader is kept; a second group whose replay image is unreadable, and a third group
    // the reference never had.
    Record three;
    CompareTextureGroups({root, run, 3}, shared, three.Sink());
    ASSERT_EQ(three.failures.size(), 3u);
    EXPECT_EQ(three.failures[1][0], "Image not readable");
    EXPECT_EQ(three.failures[2][0], "Reference folder missing");
    EXPECT_EQ(three.failures[2][2], "Error: " + (root / "TEX2").string() + " does not exist");
    for (const auto& p : three.properties) EXPECT_NE(p.second, "Creating shader");

    // A replay that exported nothing: only the count step, whatever the reference holds.
    Record none;
    CompareTextureGroups({root, run, 0}, shared, none.Sink());
    EXPECT_EQ(none.properties, (std::vector<std::pair<std::string, std::string>>{{"step", "Comparing 0 texture groups"}}));
    EXPECT_TRUE(none.failures.empty());

    // A missing replay image, and a deleted reference root.
    fs::remove(run / "TEX0" / "Screen 1.png");
    Record missing;
    CompareTextureGroups({root, run, 1}, shared, missing.Sink());
    ASSERT_EQ(missing.failures.size(), 2u);
    EXPECT_EQ(missing.failures[0][0], "Test-run file missing");
    fs::remove_all(root);
    Record gone;
    CompareTextureGroups({root, run, 2}, shared, gone.Sink());
    ASSERT_EQ(gone.failures.size(), 1u);
    EXPECT_EQ(gone.failures[0][0], "Root folder missing");
    EXPECT_EQ(gone.properties.size(), 2u);
}

// A GPU without compute shaders (OpenGL below 4.3) cannot compare: every pair it could not
// compare fails the test rather than letting it pass with nothing compared. The child process
// gets a context capped at 4.2, which the driver fixes when its first context is made.
TEST(QAComparisonsNoCompute, AShaderThatCannotBeBuiltFailsTheTest)
{
    // A fresh process: the driver reads the cap only for its first context.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        setenv("MESA_GL_VERSION_OVERRIDE", "4.2", 1);
        setenv("MESA_GLSL_VERSION_OVERRIDE", "420", 1);
        vxapp::EglHeadlessContext context;
        if (!context.Create(vxapp::RendererOptions{})) std::_Exit(3);
        vxtest::TempFolder folder;
        const fs::path root = folder / "QA" / "Reference-1";
        const fs::path run = folder / "QA" / "Testrun-1";
        const QAImage image = Gradient(32, 32);
        WritePng(root / "TEX0" / "Screen 1.png", image);
        WritePng(root / "TEX0" / "Screen 2.png", image);
        WritePng(run / "TEX0" / "Screen 1.png", image);
        WritePng(run / "TEX0" / "Screen 2.png", image);
        std::shared_ptr<QACompareShader> shared;
        Record r;
        CompareTextureGroups({root, run, 1}, shared, r.Sink());
        bool stepFailed = false;
        for (const auto& p : r.properties) stepFailed |= p.first == "step[failure]" && p.second.rfind("Failed to create shader (", 0) == 0;
        if (!stepFailed) std::_Exit(4);
        // One failure for each pair left uncompared.
        if (r.failures.size() != 2u) std::_Exit(10 + static_cast<int>(r.failures.size()));
        for (const auto& f : r.failures)
            if (f[1] != "TextureMatchFail" || f[2].rfind("Failed to create shader (", 0) != 0) std::_Exit(5);
        std::_Exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(QAComparisons, DmxAndPerformanceRecordAPassedStep)
{
    Record r;
    CompareDmxExports(r.Sink());
    ComparePerformanceExports(r.Sink());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"step", "Comparing DMX"}, {"step[passed]", "DMX equal"},
        {"step", "Comparing Performance"}, {"step[passed]", "Performance equal"}};
    EXPECT_EQ(r.properties, expected);
    EXPECT_TRUE(r.failures.empty());
}

TEST(QAComparisons, UndecodableBytesAreAnErrorNotACrash)
{
    QAImage image;
    std::string error;
    const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0};
    EXPECT_FALSE(DecodeQAImage(png, sizeof png, image, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(DecodeQAImage(nullptr, 0, image, error));
    EXPECT_FALSE(LoadQAImage("/nonexistent/a.png", image, error));
}
