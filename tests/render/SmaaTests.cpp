// The SMAA pass in a real headless GL context: flat pictures come through untouched, hard edges
// gain intermediate values only along them and come closer to the ideal coverage of the line
// they stand for, the framebuffers follow the source size, and the generated tables hold the
// patterns the passes read.
#include "core/util/Logger.h"
#include "render/RenderTestKit.h"
#include "render/shaders/Smaa.h"
#include "render/shaders/SmaaTables.h"
#include "support/TestFolders.h"

#include <cmath>
#include <functional>
#include <optional>
#include <string>

using vxtest::MakeTarget;
using vxtest::Pixels8;
using vxtest::ReadFbo8;

namespace
{
class Smaa : public vxtest::GlTest
{
};

// A source framebuffer filled from a function of the pixel (GL rows: y = 0 at the bottom).
GlFboRef Source(int w, int h, const std::function<std::array<std::uint8_t, 4>(int, int)>& colour)
{
    std::vector<std::uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const std::array<std::uint8_t, 4> c = colour(x, y);
            for (int k = 0; k < 4; ++k) pixels[(static_cast<size_t>(y) * w + x) * 4 + k] = c[k];
        }
    GlFboRef fbo = MakeTarget(w, h);
    glBindTexture(GL_TEXTURE_2D, fbo->GetColourTexture());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return fbo;
}

// Whether every pixel of the 3 x 3 block around (x, y) has the same colour in the picture.
bool Uniform3x3(const Pixels8& p, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const int qx = std::clamp(x + dx, 0, p.width - 1), qy = std::clamp(y + dy, 0, p.height - 1);
            if (p.At(qx, qy) != p.At(x, y)) return false;
        }
    return true;
}

// Share of pixel (x, y) under the line y = slope * x + offset (in pixel units), by sampling.
double Coverage(int x, int y, double slope, double offset)
{
    constexpr int n = 16;
    int inside = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            const double px = x + (i + 0.5) / n, py = y + (j + 0.5) / n;
            if (py < slope * px + offset) ++inside;
        }
    return static_cast<double>(inside) / (n * n);
}

// A hard-edged picture of the line y = slope * x + offset (white below it), run through the pass.
struct LineRun
{
    Pixels8 in, out;
    double errorBefore = 0.0, errorAfter = 0.0;  // summed distance to the line's coverage
};

LineRun RunLine(SMAA& smaa, double slope, double offset, int w = 64, int h = 64)
{
    GlFboRef source = Source(w, h, [&](int x, int y) {
        const bool below = y + 0.5 < slope * (x + 0.5) + offset;
        const std::uint8_t v = below ? 255 : 0;
        return std::array<std::uint8_t, 4>{v, v, v, 255};
    });
    GlFboRef target = MakeTarget(w, h);
    smaa.Apply(*target, *source);
    LineRun run{ReadFbo8(*source), ReadFbo8(*target)};
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x)
        {
            // The border columns and rows have no neighbour to blend with.
            if (Uniform3x3(run.in, x, y)) continue;
            const double ideal = Coverage(x, y, slope, offset);
            run.errorBefore += std::fabs(run.in.At(x, y)[0] / 255.0 - ideal);
            run.errorAfter += std::fabs(run.out.At(x, y)[0] / 255.0 - ideal);
        }
    return run;
}
}  // namespace

TEST_F(Smaa, SetupBuildsTheProgramsAndTablesAndSaysReady)
{
    vxtest::ScopedAppFolders folders;
    Logger logger;
    SetLogger(&logger);
    SMAA smaa;
    SetLogger(nullptr);
    for (int id : {Shader_SmaaEdges, Shader_SmaaWeights, Shader_SmaaNeighbourhoodBlend})
        EXPECT_NE(BuiltinShaderPrograms()[id], nullptr) << id;
    ASSERT_TRUE(smaa.AreaTexture() && smaa.SearchTexture());
    EXPECT_EQ(smaa.AreaTexture()->GetWidth(), 160);
    EXPECT_EQ(smaa.AreaTexture()->GetHeight(), 560);
    EXPECT_EQ(smaa.SearchTexture()->GetWidth(), 64);
    EXPECT_EQ(smaa.SearchTexture()->GetHeight(), 16);
    EXPECT_EQ(smaa.EdgeFramebuffer(), nullptr);
    EXPECT_NE(logger.WindowText().find("[SMAA] Ready!"), std::string::npos) << logger.WindowText();
}

