// The To equirectangular map and To cube map nodes on real framebuffers: with one colour per
// face the map shows Back at the seam, then Left, Front (centre), Right, Bottom along v = 0 and
// Top along v = 1, and the cross shows Left, Front, Right, Back in its middle row with Bottom
// below Front and Top above; missing faces are opaque black, a Resolution of 0 keeps the old
// output, TopPan and bypass change nothing.
#include "TextureTestKit.h"
#include "core/util/LogCapture.h"
#include "graph/pins/VectorPins.h"
#include "texnodes/CubeMapNodes.h"
#include "render/shaders/DefaultTextures.h"

using namespace texturetest;

namespace
{
class CubeMapNodeTest : public TextureNodeTest
{
protected:
    void SetUp() override
    {
        TextureNodeTest::SetUp();
        CreateBasicTextures();
    }
    void TearDown() override
    {
        ReleaseDefaultTextures();
        TextureNodeTest::TearDown();
    }
    // Face i gets colour kFaceColours[i] (only the faces in mask).
    void ConnectFaces(VCubeFacesNode& node, unsigned mask = 0x3F)
    {
        for (int i = 0; i < 6; ++i)
            if (mask & (1u << i))
                Wire(Source(MakePicture(8, 8, [i](int, int) { return kFaceColours[i]; }))->output, node.facePins[i]);
    }
    static constexpr Rgba kFaceColours[6] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1},
                                             {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}};
};

constexpr Rgba kBlack{0, 0, 0, 1};

// The colour at texture coordinate (u, v) of a picture read top row first.
Rgba AtUv(const Picture& p, float u, float v)
{
    const int x = std::clamp(static_cast<int>(u * p.width), 0, p.width - 1);
    const int row = std::clamp(static_cast<int>(v * p.height), 0, p.height - 1);
    return p.At(x, p.height - 1 - row);
}
}  // namespace

TEST_F(CubeMapNodeTest, TheEquirectangularMapPlacesEachFace)
{
    auto* node = Make<VCubeMapToEquirectMapNode>(kToEquirectangularMapNodeType);
    ASSERT_NE(node, nullptr);
    const char* names[] = {"Resolution", "Front", "Back", "Bottom", "Top", "Left", "Right", "TopPan"};
    ASSERT_EQ(node->inputs.size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(node->inputs[i]->name, names[i]);
    EXPECT_EQ(node->outputs[0]->name, "Equirectangular map");
    EXPECT_EQ(node->nodeFlags, 0x10u);
    EXPECT_EQ(node->resolutionPin->GetValue(), glm::ivec2(4096, 2048));
    node->resolutionPin->value.SetSilently({128, 64});
    ConnectFaces(*node);
    Run(node);
    ASSERT_NE(node->outputPin->texture, nullptr);
    const Picture out = ReadBack(*node->outputPin->texture);
    ASSERT_EQ(out.width, 128);
    struct Row
    {
        float u, v;
        int face;
    };
    const Row rows[] = {{0.01f, 0.5f, 1}, {0.99f, 0.5f, 1}, {0.25f, 0.5f, 4}, {0.5f, 0.5f, 0},
                        {0.75f, 0.5f, 5}, {0.5f, 0.03f, 2}, {0.2f, 0.03f, 2}, {0.5f, 0.97f, 3}};
    for (const Row& r : rows) EXPECT_EQ(AtUv(out, r.u, r.v), kFaceColours[r.face]) << r.u << "," << r.v;

    // TopPan reaches the program but not the picture.
    const int before = node->renderCount;
    dynamic_cast<VVec2Input*>(node->inputs[7])->value.SetSilently({0.3f, 0.7f});
    Run(node);
    EXPECT_EQ(node->renderCount, before + 1);
    EXPECT_EQ(MaxDifference(ReadBack(*node->outputPin->texture), out), 0.0f);
}

TEST_F(CubeMapNodeTest, TheCrossLaysOutTheFacesAndLeavesTheOtherCellsBlack)
{
    auto* node = Make<VToCubeMapNode>(kToCubeMapNodeType);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->outputs[0]->name, "Cube map");
    node->resolutionPin->value.SetSilently({64, 48});
    ConnectFaces(*node);
    Run(node);
    const Picture out = ReadBack(*node->outputPin->texture);
    // Cell centres: column c, row r (row 0 at v = 0).
    auto cell = [&](int c, int r) { return AtUv(out, (c + 0.5f) / 4.0f, (r + 0.5f) / 3.0f); };
    EXPECT_EQ(cell(0, 1), kFaceColours[4]);
    EXPECT_EQ(cell(1, 0), kFaceColours[2]);
    EXPECT_EQ(cell(1, 1), kFaceColours[0]);
    EXPECT_EQ(cell(1, 2), kFaceColours[3]);
    EXPECT_EQ(cell(2, 1), kFaceColours[5]);
    EXPECT_EQ(cell(3, 1), kFaceColours[1]);
    for (auto [c, r] : {std::pair{0, 0}, std::pair{0, 2}, std::pair{2, 0}, std::pair{2, 2}, std::pair{3, 0}, std::pair{3, 2}})
        EXPECT_EQ(cell(c, r), kBlack) << c << "," << r;
}

