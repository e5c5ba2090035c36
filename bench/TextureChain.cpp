// Texture chains at 1920 x 1080 on the headless GL context: a checkerboard and ten texture
// nodes, every step drawing each frame, against an anchor measured in the same run: a bare
// textured full-screen quad into a 1080p framebuffer. The goal is a chain frame rate of at least
// 80 % of anchor / 11 (eleven full-screen draws per chain frame). A second case leaves every
// input unchanged and shows that nothing draws again. Each frame ends with glFinish, so the
// rates are those of the renderer, not of command submission. The output names LP_NUM_THREADS
// (Mesa's llvmpipe thread count) and the core count, on which the anchor depends.
//
// BM_FilterChain runs the blend, filter, key, colour and geometry nodes in one 1080p chain, each
// re-rendering every frame. Its anchor is a replay of that chain's own GL draws: every draw of
// one chain frame is recorded (program, every uniform's value, textures, blend state, vertex
// array, target size and format) and then drawn again straight into framebuffers made once,
// so that what the chain adds over its programs' own work (pin evaluation, target upkeep) shows
// as the ratio. Goal: the chain's frame time at most 1.1x the replay's.
//
// BM_BlendModePass draws one 1080p pass of the blend program in a few modes, through the program
// that takes the mode as a uniform and through the one built for that mode alone.
//
// BM_CvThresholdNode and BM_CvThresholdBare give the OpenCV nodes' rate beside the bare OpenCV
// calls: a Threshold node handed a new 1080p colour image each frame, its worker's result taken
// on the frame after, against cv::cvtColor and cv::threshold on the same images.
#include "core/object/MasterObjectList.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/ColourDepth.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/GlFbo.h"
#include "graph/GraphLinks.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/TexturePins.h"
#include "texnodes/ChannelMixerNodes.h"
#include "texnodes/ChromakeyNode.h"
#include "texnodes/FilterNodes.h"
#include "texnodes/GeometryNodes.h"
#include "texnodes/GradientNode.h"
#include "texnodes/LensDistortNode.h"
#include "texnodes/PatternGeneratorNodes.h"
#include "texnodes/SimpleShaderNodes.h"
#include "texnodes/TextureBlendNode.h"
#include "texnodes/cv/CvImageNodes.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kChainNodes = 10;

// Made in main before the cases run and closed after them, once the programs are released.
vxapp::EglHeadlessContext gContext;


// One bare full-screen textured quad into a 1080p framebuffer of the nodes' format.
struct Anchor
{
    GlFboRef target;
    NodeTextureRef source;
    GlProgramRef program;
    bool Ready()
    {
        if (!target) EnsureFbo(kWidth, kHeight, target, 0);
        if (!source) source = NodeTexture::Create(kWidth, kHeight, GL_RGBA8);
        if (!program) program = UseBuiltinShader(Shader_TextureMultiply);
        return target && source && program;
    }
    void Draw()
    {
        target->Bind();
        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_BLEND);
        program->Bind();
        program->Uniform("tex0", 0);
        program->Uniform("uMultipliers", glm::vec4(1.0f));
        program->Uniform("uFlipX", false);
        program->Uniform("uFlipY", false);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, source->GetId());
        DrawProgramRectangle(program->GetId(), kWidth, kHeight, 0, 0, kWidth, kHeight);
        glFinish();
    }
};

struct Chain
{
    VXCheckerBoardNode* checker = nullptr;
    std::vector<VBuiltinShaderNode*> steps;

