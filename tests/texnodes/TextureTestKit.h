// What the texture node tests share: the headless GL context, the catalogue and the texture
// nodes' makers, a source node offering a picture of the test's own, pixel read-back from any
// texture (top row first) and the CPU reference pictures the GPU results are compared with.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/ColourDepth.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/NodeTexture.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VSimpleShaderNodeBase.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/TexturePins.h"
#include "texnodes/TextureNodesRegistration.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "support/ObjectWorldKit.h"
#include "ui/UiStyle.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace texturetest
{
using Rgba = std::array<float, 4>;  // 0..1, straight from the framebuffer

// A picture of w x h pixels given by a function of (x, y), y from the top.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;  // top row first
    Rgba At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// The first button of the node's body pressed in real ImGui frames of a context of its own: the
// body laid out, then pressed and released over the button's left end.
inline void PressFirstBodyButton(VLayerNode& node)
{
    ImGuiContext* imgui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 600);
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImVec2 start;
    for (bool held : {false, false, true, false})
    {
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = ImVec2(start.x + 20.0f, start.y + 5.0f);
        io.MouseDown[0] = held;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("Node body", nullptr, ImGuiWindowFlags_NoDecoration);
        start = ImGui::GetCursorScreenPos();
        node.contentWidth = 200.0f;
        node.DrawNodeUi();
        ImGui::End();
        ImGui::Render();
    }
    ImGui::DestroyContext(imgui);
}

inline Picture MakePicture(int w, int h, const std::function<Rgba(int, int)>& f)
{
    Picture p{w, h, {}};
    p.pixels.reserve(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.pixels.push_back(f(x, y));
    return p;
}

// An RGBA8 texture holding the picture (its top row at the top, as a rendered one has it).
inline NodeTextureRef Upload(const Picture& p)
{
    NodeTextureRef t = NodeTexture::Create(p.width, p.height, GL_RGBA8);
    std::vector<uint8_t> bytes(static_cast<size_t>(p.width * p.height * 4));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < 4; ++c)
                bytes[static_cast<size_t>(((p.height - 1 - y) * p.width + x) * 4 + c)] =
                    static_cast<uint8_t>(std::lround(std::clamp(p.At(x, y)[c], 0.0f, 1.0f) * 255.0f));
    glBindTexture(GL_TEXTURE_2D, t->GetId());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, p.width, p.height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

// The picture as another node would hand it on: drawn into a framebuffer of its size, whose
// colour texture keeps the framebuffer's own filter and wrap. Null when GL refuses it.
inline NodeTextureRef DrawnByANode(const Picture& p)
{
    GlFboRef target;
    if (!EnsureFbo(p.width, p.height, target, 0) || !DrawTextureIntoTarget(*target, Upload(p)->GetId())) return nullptr;
    return NodeTexture::OfFramebuffer(target);
}

// Reads the whole texture back through a framebuffer with glReadPixels, top row first.
inline Picture ReadBack(const NodeTexture& t)
{
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.GetId(), 0);
    std::vector<float> data(static_cast<size_t>(t.GetWidth() * t.GetHeight() * 4));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, t.GetWidth(), t.GetHeight(), GL_RGBA, GL_FLOAT, data.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    Picture p{t.GetWidth(), t.GetHeight(), {}};
    p.pixels.resize(static_cast<size_t>(p.width * p.height));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
        {
            const float* s = &data[static_cast<size_t>(((p.height - 1 - y) * p.width + x) * 4)];
            p.pixels[static_cast<size_t>(y * p.width + x)] = {s[0], s[1], s[2], s[3]};
        }
    return p;
}

// The largest difference of any channel of any pixel; infinite for pictures of other sizes.
inline float MaxDifference(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height) return INFINITY;
    float d = 0.0f;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int c = 0; c < 4; ++c) d = std::max(d, std::fabs(a.pixels[i][c] - b.pixels[i][c]));
    return d;
}

// The two pictures a bend is read back with: one with a red left border, a blue right border and
// green between; one of one-pixel stripes, black at even columns and white at odd ones.
inline Picture RedBlueBorderedPicture(int w, int h)
{
    const Rgba red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
    return MakePicture(w, h, [&](int x, int) { return x == 0 ? red : x == w - 1 ? blue : green; });
}
inline Picture StripedPicture(int w, int h)
{
    return MakePicture(w, h, [](int x, int) { return x % 2 ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 1}; });
}