// Cells of the area table: first end's crossing selects the column cell, second end's the row
// cell (0 none, 1 own side, 3 other side, 4 both), distances are squared texel indices.
TEST_F(Smaa, AreaTableHoldsTheRevectorisedCoverage)
{
    auto at = [](int firstCell, int secondCell, int i, int j) {
        const size_t texel = static_cast<size_t>(secondCell * 16 + j) * kSmaaAreaWidth + firstCell * 16 + i;
        return std::array<int, 2>{kSmaaAreaTable[texel * 2], kSmaaAreaTable[texel * 2 + 1]};
    };
    struct Row
    {
        int first, second, i, j;
        std::array<int, 2> want;  // (own, other) x 255
        const char* what;
    };
    const Row rows[] = {
        {0, 0, 3, 2, {0, 0}, "no crossing: nothing to smooth"},
        {1, 3, 0, 0, {32, 32}, "one-pixel Z step: an eighth each way"},
        {3, 1, 0, 0, {32, 32}, "the mirrored Z step"},
        {1, 0, 0, 3, {115, 0}, "L from the own side, first pixel of ten: mean depth (0.5 + 0.4) / 2"},
        {1, 0, 3, 0, {0, 0}, "L from the own side, last pixel of ten: past the middle"},
        {4, 4, 2, 2, {0, 0}, "crossings on both sides at both ends: left sharp"},
    };
    for (const Row& r : rows)
    {
        const std::array<int, 2> got = at(r.first, r.second, r.i, r.j);
        EXPECT_NEAR(got[0], r.want[0], 1) << r.what;
        EXPECT_NEAR(got[1], r.want[1], 1) << r.what;
    }
    // The blocks for other subsample offsets (80 rows each) have their orthogonal half filled
    // (here block 1's one-pixel Z step) and their diagonal half empty.
    auto red = [](int row, int column) {
        return kSmaaAreaTable[(static_cast<size_t>(row) * kSmaaAreaWidth + column) * 2];
    };
    EXPECT_GT(red(80 + 1 * 16, 3 * 16), 0);
    EXPECT_EQ(red(80 + 10, 100), 0);
}

// Diagonal cells (right half of block 0): how the staircase goes on past the chain's first end
// selects the column cell, past its second end the row cell (0 stops, 1 flatter, 2 steeper),
// and the texel is the corner's distance to either end. Red: the corner's share across the
// line; green: the share of the pixel above it.
std::array<int, 2> DiagonalTexel(int first, int second, int toFirst, int toSecond)
{
    const size_t texel = static_cast<size_t>(second * 20 + toSecond) * kSmaaAreaWidth + 80 + first * 20 + toFirst;
    return {kSmaaAreaTable[texel * 2], kSmaaAreaTable[texel * 2 + 1]};
}

