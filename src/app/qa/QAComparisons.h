// The comparisons at the end of a replayed QA test: every texture the replay exported against
// the reference recording's image of the same name, texel by texel with a compute program on
// the GPU; the DMX and performance steps, which record a passed step. They write progress lines
// and failures into the test's record through a small sink, so they can run outside the runner.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Where a comparison writes: the current test case's properties and failures.
struct QACompareSink
{
    std::function<void(const std::string& name, const std::string& value)> addProperty;
    std::function<void(const std::string& message, const std::string& type, const std::string& text)> addFailure;
};

// The compute program that counts the texels in which two textures differ (GLSL 430, work
// groups of 16 x 16, texA on unit 0, texB on unit 1, the count in a storage buffer on
// binding 2). Built in, and used with, the current GL context.
class QACompareShader
{
public:
    QACompareShader() = default;
    ~QACompareShader();
    QACompareShader(const QACompareShader&) = delete;
    QACompareShader& operator=(const QACompareShader&) = delete;

    // Compiles and links; false with the compiler's or linker's text in `error`.
    bool Build(std::string& error);
    bool IsBuilt() const { return m_program != 0; }
    unsigned GetProgram() const { return m_program; }

private:
    unsigned m_program = 0;
};

// The fixed source of the comparison program.
const char* QACompareShaderSource();

// An image decoded to 8-bit RGBA, rows from the top.
struct QAImage
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};
// Decodes an image file (PNG as exported); false when it cannot be read or decoded, with the
// decoder's reason in `error`.
bool LoadQAImage(const std::filesystem::path& file, QAImage& image, std::string& error);
// The same over bytes in memory.
bool DecodeQAImage(const uint8_t* data, size_t size, QAImage& image, std::string& error);

enum QATextureOutcome : int
{
    QATexture_Equal = 0,
    QATexture_NotEqual = 1,
    // The GPU gave no answer (upload, dispatch or read-back failed): never counted as equal.
    QATexture_Failed = 2,
};

struct QATextureComparison
{
    QATextureOutcome outcome = QATexture_Failed;
    uint32_t mismatches = 0;  // texels that differ (or lie outside the other image)
    std::string error;        // why it failed
};

// Compares two images on the GPU with a built program. The compared domain is the larger of
// the two sizes: a texel that lies outside either image counts as a mismatch, so images of
// different sizes never compare equal.
QATextureComparison CompareImagesOnGpu(const QACompareShader& shader, const QAImage& testRun, const QAImage& reference);

// The count the program left in a storage buffer of at least 4 bytes; false when the buffer
// cannot be read back (the name is no buffer, mapping fails, GL reports an error).
bool ReadMismatchCount(unsigned storageBuffer, uint32_t& count, std::string& error);

// Folders of one test's texture comparison.
struct QATextureGroups
{
    std::filesystem::path referenceRoot;  // <folder of the .aqa>/<.aqa stem>
    std::filesystem::path outputFolder;   // the replay's "Testrun-..." folder
    int groups = 0;                       // the texture exports the replay triggered
};
// The reference root of a recording: the .aqa file's folder joined with its stem.
std::filesystem::path QAReferenceRoot(const std::filesystem::path& aqaFile);

// The texture comparison of one test: a count step, then per group TEXi of the reference root
// each regular file (in name order) against the file of the same name in the replay's TEXi.
// The shader is built on first need and kept in `shader`; a failed build is tried again by the
// next file.
void CompareTextureGroups(const QATextureGroups& groups, std::shared_ptr<QACompareShader>& shader, const QACompareSink& sink);
// The DMX and performance steps: nothing is compared, a passed step is recorded.
void CompareDmxExports(const QACompareSink& sink);
void ComparePerformanceExports(const QACompareSink& sink);