// Without faces everything is opaque black; only Front lands in its band and its cell.
TEST_F(CubeMapNodeTest, MissingFacesAreBlackAndOnlyFrontFillsItsPlace)
{
    auto* map = Make<VCubeMapToEquirectMapNode>(kToEquirectangularMapNodeType);
    auto* cross = Make<VToCubeMapNode>(kToCubeMapNodeType);
    ASSERT_TRUE(map && cross);
    map->resolutionPin->value.SetSilently({64, 32});
    cross->resolutionPin->value.SetSilently({64, 48});
    Run(map);
    Run(cross);
    for (const Picture& p : {ReadBack(*map->outputPin->texture), ReadBack(*cross->outputPin->texture)})
        for (const Rgba& c : p.pixels) ASSERT_EQ(c, kBlack);

    ConnectFaces(*map, 0x1);
    ConnectFaces(*cross, 0x1);
    Run(map);
    Run(cross);
    const Picture m = ReadBack(*map->outputPin->texture);
    for (int x = 0; x < m.width; ++x)
    {
        const float u = (x + 0.5f) / m.width;
        const bool band = u > 0.375f + 0.01f && u < 0.625f - 0.01f;
        const bool outside = u < 0.375f - 0.01f || u > 0.625f + 0.01f;
        if (band)
        {
            EXPECT_EQ(AtUv(m, u, 0.5f), kFaceColours[0]) << u;
        }
        if (outside)
        {
            EXPECT_EQ(AtUv(m, u, 0.5f), kBlack) << u;
        }
    }
    const Picture c = ReadBack(*cross->outputPin->texture);
    EXPECT_EQ(AtUv(c, 0.375f, 0.5f), kFaceColours[0]);
    EXPECT_EQ(AtUv(c, 0.125f, 0.5f), kBlack);
}

TEST_F(CubeMapNodeTest, AZeroResolutionKeepsTheOutputAndBypassKeepsRendering)
{
    auto* node = Make<VToCubeMapNode>(kToCubeMapNodeType);
    ASSERT_NE(node, nullptr);
    node->resolutionPin->value.SetSilently({32, 24});
    Run(node);
    const NodeTextureRef first = node->outputPin->texture;
    ASSERT_NE(first, nullptr);
    const int count = node->renderCount;
    node->resolutionPin->value.SetSilently({0, 24});
    Run(node);
    EXPECT_EQ(node->outputPin->texture, first);
    EXPECT_EQ(node->renderCount, count);
    node->resolutionPin->value.SetSilently({32, 24});
    node->Passthrough.SetSilently(true);
    Run(node);
    Run(node);
    EXPECT_EQ(node->renderCount, count + 2);
    // A frame without a run lets go of the framebuffer; the size stays for the next one.
    node->ranThisFrame = false;
    node->OnFrameEnd();
    EXPECT_EQ(node->renderTarget, nullptr);
    EXPECT_EQ(node->outputPin->texture, nullptr);
    EXPECT_EQ(node->storedSize, glm::ivec2(32, 24));
}

TEST_F(CubeMapNodeTest, TheMakersMakeBothNodesWithTheirDescriptions)
{
    struct Row
    {
        int type;
        const char* description;
    };
    for (const Row& r : {Row{kToEquirectangularMapNodeType, "Generates equirectangular projection texture"},
                         Row{kToCubeMapNodeType, "Generates cube map projection texture"}})
    {
        ASSERT_NE(FindNodeCatalogueEntry(r.type), nullptr);
        EXPECT_EQ(FindNodeCatalogueEntry(r.type)->Description, r.description);
        VLayerNode* node = Make<VLayerNode>(r.type);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->TypeId(), r.type);
    }
}

// A Resolution the GPU refuses is refused once: the node keeps the framebuffer it was left with
// and its picture, instead of letting it go, asking again and logging the refusal every frame.
TEST_F(CubeMapNodeTest, AResolutionTheGpuRefusesIsAskedForOnceUntilItChanges)
{
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    ASSERT_GT(most, 0);
    auto* node = Make<VCubeMapToEquirectMapNode>(kToEquirectangularMapNodeType);
    ASSERT_NE(node, nullptr);
    node->resolutionPin->value.SetSilently({32, 24});
    Run(node);
    vxtest::LogCapture log;
    node->resolutionPin->value.SetSilently({most + 1, 8});
    Run(node);
    const GlFboRef kept = node->renderTarget;
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(node->outputPin->texture, nullptr);
    for (int i = 0; i < 3; ++i) Run(node);
    EXPECT_EQ(node->renderTarget, kept) << "the framebuffer is not made again every frame";
    const std::string text = log.Text();
    size_t refusals = 0;
    for (size_t at = text.find("refused"); at != std::string::npos; at = text.find("refused", at + 1)) ++refusals;
    EXPECT_EQ(refusals, 1u) << text;
    EXPECT_GT(node->renderCount, 0);
    node->resolutionPin->value.SetSilently({40, 20});
    Run(node);
    ASSERT_NE(node->renderTarget, nullptr);
    EXPECT_EQ(node->renderTarget->GetWidth(), 40);
    EXPECT_EQ(node->renderTarget->GetHeight(), 20);
}