TEST_F(Smaa, AreaTableHoldsTheDiagonalLines)
{
    struct Row
    {
        int first, second, toFirst, toSecond;
        std::array<int, 2> want;  // x 255
        const char* what;
    };
    const Row rows[] = {
        {0, 0, 3, 2, {32, 32}, "a chain that just stops: the 45-degree line through the step middles"},
        {1, 2, 0, 5, {32, 32}, "flatter at one end, steeper at the other: 45 degrees"},
        {1, 1, 0, 0, {64, 0}, "one corner between steps of two: slope 1/2, as the orthogonal Z has it"},
        {1, 1, 0, 1, {21, 21}, "first of two corners between steps of two: slope 2/3, a twelfth each way"},
        {1, 1, 1, 0, {85, 0}, "second of the two: a third of the corner, nothing above"},
        {2, 2, 0, 1, {85, 21}, "first of two corners between vertical steps of two: slope 3/2"},
        {2, 2, 1, 0, {21, 85}, "second of them"},
        {1, 1, 8, 8, {34, 27}, "middle of a chain of 17: slope 17/18 crossing the step middle"},
    };
    for (const Row& r : rows)
    {
        const std::array<int, 2> got = DiagonalTexel(r.first, r.second, r.toFirst, r.toSecond);
        EXPECT_NEAR(got[0], r.want[0], 1) << r.what;
        EXPECT_NEAR(got[1], r.want[1], 1) << r.what;
    }
    // The pixel above one corner is the pixel beside the next one, which the pass reads from the
    // cell of the chain mirrored across its middle (ends swapped, flatter for steeper): both
    // readings must give it the same share, and the corner itself must lose the same either way.
    const int mirrored[4] = {0, 2, 1, 3};
    for (int first = 0; first < 4; ++first)
        for (int second = 0; second < 4; ++second)
            for (int a = 0; a < 20; ++a)
                for (int b = 0; a + b < 19 && b < 20; ++b)
                {
                    const int mf = mirrored[second], ms = mirrored[first];
                    ASSERT_NEAR(DiagonalTexel(first, second, a, b)[0], DiagonalTexel(mf, ms, b, a)[0], 1)
                        << first << second << " " << a << "," << b;
                    if (b == 0) continue;
                    ASSERT_NEAR(DiagonalTexel(first, second, a, b)[1], DiagonalTexel(mf, ms, b - 1, a + 1)[1], 1)
                        << first << second << " " << a << "," << b;
                }
}

TEST_F(Smaa, SearchTableTellsWhereALineEnds)
{
    auto at = [](int crossing, int edge) { return kSmaaSearchTable[edge * kSmaaSearchWidth + crossing]; };
    EXPECT_EQ(at(0, 4), 254);  // both pixels on the line, no crossing: go on
    EXPECT_EQ(at(0, 3), 127);  // only the nearer pixel: it is the last one
    EXPECT_EQ(at(0, 1), 0);    // the nearer pixel is off the line
    EXPECT_EQ(at(3, 4), 0);    // a crossing before the nearer pixel
    EXPECT_EQ(at(1, 4), 127);  // a crossing between the two pixels
    EXPECT_EQ(at(8, 4), 0);
}

// Flat pictures, opaque and half transparent, and a picture whose only change is below the
// threshold, come out exactly as they went in; the edge pass marks nothing.
TEST_F(Smaa, PicturesWithoutEdgesComeOutUnchanged)
{
    const std::array<std::uint8_t, 4> colours[] = {{0, 0, 0, 255}, {200, 40, 90, 255}, {255, 255, 255, 128}};
    SMAA smaa;
    for (const auto& c : colours)
    {
        GlFboRef source = Source(37, 23, [&](int, int) { return c; });
        GlFboRef target = MakeTarget(37, 23);
        smaa.Apply(*target, *source);
        const Pixels8 out = ReadFbo8(*target);
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                ASSERT_EQ(out.At(x, y), (std::array<int, 4>{c[0], c[1], c[2], c[3]})) << x << "," << y;
        const Pixels8 edges = vxtest::ReadTexture8(smaa.EdgeFramebuffer()->GetColourTexture(), 37, 23);
        for (size_t i = 0; i < edges.data.size(); i += 4) ASSERT_EQ(edges.data[i] + edges.data[i + 1], 0);
    }
    // A step of 8 / 255 in luma stays below the 0.05 threshold.
    GlFboRef faint = Source(16, 16, [](int x, int) {
        const std::uint8_t v = x < 8 ? 100 : 108;
        return std::array<std::uint8_t, 4>{v, v, v, 255};
    });
    GlFboRef target = MakeTarget(16, 16);
    smaa.Apply(*target, *faint);
    EXPECT_EQ(ReadFbo8(*target).data, ReadFbo8(*faint).data);
}

