// The one-program texture node base on real framebuffers in the headless GL context: a test
// node multiplies its input by a gain through a program of its own, and the pixels read back
// show what was drawn, when, and that nothing of an earlier frame shows through.
#include "GraphTestKit.h"
#include "core/util/ColourDepth.h"
#include "graph/nodes/VSimpleShaderNodeBase.h"
#include "graph/pins/TexturePins.h"
#include "platform_app/EglHeadlessContext.h"

#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <vector>

namespace
{
const char* kVertex = R"(#version 330
uniform mat4 ciModelViewProjection;
in vec4 ciPosition;
in vec4 ciTexCoord0;
out vec2 vUv;
void main() { vUv = ciTexCoord0.st; gl_Position = ciModelViewProjection * ciPosition; }
)";
const char* kFragment = R"(#version 330
uniform sampler2D tex0;
uniform float uGain;
in vec2 vUv;
out vec4 oColor;
void main() { oColor = texture(tex0, vUv) * uGain; }
)";

GLuint BuildProgram()
{
    auto stage = [](GLenum kind, const char* text) {
        GLuint s = glCreateShader(kind);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        return s;
    };
    GLuint p = glCreateProgram();
    GLuint v = stage(GL_VERTEX_SHADER, kVertex), f = stage(GL_FRAGMENT_SHADER, kFragment);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    return ok ? p : 0;
}

// A source whose pixels are given top row first as RGBA8.
NodeTextureRef MakeTexture(int w, int h, std::array<uint8_t, 4> top, std::array<uint8_t, 4> bottom)
{
    NodeTextureRef t = NodeTexture::Create(w, h, GL_RGBA8);
    std::vector<uint8_t> pixels(static_cast<size_t>(w * h * 4));
    for (int y = 0; y < h; ++y)  // GL rows run bottom first
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) pixels[(y * w + x) * 4 + c] = (y < h / 2 ? bottom : top)[c];
    glBindTexture(GL_TEXTURE_2D, t->GetId());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

// RGBA8 of the texture's pixel (x, y) counted from the top row.
std::array<int, 4> Pixel(const NodeTexture& t, int x, int y)
{
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.GetId(), 0);
    uint8_t p[4] = {0, 0, 0, 0};
    glReadPixels(x, t.GetHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return {p[0], p[1], p[2], p[3]};
}

// One real ImGui frame of the node's body in a context of its own; returns the screen rectangle
// of the image drawn with the given texture (empty when none was drawn).
struct DrawnImage
{
    bool drawn = false;
    ImVec2 min{0, 0}, max{0, 0};
};
DrawnImage DrawBodyFindImage(VLayerNode& node, unsigned textureId)
{
    ImGuiContext* imgui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 600);
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("Node body", nullptr, ImGuiWindowFlags_NoDecoration);
    node.contentWidth = 200.0f;
    node.DrawNodeUi();
    ImGui::End();
    ImGui::Render();
    DrawnImage found;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data && l < data->CmdListsCount; ++l)
    {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer)
        {
            if (cmd.GetTexID() != (ImTextureID)(uintptr_t)textureId || cmd.ElemCount == 0) continue;
            found.drawn = true;
            found.min = ImVec2(1e9f, 1e9f);
            found.max = ImVec2(-1e9f, -1e9f);
            for (unsigned i = 0; i < cmd.ElemCount; ++i)
            {
                const ImVec2 p = list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + i] + cmd.VtxOffset].pos;
                found.min = ImVec2(std::min(found.min.x, p.x), std::min(found.min.y, p.y));
                found.max = ImVec2(std::max(found.max.x, p.x), std::max(found.max.y, p.y));
            }
        }
    }
    ImGui::DestroyContext(imgui);
    return found;
}

class GainNode : public VSimpleShaderNodeBase
{
public:
    GainNode(uint32_t id, glm::vec2 position) : VSimpleShaderNodeBase(id, position, 80) {}
    bool ParametersChanged() override
    {
        bool changed = gain != cachedGain;
        cachedGain = gain;
        return changed;
    }
    unsigned ApplyUniforms() override
    {
        if (program == 0) return 0;
        glProgramUniform1i(program, glGetUniformLocation(program, "tex0"), 0);
        glProgramUniform1f(program, glGetUniformLocation(program, "uGain"), cachedGain);
        return program;
    }
    unsigned program = 0;
    float gain = 1.0f;
    float cachedGain = 1.0f;
};