    Chain()
    {
        checker = CreateObjectWithNewId<VXCheckerBoardNode>(glm::vec2(0.0f));
        VTextureOutput* previous = checker->outputPin;
        for (int i = 0; i < kChainNodes; ++i)
        {
            VBuiltinShaderNode* node = nullptr;
            switch (i % 5)
            {
            case 0: node = CreateObjectWithNewId<VTextureAdjustNode>(glm::vec2(0.0f)); break;
            case 1: node = CreateObjectWithNewId<VTextureChannelMultiplyNode>(glm::vec2(0.0f)); break;
            case 2: node = CreateObjectWithNewId<VTextureFlipNode>(glm::vec2(0.0f)); break;
            case 3: node = CreateObjectWithNewId<VTextureInvertNode>(glm::vec2(0.0f)); break;
            default: node = CreateObjectWithNewId<VTextureDistortNode>(glm::vec2(0.0f)); break;
            }
            node->inputPin->Connect(previous);
            previous->AddConnection(node->inputPin);
            previous = node->outputPin;
            steps.push_back(node);
        }
    }
    ~Chain() { ReleaseAllObjects(); }
    // One frame, pulled in order as a layer's evaluation would; true when every step drew.
    int Frame()
    {
        int draws = 0;
        const int before = checker->renderCount;
        checker->ranThisFrame = true;
        checker->Update(nullptr);
        draws += checker->renderCount - before;
        for (VBuiltinShaderNode* node : steps)
        {
            const int n = node->renderCount;
            node->ranThisFrame = true;
            node->Update(nullptr);
            draws += node->renderCount - n;
        }
        glFinish();
        return draws;
    }
};

void BM_Anchor(benchmark::State& state)
{
    Anchor anchor;
    if (!anchor.Ready())
    {
        state.SkipWithError("no GL program");
        return;
    }
    for (auto _ : state) anchor.Draw();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// ---- one blend pass, by mode --------------------------------------------------------------------

// A 1080p pass of the blend program in one mode (argument 0), with the mode a uniform of the
// program that has all 21 (argument 1 = 0) or built into a program of its own (1).
void BM_BlendModePass(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const bool fixed = state.range(1) != 0;
    GlFboRef target;
    EnsureFbo(kWidth, kHeight, target, 0);
    NodeTextureRef base = NodeTexture::Create(kWidth, kHeight, GL_RGBA8), blend = NodeTexture::Create(kWidth, kHeight, GL_RGBA8);
    GlProgramRef program = fixed ? UseBuiltinShaderVariant(Shader_TextureBlend, mode) : UseBuiltinShader(Shader_TextureBlend);
    if (!target || !base || !blend || !program)
    {
        state.SkipWithError("no GL program or target");
        return;
    }
    for (auto _ : state)
    {
        target->Bind();
        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_BLEND);
        program->Bind();
        program->Uniform("tex0", 0);
        program->Uniform("tex1", 1);
        program->Uniform("uMode", mode);
        program->Uniform("texSize", glm::vec4(-1.0f));
        program->Uniform("texOffset", glm::vec2(-1.0f));
        program->Uniform("uOpacity", 0.75f);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, blend->GetId());
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, base->GetId());
        DrawProgramRectangle(program->GetId(), kWidth, kHeight, 0, 0, kWidth, kHeight);
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// ---- the filter chain and the replay of its draws ---------------------------------------------

// One recorded draw: what it needs to be drawn again the same way.
struct RecordedDraw
{
    struct UniformValue
    {
        GLint location = -1;
        GLenum type = 0;
        float f[16] = {};
        GLint i[4] = {};
    };
    GLuint program = 0;
    std::vector<float> vertices;  // the draw's own, from its array buffer
    struct Attribute
    {
        GLint location = -1, size = 0, stride = 0;
        size_t offset = 0;
    };
    Attribute position, texCoord;
    GLint viewport[4] = {};
    GLint targetFormat = GL_RGBA8;
    GLuint chainTarget = 0;  // the colour texture the chain drew into
    bool blend = false;
    GLint blendSrc = GL_ONE, blendDst = GL_ZERO, blendSrcAlpha = GL_ONE, blendDstAlpha = GL_ZERO;
    GLuint textures[4] = {};
    GLenum mode = GL_TRIANGLES;
    GLint first = 0;
    GLsizei count = 0;
    std::vector<UniformValue> uniforms;
    GlFboRef target;  // made once for the replay, with its vertex array
    GLuint vertexArray = 0, vertexBuffer = 0;
};