// Hard edges along lines of several slopes: pixels away from the edge keep their value exactly,
// pixels along it gain intermediate values, and the picture comes closer to the exact coverage
// of the line than the hard edge was.
TEST_F(Smaa, HardEdgesGainIntermediateValuesOnlyAlongThemAndApproachTheLine)
{
    struct Case
    {
        double slope, offset;
        double errorLeft;  // at most this share of the hard edge's error remains
        const char* what;
    };
    // Steps of one pixel are read as one-pixel Z patterns, which put the line through the middles
    // of the steps: a 45-degree staircase comes out as the straight line it stands for. The same
    // staircase is the picture of every line y = x + k with 0 < k < 1, so against a line off the
    // step middles (k = 0.3) no pass can do better than about 0.69 of the hard edge's error.
    // The longer steps are where the line reconstruction pays off most. Staircases of single
    // steps broken by steps of two are followed along the diagonal (see the test below); at
    // k = 0.5 the line of slope 2/3 runs through the middles of the single vertical steps, which
    // the orthogonal patterns favour, so there both reconstructions stand even.
    const Case cases[] = {
        {1.0, 0.5, 0.2, "diagonal through the step middles"},
        {-1.0, 60.5, 0.2, "falling diagonal through the step middles"},
        {1.0, 0.3, 0.8, "diagonal off the step middles"},
        {0.5, 10.5, 0.05, "steps of two through their middles"},
        {2.0 / 3.0, 10.5, 0.6, "steps of one and two"},
        {0.75, 5.3, 0.25, "two single steps, then one of two"},
        {1.5, -19.5, 0.05, "steep, steps of one and two"},
        {0.25, 20.2, 0.5, "shallow (steps of four)"},
        {-0.2, 50.1, 0.5, "falling shallow"},
        {3.0, -60.4, 0.5, "steep"},
        {-4.0, 200.3, 0.5, "falling steep"},
    };
    SMAA smaa;
    for (const Case& c : cases)
    {
        const LineRun run = RunLine(smaa, c.slope, c.offset);
        int intermediate = 0;
        for (int y = 0; y < run.out.height; ++y)
            for (int x = 0; x < run.out.width; ++x)
            {
                if (Uniform3x3(run.in, x, y))
                {
                    ASSERT_EQ(run.out.At(x, y), run.in.At(x, y))
                        << c.what << " away from the edge at " << x << "," << y;
                    continue;
                }
                const int v = run.out.At(x, y)[0];
                if (v > 0 && v < 255) ++intermediate;
                EXPECT_EQ(run.out.At(x, y)[3], 255);
            }
        EXPECT_GT(intermediate, 20) << c.what;
        EXPECT_LT(run.errorAfter, c.errorLeft * run.errorBefore)
            << c.what << ": " << run.errorBefore << " -> " << run.errorAfter;
    }
}