class SimpleShaderNodeTest : public GraphTest
{
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        SetColourDepths(8, 8);
        program = BuildProgram();
        ASSERT_NE(program, 0u);
        source = MakeNode();
        sourceOut = static_cast<VTextureOutput*>(source->AddOutput(PinDataType_Texture, "Output"));
        node = CreateObjectWithNewId<GainNode>(glm::vec2(0.0f));
        node->program = program;
        node->inputPin->Connect(sourceOut);
        sourceOut->AddConnection(node->inputPin);
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        glDeleteProgram(program);
        GraphTest::TearDown();
    }
    void Frame()
    {
        node->ranThisFrame = true;
        node->Update(nullptr);
    }

    vxapp::EglHeadlessContext context;
    GLuint program = 0;
    TestNode* source = nullptr;
    VTextureOutput* sourceOut = nullptr;
    GainNode* node = nullptr;
};
}

TEST_F(SimpleShaderNodeTest, StartsWithTextureFlagsAndPins)
{
    EXPECT_EQ(node->nodeFlags, 0x12u);
    ASSERT_EQ(node->inputs.size(), 1u);
    EXPECT_EQ(node->inputs[0]->name, "Input");
    EXPECT_EQ(node->outputs[0]->name, "Output");
    EXPECT_EQ(node->lastCounter, -1);
}