std::vector<RecordedDraw>* gRecording = nullptr;
decltype(epoxy_glDrawArrays) gRealDrawArrays = nullptr;

bool IsIntegerUniform(GLenum type)
{
    switch (type)
    {
    case GL_INT: case GL_INT_VEC2: case GL_INT_VEC3: case GL_INT_VEC4:
    case GL_BOOL: case GL_BOOL_VEC2: case GL_BOOL_VEC3: case GL_BOOL_VEC4:
    case GL_SAMPLER_2D: case GL_SAMPLER_3D: case GL_SAMPLER_CUBE: case GL_UNSIGNED_INT:
        return true;
    default:
        return false;
    }
}

void RecordUniforms(RecordedDraw& draw)
{
    GLint active = 0;
    glGetProgramiv(draw.program, GL_ACTIVE_UNIFORMS, &active);
    for (GLint u = 0; u < active; ++u)
    {
        char name[256];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(draw.program, static_cast<GLuint>(u), sizeof(name), nullptr, &size, &type, name);
        std::string base(name);
        if (const size_t bracket = base.find('['); bracket != std::string::npos) base.resize(bracket);
        for (GLint e = 0; e < size; ++e)
        {
            const std::string element = size > 1 ? base + "[" + std::to_string(e) + "]" : base;
            RecordedDraw::UniformValue v;
            v.location = glGetUniformLocation(draw.program, element.c_str());
            v.type = type;
            if (v.location < 0) continue;
            if (IsIntegerUniform(type))
                glGetUniformiv(draw.program, v.location, v.i);
            else
                glGetUniformfv(draw.program, v.location, v.f);
            draw.uniforms.push_back(v);
        }
    }
}

void GLAPIENTRY RecordingDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    RecordedDraw draw;
    GLint value = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    draw.program = static_cast<GLuint>(value);
    // The node's rectangle is four vertices of position and texture coordinate in the bound
    // array buffer, which is deleted after the draw: its contents are kept for the replay.
    GLint buffer = 0, bufferSize = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    if (buffer != 0)
    {
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bufferSize);
        draw.vertices.resize(static_cast<size_t>(bufferSize) / sizeof(float));
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, bufferSize, draw.vertices.data());
    }
    // Where each attribute lies in that buffer, as the draw's vertex array says.
    auto layout = [&](const char* name, RecordedDraw::Attribute& a) {
        a.location = glGetAttribLocation(draw.program, name);
        if (a.location < 0) return;
        const GLuint index = static_cast<GLuint>(a.location);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &a.size);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &a.stride);
        void* pointer = nullptr;
        glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        a.offset = reinterpret_cast<size_t>(pointer);
    };
    layout("ciPosition", draw.position);
    layout("ciTexCoord0", draw.texCoord);
    glGetIntegerv(GL_VIEWPORT, draw.viewport);
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    if (framebuffer != 0)
    {
        GLint kind = 0, name = 0;
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &kind);
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        if (kind == GL_TEXTURE)
        {
            draw.chainTarget = static_cast<GLuint>(name);
            GLint bound = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &draw.targetFormat);
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
        }
    }
    draw.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    glGetIntegerv(GL_BLEND_SRC_RGB, &draw.blendSrc);
    glGetIntegerv(GL_BLEND_DST_RGB, &draw.blendDst);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &draw.blendSrcAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &draw.blendDstAlpha);
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    for (int t = 0; t < 4; ++t)
    {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + t));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
        draw.textures[t] = static_cast<GLuint>(value);
    }
    glActiveTexture(static_cast<GLenum>(unit));
    draw.mode = mode;
    draw.first = first;
    draw.count = count;
    RecordUniforms(draw);
    gRecording->push_back(std::move(draw));
    gRealDrawArrays(mode, first, count);
}