// Lines a little off 45 degrees make staircases of single steps broken by steps of two; the
// diagonal search follows them and puts the line through the long steps, where the orthogonal
// patterns alone bend it at every step. The same pass with its diagonal search switched off
// (the program built with no diagonal steps) is the yardstick. Each slope is drawn at several
// offsets, since one offset can favour either reconstruction by chance.
TEST_F(Smaa, DiagonalSearchBringsNearDiagonalLinesCloser)
{
    const std::optional<std::string> weights = FindShaderSource("SmaaWeights.frag");
    ASSERT_TRUE(weights);
    const std::string steps = "kMaxDiagonalSteps = 16;";
    const size_t at = weights->find(steps);
    ASSERT_NE(at, std::string::npos);
    std::string withoutDiagonals = *weights;
    withoutDiagonals.replace(at, steps.size(), "kMaxDiagonalSteps = 0;");
    SetShaderSourceProvider([&](const std::string& name) -> std::optional<std::string> {
        if (name == "SmaaWeights.frag") return withoutDiagonals;
        return std::nullopt;
    });
    SMAA orthogonalOnly;
    ReleaseBuiltinShaders();
    SetShaderSourceProvider(nullptr);
    SMAA smaa;
    ASSERT_NE(BuiltinShaderPrograms()[Shader_SmaaWeights], nullptr);

    struct Case
    {
        double slope, offset;
        double ratio;  // the diagonal search leaves at most this share of the orthogonal error
        const char* what;
    };
    const Case cases[] = {
        {1.0, 0.0, 1.0, "45 degrees: already right, left alone"},
        {-1.0, 63.0, 1.0, "falling 45 degrees"},
        {0.5, 10.0, 1.0, "steps of two: the same line either way"},
        {2.0 / 3.0, 10.0, 0.9, "steps of one and two"},
        {-2.0 / 3.0, 50.0, 0.9, "falling, steps of one and two"},
        {1.5, -20.0, 0.85, "steep, steps of one and two"},
        {3.0 / 4.0, 5.0, 0.6, "two single steps, then one of two"},
        {-4.0 / 3.0, 80.0, 0.65, "falling steep, two single steps, then one of two"},
        {0.8, 8.0, 0.7, "three single steps, then one of two"},
        {0.9, 3.0, 0.3, "long chains of single steps"},
        {-0.9, 60.0, 0.3, "falling, long chains of single steps"},
        {1.1, -3.0, 0.3, "steep, long chains of single steps"},
        {0.6, 12.0, 0.65, "one single step, then two of two"},
        {0.95, 1.0, 0.4, "chains of about twenty corners, past the search from their middles"},
        {-1.05, 64.0, 0.4, "falling steep chains of about twenty corners"},
        {0.3, 20.0, 1.0, "steps of three and four: left to the orthogonal patterns"},
        {2.5, -40.0, 1.0, "steep, steps of two and three: left to the orthogonal patterns"},
    };
    for (const Case& c : cases)
    {
        double off = 0.0, on = 0.0, hard = 0.0;
        for (double k : {0.1, 0.3, 0.5, 0.7, 0.9})
        {
            const LineRun a = RunLine(orthogonalOnly, c.slope, c.offset + k), b = RunLine(smaa, c.slope, c.offset + k);
            EXPECT_EQ(a.in.data, b.in.data);
            off += a.errorAfter;
            on += b.errorAfter;
            hard += a.errorBefore;
        }
        EXPECT_LE(on, c.ratio * off) << c.what << ": hard edge " << hard << ", orthogonal only " << off
                                     << ", with diagonals " << on;
    }
}

TEST_F(Smaa, FramebuffersFollowTheSourceSizeAndASmallerTargetGetsTheSourceScaled)
{
    SMAA smaa;
    auto quadrants = [](int w, int h) {
        return Source(w, h, [w, h](int x, int y) {
            const bool right = x >= w / 2, top = y >= h / 2;
            return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(right ? 255 : 0),
                                               static_cast<std::uint8_t>(top ? 255 : 0), 60, 255};
        });
    };
    GlFboRef small = quadrants(48, 32);
    GlFboRef target = MakeTarget(48, 32);
    smaa.Apply(*target, *small);
    ASSERT_TRUE(smaa.EdgeFramebuffer() && smaa.BlendWeightFramebuffer());
    EXPECT_EQ(smaa.EdgeFramebuffer()->GetWidth(), 48);
    EXPECT_TRUE(smaa.EdgeFramebuffer()->HasStencilRenderbuffer());
    EXPECT_FALSE(smaa.BlendWeightFramebuffer()->HasStencilRenderbuffer());
    const GlFbo* firstEdges = smaa.EdgeFramebuffer().get();
    smaa.Apply(*target, *small);
    EXPECT_EQ(smaa.EdgeFramebuffer().get(), firstEdges);  // same size: kept

    GlFboRef large = quadrants(128, 96);
    GlFboRef half = MakeTarget(64, 48);
    smaa.Apply(*half, *large);
    EXPECT_EQ(smaa.EdgeFramebuffer()->GetWidth(), 128);
    EXPECT_EQ(smaa.EdgeFramebuffer()->GetHeight(), 96);
    EXPECT_EQ(smaa.BlendWeightFramebuffer()->GetWidth(), 128);
    EXPECT_EQ(smaa.BlendWeightFramebuffer()->GetHeight(), 96);
    const Pixels8 out = ReadFbo8(*half);
    EXPECT_EQ(out.At(10, 10), (std::array<int, 4>{0, 0, 60, 255}));
    EXPECT_EQ(out.At(54, 10), (std::array<int, 4>{255, 0, 60, 255}));
    EXPECT_EQ(out.At(10, 40), (std::array<int, 4>{0, 255, 60, 255}));
    EXPECT_EQ(out.At(54, 40), (std::array<int, 4>{255, 255, 60, 255}));
}