TEST_F(SimpleShaderNodeTest, DrawsOnceKeepsOrientationAndRedrawsOnlyOnCounterOrParameter)
{
    sourceOut->SetValue(MakeTexture(8, 4, {255, 0, 0, 255}, {0, 0, 255, 255}));
    Frame();
    ASSERT_NE(node->outputPin->texture, nullptr);
    EXPECT_EQ(node->renderCount, 1);
    EXPECT_EQ(node->outputPin->changeCounter, 0);
    EXPECT_EQ(Pixel(*node->outputPin->texture, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(*node->outputPin->texture, 0, 3), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_GT(node->vramMB, 0.0f);

    Frame();  // same counter, same gain
    EXPECT_EQ(node->renderCount, 1);
    EXPECT_EQ(node->outputPin->changeCounter, 0);

    node->gain = 0.5f;
    Frame();
    EXPECT_EQ(node->renderCount, 2);
    EXPECT_EQ(node->outputPin->changeCounter, 1);
    EXPECT_NEAR(Pixel(*node->outputPin->texture, 0, 0)[0], 128, 1);

    sourceOut->SetValue(sourceOut->texture);  // new content counter
    Frame();
    EXPECT_EQ(node->renderCount, 3);
}

TEST_F(SimpleShaderNodeTest, NothingOfTheLastFrameShowsThroughATranslucentPicture)
{
    // Premultiplied half-transparent white: over a kept target it would add up frame by frame.
    sourceOut->SetValue(MakeTexture(4, 4, {128, 128, 128, 128}, {128, 128, 128, 128}));
    Frame();
    std::array<int, 4> first = Pixel(*node->outputPin->texture, 1, 1);
    for (int i = 0; i < 3; ++i)
    {
        sourceOut->SetValue(sourceOut->texture);
        Frame();
    }
    EXPECT_EQ(node->renderCount, 4);
    EXPECT_EQ(Pixel(*node->outputPin->texture, 1, 1), first);
    EXPECT_NEAR(first[3], 128, 1);
}

TEST_F(SimpleShaderNodeTest, BypassPassesTheTextureAndCounterAndRendersAgainAfter)
{
    NodeTextureRef input = MakeTexture(4, 4, {10, 20, 30, 255}, {10, 20, 30, 255});
    sourceOut->SetValueWithCounter(input, 17);
    Frame();
    EXPECT_EQ(node->renderCount, 1);
    node->Passthrough.SetSilently(true);
    Frame();
    EXPECT_EQ(node->outputPin->texture, input);
    EXPECT_EQ(node->outputPin->changeCounter, 17);
    EXPECT_EQ(node->renderTarget, nullptr);
    EXPECT_EQ(node->vramMB, 0.0f);
    EXPECT_TRUE(node->renderPending);
    node->Passthrough.SetSilently(false);
    Frame();  // the input counter did not change, the pending render still happens
    EXPECT_EQ(node->renderCount, 2);
    EXPECT_NE(node->outputPin->texture, input);
    EXPECT_FALSE(node->renderPending);
}

TEST_F(SimpleShaderNodeTest, SizeChangeRemakesTheTargetOnceAndRenders)
{
    sourceOut->SetValue(MakeTexture(64, 36, {1, 2, 3, 255}, {1, 2, 3, 255}));
    Frame();
    GlFbo* first = node->renderTarget.get();
    float vram = node->vramMB;
    sourceOut->SetValue(MakeTexture(32, 18, {1, 2, 3, 255}, {1, 2, 3, 255}));
    Frame();
    ASSERT_NE(node->renderTarget, nullptr);
    EXPECT_NE(node->renderTarget.get(), first);
    EXPECT_EQ(node->renderTarget->GetWidth(), 32);
    EXPECT_EQ(node->outputPin->texture->GetHeight(), 18);
    EXPECT_LT(node->vramMB, vram);
    EXPECT_EQ(node->renderCount, 2);
}

TEST_F(SimpleShaderNodeTest, DisconnectEmptiesTheOutputAndAFrameNotRunReleasesTheTarget)
{
    sourceOut->SetValue(MakeTexture(4, 4, {1, 2, 3, 255}, {1, 2, 3, 255}));
    Frame();
    node->inputPin->Disconnect(sourceOut);
    sourceOut->Disconnect(node->inputPin);
    int32_t counter = node->outputPin->changeCounter;
    Frame();
    EXPECT_EQ(node->outputPin->texture, nullptr);
    EXPECT_EQ(node->outputPin->changeCounter, counter);
    EXPECT_NE(node->renderTarget, nullptr);  // kept while the node runs
    node->ranThisFrame = false;
    node->OnFrameEnd();
    EXPECT_EQ(node->renderTarget, nullptr);
    EXPECT_EQ(node->vramMB, 0.0f);
}

TEST_F(SimpleShaderNodeTest, ZeroSizedInputRendersNothingAndSetsTheStatus)
{
    sourceOut->SetValue(NodeTexture::Wrap(0, 0, 16, GL_RGBA8));
    Frame();
    EXPECT_EQ(node->renderCount, 0);
    EXPECT_EQ(node->renderTarget, nullptr);
    EXPECT_EQ(node->outputPin->texture, nullptr);
    EXPECT_TRUE(node->statusBits & NodeStatus_InvalidInputOutput);
    sourceOut->SetValue(MakeTexture(4, 4, {1, 2, 3, 255}, {1, 2, 3, 255}));
    Frame();
    EXPECT_EQ(node->renderCount, 1);
    EXPECT_FALSE(node->statusBits & NodeStatus_InvalidInputOutput);
}

TEST_F(SimpleShaderNodeTest, WithoutAProgramNothingIsDrawnOrHandedOn)
{
    node->program = 0;
    sourceOut->SetValue(MakeTexture(4, 4, {1, 2, 3, 255}, {1, 2, 3, 255}));
    Frame();
    EXPECT_EQ(node->renderCount, 0);
    EXPECT_EQ(node->outputPin->texture, nullptr);
}

TEST_F(SimpleShaderNodeTest, AWireTakenOffAndPutBackOnAnUnchangedPictureShowsItAgain)
{
    sourceOut->SetValue(MakeTexture(4, 4, {200, 100, 50, 255}, {200, 100, 50, 255}));
    Frame();
    ASSERT_NE(node->outputPin->texture, nullptr);
    node->inputPin->Disconnect(sourceOut);
    sourceOut->Disconnect(node->inputPin);
    Frame();
    ASSERT_EQ(node->outputPin->texture, nullptr);
    // The same picture, its counter unmoved, wired in again.
    node->inputPin->Connect(sourceOut);
    sourceOut->AddConnection(node->inputPin);
    Frame();
    ASSERT_NE(node->outputPin->texture, nullptr);
    EXPECT_EQ(node->renderCount, 2);
    EXPECT_EQ(Pixel(*node->outputPin->texture, 1, 1), (std::array<int, 4>{200, 100, 50, 255}));
}

// The preview in the node's body shows the output picture, as wide as the body and keeping its
// aspect, only while the node runs with its preview on and its output wired onward.
TEST_F(SimpleShaderNodeTest, ThePreviewShowsTheOutputOnlyWhileRunningPreviewedAndWiredOnward)
{
    TestNode* downstream = MakeNode();
    VNodeInput* onward = downstream->AddInput(PinDataType_Texture, "Input");
    sourceOut->SetValue(MakeTexture(8, 4, {255, 0, 0, 255}, {0, 0, 255, 255}));
    Frame();
    ASSERT_NE(node->outputPin->texture, nullptr);
    const unsigned shown = node->outputPin->texture->GetId();

    struct Case
    {
        const char* what;
        bool ran, preview, wired, drawn;
    };
    for (const Case& c : {Case{"running, previewed, wired", true, true, true, true},
                          Case{"not run this frame", false, true, true, false},
                          Case{"preview off", true, false, true, false},
                          Case{"output not wired", true, true, false, false}})
    {
        SCOPED_TRACE(c.what);
        node->ranThisFrame = c.ran;
        node->preview = c.preview;
        if (c.wired && !onward->IsConnected())
        {
            onward->Connect(node->outputPin);
            node->outputPin->AddConnection(onward);
        }
        else if (!c.wired && onward->IsConnected())
        {
            onward->Disconnect(node->outputPin);
            node->outputPin->Disconnect(onward);
        }
        const DrawnImage image = DrawBodyFindImage(*node, shown);
        EXPECT_EQ(image.drawn, c.drawn);
        if (!image.drawn) continue;
        EXPECT_FLOAT_EQ(image.max.x - image.min.x, 200.0f);
        EXPECT_FLOAT_EQ(image.max.y - image.min.y, 100.0f);
    }
}