// How far a picture bent to `scale` times its width strays from a bilinear read held at its
// edges. Stretched (scale > 1), the left column is the red border of RedBlueBorderedPicture;
// halved, every pixel of the left half of StripedPicture is the mean of a white and a black
// stripe (within 0.05).
inline float BentPictureStray(const Picture& out, float scale)
{
    const Rgba red{1, 0, 0, 1};
    float stray = 0.0f;
    for (int y = 0; y < out.height; ++y)
        if (scale > 1.0f)
            for (int k = 0; k < 4; ++k) stray = std::max(stray, std::fabs(out.At(0, y)[k] - red[k]));
        else
            for (int x = 0; x < out.width / 2; ++x) stray = std::max(stray, std::fabs(out.At(x, y)[0] - 0.5f) - 0.05f);
    return stray;
}

inline Picture Apply(const Picture& in, const std::function<Rgba(Rgba, int, int)>& f)
{
    return MakePicture(in.width, in.height, [&](int x, int y) { return f(in.At(x, y), x, y); });
}

// One step of a table of changes: what changes, and whether the node should draw after it.
struct ChangeStep
{
    const char* what;
    std::function<void()> change;
    bool draws;
};

// A picture source: a node with one texture output that the test fills.
class PictureNode : public VLayerNode
{
public:
    PictureNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        output = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, "Output"));
    }
    VTextureOutput* output;
};

// The fixture: a fresh object list, undo, pin types, catalogue, GL context and the makers.
class TextureNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(worldtest::OpenObjectWorld(undo));
        UiScale = 1.0f;
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        SetColourDepths(10, 10);  // 16-bit render targets, as projects have them
        ClearLayerNodeMakers();
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_TextureNodes, RegisterTextureNodes, UnregisterTextureNodes);
    }
    void TearDown() override
    {
        registrar.reset();
        ReleaseAllObjects();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
        SetUndoController(nullptr);
        undo.reset();
        FreeNodeCatalogue();
        ClearLayerNodeMakers();
        SetColourDepths(8, 8);
    }
    template <class T>
    T* Make(int type)
    {
        T* node = dynamic_cast<T*>(CreateNodeOfType(type, nullptr, glm::vec2(0.0f)));
        EXPECT_NE(node, nullptr) << type;
        return node;
    }
    PictureNode* Source(const Picture& picture)
    {
        auto* node = CreateObjectWithNewId<PictureNode>(glm::vec2(0.0f));
        node->output->SetValue(Upload(picture));
        return node;
    }
    static void Wire(VNodeOutput* out, VNodeInput* in)
    {
        in->Connect(out);
        out->AddConnection(in);
    }
    // One frame of a node: marked as run, updated.
    static void Run(VLayerNode* node)
    {
        node->ranThisFrame = true;
        node->Update(nullptr);
    }

    vxapp::EglHeadlessContext context;
    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
};

// A 32 x 18 test picture: a ramp in red and green, blue by quadrant, some translucent pixels.
inline Picture TestPicture()
{
    return MakePicture(32, 18, [](int x, int y) {
        const float a = (x >= 28 && y >= 14) ? 0.5f : 1.0f;
        return Rgba{x / 31.0f * a, y / 17.0f * a, ((x < 16) == (y < 9) ? 0.8f : 0.2f) * a, a};
    });
}

// When a texture node's body shows its output picture: only while the node ran in the frame,
// its preview is on and something reads its output.
struct BodyPictureCase
{
    const char* what;
    bool ran, preview, read;
    bool shown;
};
inline constexpr BodyPictureCase kBodyPictureCases[] = {
    {"ran, preview on, output read", true, true, true, true},
    {"did not run", false, true, true, false},
    {"preview off", true, false, true, false},
    {"output read by nobody", true, true, false, false},
};

// Draw commands of the last ImGui frame that show the texture.
inline int TextureDrawCount(const NodeTexture& texture)
{
    int n = 0;
    const ImTextureID id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture.GetId()));
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data && l < data->CmdListsCount; ++l)
        for (const ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer)
            if (cmd.TextureId == id && cmd.ElemCount > 0) ++n;
    return n;
}
} // namespace texturetest