// The weights pass searches along edge lines for each pixel it runs on; it runs on the edge
// pixels the first pass marked, not on the whole picture: its framebuffer tests against a
// stencil that holds 1 on exactly the pixels with an edge mark, and the weights it leaves are
// those the pass gives on every pixel (none where no edge is, some along the outline).
TEST_F(Smaa, TheWeightsPassRunsOnTheEdgePixelsAlone)
{
    constexpr int kW = 96, kH = 64;
    GlFboRef source = Source(kW, kH, [](int x, int y) {
        const std::uint8_t v = x >= 40 && x < 70 && y >= 20 && y < 37 ? 255 : 0;
        return std::array<std::uint8_t, 4>{v, v, v, 255};
    });
    GlFboRef target = MakeTarget(kW, kH);
    SMAA smaa;
    smaa.Apply(*target, *source);
    EXPECT_TRUE(smaa.WeighsEdgePixelsOnly());

    // The stencil the weights pass is tested against, read through its own framebuffer.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    std::vector<std::uint8_t> stencil(static_cast<size_t>(kW) * kH, 7);
    glBindFramebuffer(GL_FRAMEBUFFER, smaa.BlendWeightFramebuffer()->GetId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the weights framebuffer has no stencil";

    const Pixels8 edges = vxtest::ReadTexture8(smaa.EdgeFramebuffer()->GetColourTexture(), kW, kH);
    const Pixels8 weights = ReadFbo8(*smaa.BlendWeightFramebuffer());
    int edgePixels = 0, weighed = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            const bool edge = edges.At(x, y)[0] + edges.At(x, y)[1] > 0;
            edgePixels += edge ? 1 : 0;
            ASSERT_EQ(stencil[static_cast<size_t>(y) * kW + x], edge ? 1 : 0) << x << "," << y;
            if (!edge)
            {
                ASSERT_EQ(weights.At(x, y), (std::array<int, 4>{0, 0, 0, 0})) << x << "," << y;
            }
            weighed += weights.At(x, y) != std::array<int, 4>{0, 0, 0, 0} ? 1 : 0;
        }
    EXPECT_GT(edgePixels, 0);
    EXPECT_LT(edgePixels, kW * kH / 10);
    EXPECT_GT(weighed, 0);
}

// A pass whose program does not build cannot run: the picture still reaches the target,
// unfiltered, and the log says so once.
TEST_F(Smaa, WithoutItsProgramsThePictureIsPassedOnUnfiltered)
{
    vxtest::ScopedAppFolders folders;
    Logger logger;
    SetLogger(&logger);
    SetShaderSourceProvider([](const std::string& name) -> std::optional<std::string> {
        if (name == "SmaaWeights.frag") return std::string("void main( {");
        return std::nullopt;
    });
    SMAA smaa;
    EXPECT_EQ(BuiltinShaderPrograms()[Shader_SmaaWeights], nullptr);
    GlFboRef source = Source(32, 16, [](int x, int y) {
        const std::uint8_t v = y < x / 2 ? 255 : 0;
        return std::array<std::uint8_t, 4>{v, 40, v, 255};
    });
    GlFboRef target = MakeTarget(32, 16);
    smaa.Apply(*target, *source);
    smaa.Apply(*target, *source);
    SetLogger(nullptr);
    EXPECT_EQ(ReadFbo8(*target).data, ReadFbo8(*source).data);
    const std::string text = logger.WindowText();
    const std::string line = "Anti-aliasing is not available";
    ASSERT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos) << "logged twice";
}