void RestoreUniform(const RecordedDraw::UniformValue& v)
{
    switch (v.type)
    {
    case GL_FLOAT: glUniform1fv(v.location, 1, v.f); break;
    case GL_FLOAT_VEC2: glUniform2fv(v.location, 1, v.f); break;
    case GL_FLOAT_VEC3: glUniform3fv(v.location, 1, v.f); break;
    case GL_FLOAT_VEC4: glUniform4fv(v.location, 1, v.f); break;
    case GL_FLOAT_MAT2: glUniformMatrix2fv(v.location, 1, GL_FALSE, v.f); break;
    case GL_FLOAT_MAT3: glUniformMatrix3fv(v.location, 1, GL_FALSE, v.f); break;
    case GL_FLOAT_MAT4: glUniformMatrix4fv(v.location, 1, GL_FALSE, v.f); break;
    case GL_INT_VEC2: case GL_BOOL_VEC2: glUniform2iv(v.location, 1, v.i); break;
    case GL_INT_VEC3: case GL_BOOL_VEC3: glUniform3iv(v.location, 1, v.i); break;
    case GL_INT_VEC4: case GL_BOOL_VEC4: glUniform4iv(v.location, 1, v.i); break;
    case GL_UNSIGNED_INT: glUniform1ui(v.location, static_cast<GLuint>(v.i[0])); break;
    default: glUniform1iv(v.location, 1, v.i); break;
    }
}

// Blend, filters, key, colour and geometry nodes after a checkerboard, the blend mixing in a
// gradient: eleven nodes.
struct FilterChain
{
    VXCheckerBoardNode* checker = nullptr;
    VGradientNode* gradient = nullptr;
    std::vector<VLayerNode*> steps;  // in pull order, the gradient first
    std::vector<RecordedDraw> replay;

    static VNodeOutput* FirstTextureOutput(VLayerNode& node)
    {
        for (VNodeOutput* out : node.outputs)
            if (out && out->DataTypeId() == PinDataType_Texture) return out;
        return nullptr;
    }
    static void Wire(VNodeOutput* out, VNodeInput* in)
    {
        in->Connect(out);
        out->AddConnection(in);
    }

