// The process-wide library of built-in GL programs, asked for by number. Nothing is compiled
// at start-up: a caller tests the program's entry, calls EnsureShader when it is empty, then
// binds it, sets its uniforms and draws (GlDraw.h has the textured rectangle and the matrix
// stack that fills the "ci*" matrix uniforms):
//
//     GlProgramRef& entry = BuiltinShaderPrograms()[Shader_TextureMultiply];
//     if (!entry) EnsureShader(Shader_TextureMultiply);
//     if (!entry) return;                      // still empty: render nothing
//     GlProgramRef program = entry;            // shared reference for the draw
//     program->Bind();
//     program->Uniform("tex0", 0);
//     program->Uniform("uMultipliers", glm::vec4(1.0f));
//     DrawTexturedRect(*program, GlRect{0, 0, w, h});
//
// UseBuiltinShader does the first three steps in one call. Every library fragment stage writes
// "oColor"; GlProgram binds the "ci*" vertex inputs to fixed locations. Main (rendering) thread
// only.
#pragma once

#include "render/shaders/GlProgram.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

// The numbering never changes: call sites write these constants.
enum BuiltinShaderId : int
{
    Shader_TextureMultiply = 0,
    Shader_CursorCrosshair = 1,
    Shader_InstancedPoints = 2,
    Shader_TextureWithFallback = 3,
    Shader_TexturedSurface = 4,
    Shader_RangeShadedSurface = 5,
    Shader_FlatColorSurface = 6,
    Shader_MultiSourceUvProjection = 7,
    Shader_WireframeOverlay = 8,
    Shader_TextureBlend = 9,
    Shader_TextureLayerStack = 10,
    Shader_FrustumFade = 11,
    Shader_ChannelConvert = 12,
    Shader_FlipVertical = 13,
    Shader_SampleAtPoints = 14,
    Shader_PlaneProjectPoints = 15,
    Shader_InstancedColorModels = 16,
    Shader_CubeToEquirect = 17,
    Shader_CrossToCubeFaces = 18,
    Shader_StudyLightPass = 19,
    Shader_StudyBlendWeights = 20,
    Shader_GaussianBlurPass = 21,
    Shader_ColorAdjust = 22,
    Shader_Gradient = 23,
    Shader_InvertChannels = 24,
    Shader_CheckerCells = 25,
    // The two YUV programs take their matrix as "uLumaWeights" (vec2: Kr, Kb), which the caller
    // chooses by the picture's size; both derive the limited-range maths from it, so a pack and
    // an unpack with the same weights are each other's inverse.
    Shader_UyvyToRgb = 26,
    Shader_RgbToUyvy = 27,
    Shader_SolidColor = 28,
    Shader_MaskedGradient = 29,
    Shader_GradientProduct = 30,
    Shader_StudyRender = 31,
    Shader_ChromaKey = 32,
    Shader_ChromaKeyMaskBlur = 33,
    Shader_LumaKeyHard = 34,
    Shader_LumaKeySoft = 35,
    Shader_LutCells2d = 36,
    Shader_Lut3d = 37,
    Shader_InstancedMarkers = 38,
    Shader_BrownDistort = 39,
    Shader_SoftEdgeQuad = 40,
    Shader_TextureCrossfade = 41,
    Shader_SobelEdges = 42,
    Shader_FittedTextureBlend = 43,
    Shader_SampleAtUvs = 44,
    Shader_DepthRangePass = 45,
    Shader_Checkerboard = 46,
    Shader_SupersampleFilter = 47,
    Shader_SingleSourceUvProjection = 48,
    Shader_ChannelMixer = 49,
    Shader_MinMaxFilter = 50,
    Shader_AlphaFromMask = 51,
    Shader_SmaaEdges = 52,
    Shader_SmaaWeights = 53,
    Shader_SmaaNeighbourhoodBlend = 54,
    Shader_GammaFlip = 55,
    Shader_Vignette = 56,
    Shader_LensDistort = 57,
    Shader_InverseAlphaFlatten = 58,
    Shader_SoftEdgeBand = 59,
};
constexpr int kBuiltinShaderCount = 60;

// One shared handle per id; all empty until their first EnsureShader, kept until exit.
std::array<GlProgramRef, kBuiltinShaderCount>& BuiltinShaderPrograms();

// Builds program id into its entry (rebuilding it when called again). An id outside 0..59
// does nothing. A source that is missing or does not compile or link leaves the entry empty,
// with one log line under "OpenGL"; the next call tries again.
void EnsureShader(int id);

// The entry of id, built first when it is empty; null when it cannot be built.
GlProgramRef UseBuiltinShader(int id);

// Program id built once more with "#define VX_VARIANT <variant>" at the top of each stage, kept
// beside the entry: a program that picks one of several paths by a uniform (a blend mode) gets
// one compiled program per path, so a software rasteriser runs only the path drawn. Null when it
// cannot be built (one log line under "OpenGL").
GlProgramRef UseBuiltinShaderVariant(int id, int variant);

// The program's name ("TextureMultiply"), "" outside 0..59.
const char* BuiltinShaderName(int id);
// True for the programs whose sources belong to this library's embedded table (all of them).
bool IsLibraryShader(int id);

// The study render program (31) declares its per-projector arrays with this length. 16 unless
// start-up lowers it (from the GPU's uniform and sampler limits) before the program is first
// built; values are kept within 1..16.
inline constexpr int kMaxStudyProjectors = 16;
int StudyProjectorLimit();
void SetStudyProjectorLimit(int limit);

// ---- where sources come from ------------------------------------------------------------
// By default the embedded files. A provider installed here is asked first (a stage module
// adding its programs, tests replacing a file); returning nothing falls back to the embedded
// file, returning an empty string counts as a missing file.
using ShaderSourceProvider = std::function<std::optional<std::string>(const std::string& fileName)>;
void SetShaderSourceProvider(ShaderSourceProvider provider);
// The embedded (or provided) text of one file; nothing when it does not exist.
std::optional<std::string> FindShaderSource(const std::string& fileName);

// Releases every entry (process exit, and tests between GL contexts).
void ReleaseBuiltinShaders();