// The pass at the ULTRA figures of the published method: luma edges from a difference of 0.05,
// and the diagonal search of 16 steps each way. Along a staircase of single steps
// between steps of two, each corner is weighed by the diagonal area of its chain, read at its
// distances to the chain's two ends, counted up to 16 corners each way; a chain that runs past
// the search on one side is taken to turn there as it does at the near end. The same corners
// weighed by the orthogonal patterns alone (no diagonal steps) come out otherwise.
TEST_F(Smaa, TheDiagonalSearchWeighsEachCornerByItsDistancesToTheChainsEnds)
{
    const std::optional<std::string> weights = FindShaderSource("SmaaWeights.frag");
    ASSERT_TRUE(weights);

    std::string withoutDiagonals = *weights;
    withoutDiagonals.replace(withoutDiagonals.find("kMaxDiagonalSteps = 16;"), 23, "kMaxDiagonalSteps = 0;");
    SetShaderSourceProvider([&](const std::string& name) -> std::optional<std::string> {
        if (name == "SmaaWeights.frag") return withoutDiagonals;
        return std::nullopt;
    });
    SMAA orthogonalOnly;
    ReleaseBuiltinShaders();
    SetShaderSourceProvider(nullptr);
    SMAA smaa;

    // The edge threshold: a step of 12 levels (luma 0.047) is no edge, one of 13 (0.051) is.
    for (const int step : {12, 13})
    {
        GlFboRef flat = Source(16, 8, [&](int x, int) {
            const std::uint8_t v = static_cast<std::uint8_t>(x < 8 ? 100 : 100 + step);
            return std::array<std::uint8_t, 4>{v, v, v, 255};
        });
        GlFboRef out = MakeTarget(16, 8);
        smaa.Apply(*out, *flat);
        EXPECT_EQ(ReadFbo8(*smaa.EdgeFramebuffer()).At(8, 4)[0], step == 13 ? 255 : 0) << "a step of " << step;
    }

    constexpr int kSize = 72;
    for (const int n : {3, 6, 24})
    {
        SCOPED_TRACE(testing::Message() << "chains of " << n << " corners");
        // Column heights rising by one a column, with one flat column after every n rising ones:
        // white below the height. Each rising column's top pixel is a corner of a chain that has
        // a horizontal step of two at both ends.
        std::vector<int> height(kSize);
        std::vector<int> indexInChain(kSize, -1);
        int h = 4, run = 0;
        for (int x = 0; x < kSize; ++x)
        {
            if (x > 0 && run < n)
            {
                ++h;
                indexInChain[x] = run++;
            }
            else
                run = 0;
            height[x] = h;
        }
        GlFboRef source = Source(kSize, kSize, [&](int x, int y) {
            const std::uint8_t v = y < height[x] ? 255 : 0;
            return std::array<std::uint8_t, 4>{v, v, v, 255};
        });
        GlFboRef target = MakeTarget(kSize, kSize);
        auto weighed = [&](SMAA& pass) {
            pass.Apply(*target, *source);
            return ReadFbo8(*pass.BlendWeightFramebuffer());
        };
        const Pixels8 got = weighed(smaa);
        const Pixels8 orthogonal = weighed(orthogonalOnly);
        int checked = 0, changed = 0;
        for (int x = 1; x < kSize - 1; ++x)
        {
            const int i = indexInChain[x];
            // A chain cut by the picture's border or not closed before it tells nothing.
            if (i < 0 || x - i < 3 || x + (n - i) + 2 >= kSize || height[x] + (n - 1 - i) + 4 >= kSize) continue;
            int toFirst = std::min(i, 16), toSecond = std::min(n - 1 - i, 16);
            if (toFirst == 16 && toSecond == 16) continue;  // both ends past the search: no diagonal
            const std::array<int, 2> want = DiagonalTexel(1, 1, toFirst, toSecond);
            const std::array<int, 4> at = got.At(x, height[x] - 1);
            EXPECT_NEAR(at[0], want[0], 2) << "corner " << i << " at column " << x;
            EXPECT_NEAR(at[1], want[1], 2) << "corner " << i << " at column " << x;
            ++checked;
            if (orthogonal.At(x, height[x] - 1) != at) ++changed;
        }
        EXPECT_GE(checked, 2);
        EXPECT_GT(changed, 0) << "the diagonal search leaves every weight as the orthogonal patterns give it";
    }
}