    FilterChain()
    {
        checker = CreateObjectWithNewId<VXCheckerBoardNode>(glm::vec2(0.0f));
        checker->resolutionPin->value.SetSilently({kWidth, kHeight});
        gradient = CreateObjectWithNewId<VGradientNode>(glm::vec2(0.0f));
        gradient->resolutionPin->value.SetSilently({kWidth, kHeight});
        steps.push_back(gradient);
        auto* blend = CreateObjectWithNewId<VTextureBlendNode>(glm::vec2(0.0f));
        Wire(checker->outputPin, blend->texture1Pin);
        Wire(gradient->outputPin, blend->texture2Pin);
        steps.push_back(blend);
        const std::vector<std::function<VLayerNode*()>> makers = {
            [] { return CreateObjectWithNewId<VTextureBlurNode>(glm::vec2(0.0f)); },
            [] { return CreateObjectWithNewId<VXTextureErodeNode>(glm::vec2(0.0f)); },
            [] { return CreateObjectWithNewId<VXTextureSobelEdgeDetectionNode>(glm::vec2(0.0f)); },
            [] { return CreateObjectWithNewId<VXVignetteNode>(glm::vec2(0.0f)); },
            [] { return CreateObjectWithNewId<VXTextureChannelMixerNode>(glm::vec2(0.0f)); },
            [] { return CreateObjectWithNewId<VXTextureSwapNode>(glm::vec2(0.0f)); },
            [] { return CreateObjectWithNewId<VChromakeyNode>(glm::vec2(0.0f)); },
            [] { return CreateObjectWithNewId<VXLensDistortNode>(glm::vec2(0.0f)); },
            [] { return CreateObjectWithNewId<VTextureRotateNode>(glm::vec2(0.0f)); },
        };
        VNodeOutput* previous = blend->outputPin;
        for (const auto& make : makers)
        {
            VLayerNode* node = make();
            // A node of two pictures takes the chain's picture on both.
            for (VNodeInput* in : node->inputs)
                if (in && previous && in->DataTypeId() == PinDataType_Texture) Wire(previous, in);
            previous = FirstTextureOutput(*node);
            steps.push_back(node);
        }
    }
    ~FilterChain()
    {
        for (RecordedDraw& draw : replay)
        {
            if (draw.vertexArray) glDeleteVertexArrays(1, &draw.vertexArray);
            if (draw.vertexBuffer) glDeleteBuffers(1, &draw.vertexBuffer);
        }
        replay.clear();
        ReleaseAllObjects();
    }
    // New colours for both sources, so that every node has new work.
    void Change(int frame)
    {
        const float shade = (frame % 2) ? 0.9f : 0.8f;
        checker->color2Pin->value.SetSilently({shade, shade, shade, 1.0f});
        gradient->startColorPin->value.SetSilently({0.0f, shade, 0.0f, 1.0f});
    }
    void Frame()
    {
        checker->ranThisFrame = true;
        checker->Update(nullptr);
        for (VLayerNode* node : steps)
        {
            node->ranThisFrame = true;
            node->Update(nullptr);
        }
        glFinish();
    }
    // One changed frame with every draw recorded, then a framebuffer per draw made ready.
    bool Record(int frame)
    {
        Change(frame);
        gRealDrawArrays = epoxy_glDrawArrays;
        gRecording = &replay;
        epoxy_glDrawArrays = RecordingDrawArrays;
        Frame();
        epoxy_glDrawArrays = gRealDrawArrays;
        gRecording = nullptr;
        for (RecordedDraw& draw : replay)
        {
            GlFbo::Format format;
            format.colourInternalFormat = static_cast<unsigned>(draw.targetFormat);
            draw.target = GlFbo::Create(draw.viewport[2], draw.viewport[3], format);
            if (!draw.target || draw.vertices.empty()) return false;
            glGenVertexArrays(1, &draw.vertexArray);
            glBindVertexArray(draw.vertexArray);
            glGenBuffers(1, &draw.vertexBuffer);
            glBindBuffer(GL_ARRAY_BUFFER, draw.vertexBuffer);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(draw.vertices.size() * sizeof(float)),
                         draw.vertices.data(), GL_STATIC_DRAW);
            for (const RecordedDraw::Attribute* a : {&draw.position, &draw.texCoord})
                if (a->location >= 0 && a->size > 0)
                {
                    glEnableVertexAttribArray(static_cast<GLuint>(a->location));
                    glVertexAttribPointer(static_cast<GLuint>(a->location), a->size, GL_FLOAT, GL_FALSE, a->stride,
                                          reinterpret_cast<const void*>(a->offset));
                }
            glBindVertexArray(0);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
        }
        return !replay.empty();
    }
    void Replay()
    {
        for (const RecordedDraw& draw : replay)
        {
            draw.target->Bind();
            glViewport(0, 0, draw.viewport[2], draw.viewport[3]);
            if (draw.blend)
            {
                glEnable(GL_BLEND);
                glBlendFuncSeparate(static_cast<GLenum>(draw.blendSrc), static_cast<GLenum>(draw.blendDst),
                                    static_cast<GLenum>(draw.blendSrcAlpha), static_cast<GLenum>(draw.blendDstAlpha));
            }
            else
                glDisable(GL_BLEND);
            glUseProgram(draw.program);
            for (const RecordedDraw::UniformValue& v : draw.uniforms) RestoreUniform(v);
            for (int t = 0; t < 4; ++t)
            {
                glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + t));
                glBindTexture(GL_TEXTURE_2D, draw.textures[t]);
            }
            glActiveTexture(GL_TEXTURE0);
            glBindVertexArray(draw.vertexArray);
            glDrawArrays(draw.mode, draw.first, draw.count);
        }
        glBindVertexArray(0);
        glDisable(GL_BLEND);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFinish();
    }
};