// A line ending in a real corner (its crossing edge goes on past the step) keeps most of its
// sharpness, but only on the side of the line where the crossing edge goes on, and only from
// the end nearer the pixel; a pixel as far from both ends gets half the rounding from each.
// The pictures are white below column heights: a line of `length` pixels along the top of
// row y0 between columns whose heights make the crossing edges at its ends.
TEST_F(Smaa, CornersRoundTheSideOfTheLineTheyLieOnFromTheNearerEnd)
{
    constexpr int kSize = 32, kX = 12, kY0 = 14;
    struct Case
    {
        int leftHeight, length, rightHeight;
        int pixel;                    // along the line from its first end
        int firstCell, secondCell;    // the area table's crossing cells at the two ends
        int toFirst, toSecond;        // the table's distance indices (square roots)
        std::array<double, 2> factor;  // of (own share, other share)
        const char* what;
    };
    const Case cases[] = {
        {kY0 - 3, 1, kY0 + 2, 0, 1, 3, 0, 0, {0.625, 1.0},
         "one-pixel step, a corner below the first end only: half the rounding, own side only"},
        {kY0, 1, kY0 + 5, 0, 1, 3, 0, 0, {1.0, 0.625},
         "one-pixel step, a corner above the second end only: half the rounding, other side only"},
        {kY0 - 3, 3, kY0 + 2, 1, 1, 3, 1, 1, {0.625, 1.0}, "the middle of a three-pixel step"},
        {kY0 - 3, 5, kY0 + 2, 0, 1, 3, 0, 2, {0.25, 1.0}, "next to the corner: the full rounding"},
        {kY0 - 3, 5, kY0 + 2, 4, 1, 3, 2, 0, {1.0, 1.0}, "nearer the end without a corner: none"},
    };
    SMAA smaa;
    for (const Case& c : cases)
    {
        GlFboRef source = Source(kSize, kSize, [&](int x, int y) {
            const int height = x < kX ? c.leftHeight : x < kX + c.length ? kY0 + 1 : c.rightHeight;
            const std::uint8_t v = y < height ? 255 : 0;
            return std::array<std::uint8_t, 4>{v, v, v, 255};
        });
        GlFboRef target = MakeTarget(kSize, kSize);
        smaa.Apply(*target, *source);
        const std::array<int, 4> got = ReadFbo8(*smaa.BlendWeightFramebuffer()).At(kX + c.pixel, kY0);
        const size_t texel = static_cast<size_t>(c.secondCell * 16 + c.toSecond) * kSmaaAreaWidth +
                             c.firstCell * 16 + c.toFirst;
        const int own = kSmaaAreaTable[texel * 2], other = kSmaaAreaTable[texel * 2 + 1];
        EXPECT_TRUE(own > 0 || other > 0) << c.what << ": no area to round";
        EXPECT_NEAR(got[0], own * c.factor[0], 1.5) << c.what;
        EXPECT_NEAR(got[1], other * c.factor[1], 1.5) << c.what;
    }
}

// The pass draws into framebuffers of its own; the caller's read and draw bindings come back
// each as it was, also when the two differ (a blit set up around the pass), and the viewport.
TEST_F(Smaa, TheCallersReadAndDrawFramebuffersComeBackApart)
{
    SMAA smaa;
    GlFboRef source = Source(16, 16, [](int x, int) {
        const std::uint8_t v = x < 8 ? 0 : 255;
        return std::array<std::uint8_t, 4>{v, v, v, 255};
    });
    GlFboRef target = MakeTarget(16, 16);
    GlFboRef readSide = MakeTarget(8, 8);
    GlFboRef drawSide = MakeTarget(8, 8);
    ASSERT_TRUE(source && target && readSide && drawSide);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readSide->GetId());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawSide->GetId());
    glViewport(1, 2, 5, 6);
    smaa.Apply(*target, *source);
    GLint read = 0, draw = 0, viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(static_cast<GLuint>(read), readSide->GetId());
    EXPECT_EQ(static_cast<GLuint>(draw), drawSide->GetId());
    EXPECT_EQ((std::array<GLint, 4>{viewport[0], viewport[1], viewport[2], viewport[3]}), (std::array<GLint, 4>{1, 2, 5, 6}));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