// The largest difference of any byte between two textures of one size, and the share of the
// first's pixels that are not transparent black (so that two empty pictures show).
int MaxByteDifference(GLuint a, GLuint b, int width, int height, double& covered)
{
    auto read = [&](GLuint texture) {
        std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        return bytes;
    };
    const std::vector<uint8_t> x = read(a), y = read(b);
    int d = 0;
    size_t drawn = 0;
    for (size_t i = 0; i < x.size(); ++i) d = std::max(d, std::abs(int(x[i]) - int(y[i])));
    for (size_t i = 0; i < x.size(); i += 4) drawn += (x[i] | x[i + 1] | x[i + 2] | x[i + 3]) != 0;
    covered = x.empty() ? 0.0 : static_cast<double>(drawn) / static_cast<double>(x.size() / 4);
    return d;
}

// The chain and the replay of its draws in turn, every iteration; the ratio of their times.
void BM_FilterChain(benchmark::State& state)
{
    FilterChain chain;
    chain.Change(0);
    chain.Frame();  // first frame: targets made, programs linked
    if (!chain.Record(1))
    {
        state.SkipWithError("the chain drew nothing, or a replay target was not made");
        return;
    }
    // The replay draws what the chain drew: its last picture equals the chain's output.
    chain.Replay();
    const RecordedDraw& last = chain.replay.back();
    double covered = 0.0;
    const int difference = MaxByteDifference(last.chainTarget, last.target->GetColourTexture(), last.viewport[2],
                                             last.viewport[3], covered);
    int frame = 2;
    double chainSeconds = 0.0, replaySeconds = 0.0;
    for (auto _ : state)
    {
        chain.Change(frame++);
        const auto t0 = std::chrono::steady_clock::now();
        chain.Frame();
        const auto t1 = std::chrono::steady_clock::now();
        chain.Replay();
        const auto t2 = std::chrono::steady_clock::now();
        chainSeconds += std::chrono::duration<double>(t1 - t0).count();
        replaySeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["nodes"] = static_cast<double>(chain.steps.size());
    state.counters["draws_per_frame"] = static_cast<double>(chain.replay.size());
    state.counters["chain_ms"] = 1000.0 * chainSeconds / n;
    state.counters["replay_ms"] = 1000.0 * replaySeconds / n;
    state.counters["replay_difference"] = difference;
    state.counters["covered"] = covered;
    state.counters["ratio"] = replaySeconds > 0.0 ? chainSeconds / replaySeconds : 0.0;
}

// Every step draws each frame: the checkerboard's colour changes, so every counter moves on.
// Each chain frame is followed by one anchor draw, timed apart, so that both rates see the same
// load of a shared machine.
void BM_ChainAllChanging(benchmark::State& state)
{
    Anchor anchor;
    if (!anchor.Ready())
    {
        state.SkipWithError("no GL program");
        return;
    }
    Chain chain;
    chain.checker->resolutionPin->value.SetSilently({kWidth, kHeight});
    chain.Frame();
    int frame = 0;
    int64_t draws = 0;
    double chainSeconds = 0.0, anchorSeconds = 0.0;
    for (auto _ : state)
    {
        const float shade = (frame++ % 2) ? 0.9f : 0.8f;
        chain.checker->color2Pin->value.SetSilently({shade, shade, shade, 1.0f});
        auto t0 = std::chrono::steady_clock::now();
        draws += chain.Frame();
        auto t1 = std::chrono::steady_clock::now();
        anchor.Draw();
        auto t2 = std::chrono::steady_clock::now();
        chainSeconds += std::chrono::duration<double>(t1 - t0).count();
        anchorSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    const double fps = n / chainSeconds, anchorFps = n / anchorSeconds;
    const double goal = 0.8 * anchorFps / (kChainNodes + 1);
    state.counters["fps"] = fps;
    state.counters["anchor_fps"] = anchorFps;
    state.counters["goal_fps"] = goal;
    state.counters["of_goal"] = fps / goal;
    state.counters["draws_per_frame"] = static_cast<double>(draws) / n;
}

// Nothing changes after the first frame: no step draws again.
void BM_ChainUnchanged(benchmark::State& state)
{
    Chain chain;
    chain.checker->resolutionPin->value.SetSilently({kWidth, kHeight});
    chain.Frame();
    int64_t draws = 0;
    for (auto _ : state) draws += chain.Frame();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draws_per_frame"] = static_cast<double>(draws) / static_cast<double>(state.iterations());
}
}

// ---- OpenCV nodes against bare OpenCV ---------------------------------------------------------

struct ActiveLayer : LayerState
{
    bool IsActive() const override { return true; }
    bool IsPlaying() const override { return true; }
};

struct BenchWindow : LayerNodeWindow
{
    LayerState* OwnerLayer() override { return &layer; }
    void RemoveConnectionOfPin(VNodeInputOutput*) override {}
    ActiveLayer layer;
};

// A node with one OpenCV image output that the case fills.
class ImageSource : public VLayerNode
{
public:
    ImageSource(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        output = static_cast<VCVMatOutput*>(AddOutput(PinDataType_OpenCV, "Output"));
    }
    VCVMatOutput* output;
};

// Two 1080p colour images that differ, so that every frame has new work.
std::vector<cv::Mat> CvFrames()
{
    std::vector<cv::Mat> frames(2, cv::Mat(kHeight, kWidth, CV_8UC3));
    cv::randu(frames[0], cv::Scalar::all(0), cv::Scalar::all(255));
    frames[1] = 255 - frames[0];
    return frames;
}

void BM_CvThresholdNode(benchmark::State& state)
{
    BenchWindow window;
    auto* source = CreateObjectWithNewId<ImageSource>(glm::vec2(0.0f));
    auto* node = CreateObjectWithNewId<VCVThresholdNode>(glm::vec2(0.0f));
    node->window = &window;
    node->inputPin->Connect(source->output);
    source->output->AddConnection(node->inputPin);
    const std::vector<cv::Mat> frames = CvFrames();
    auto run = [&] {
        node->ranThisFrame = true;
        node->Update(nullptr);
    };
    int frame = 0;
    for (auto _ : state)
    {
        StoreImageClone(*source->output, frames[frame++ % 2]);
        run();  // hands the image over
        while (node->IsWorkerRunning() && !node->IsWorkerIdle()) std::this_thread::yield();
        run();  // takes the result
    }
    node->StopWorker();
    state.counters["results"] = node->HandOverCount();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    ReleaseAllObjects();
}

void BM_CvThresholdBare(benchmark::State& state)
{
    const std::vector<cv::Mat> frames = CvFrames();
    cv::Mat input, grey, output;
    int frame = 0;
    for (auto _ : state)
    {
        input = frames[frame++ % 2].clone();  // the node copies its input too
        cv::cvtColor(input, grey, cv::COLOR_RGB2GRAY);
        cv::threshold(grey, output, 127, 255, cv::THRESH_BINARY);
        benchmark::DoNotOptimize(output.data);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Anchor)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BlendModePass)
    ->ArgsProduct({{0, 3, 12, 19}, {0, 1}})
    ->ArgNames({"mode", "fixed"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();
BENCHMARK(BM_ChainAllChanging)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_ChainUnchanged)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_FilterChain)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_CvThresholdNode)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CvThresholdBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv)
{
    const char* threads = std::getenv("LP_NUM_THREADS");
    benchmark::AddCustomContext("LP_NUM_THREADS", threads ? threads : "unset (all cores)");
    benchmark::AddCustomContext("cores", std::to_string(std::thread::hardware_concurrency()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!gContext.Create(vxapp::RendererOptions{})) return 1;
    SetColourDepths(10, 10);  // the project default: 16-bit render targets
    BuildPinDataTypeTable();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReleaseBuiltinShaders();
    ReleaseDrawResources();
    gContext.Destroy();
    return 0;
}
