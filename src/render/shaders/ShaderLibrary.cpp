#include "render/shaders/ShaderLibrary.h"

#include "core/util/LogMessage.h"
#include "platform/GlContextRelease.h"
#include "render/shaders/EmbeddedShaderFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

namespace
{
// The shared vertex stages.
constexpr const char* kStandard = "Quad.vert";          // ciTexCoord0 passed on with 4 components
constexpr const char* kTwoComponent = "Quad2.vert";     // only its first two components
constexpr const char* kFlipped = "QuadFlipped.vert";    // (u, 1 - v)

// How a program's outputs leave it: drawn, or captured by transform feedback from a vertex-only
// program.
enum ProgramOutput
{
    Output_Drawn,
    Output_SeparateFeedback,     // "Coordinate" and "Color", one buffer each
    Output_InterleavedFeedback,  // "outColor"
};

struct ProgramEntry
{
    const char* name;
    const char* vertex;    // null: not a program of this build
    const char* fragment;  // null for the feedback programs
    const char* geometry = nullptr;
    const char* version = "150";
    ProgramOutput output = Output_Drawn;
};

// Laid out by id; the fragment file of a library program is named after it.
constexpr ProgramEntry kPrograms[kBuiltinShaderCount] = {
    /*  0 */ {"TextureMultiply", kStandard, "TextureMultiply.frag"},
    /*  1 */ {"CursorCrosshair", kStandard, "CursorCrosshair.frag"},
    /*  2 */ {"InstancedPoints", "InstancedPoints.vert", "InstancedPoints.frag"},
    /*  3 */ {"TextureWithFallback", kTwoComponent, "TextureWithFallback.frag"},
    /*  4 */ {"TexturedSurface", "Surface.vert", "TexturedSurface.frag"},
    /*  5 */ {"RangeShadedSurface", "ColoredSurface.vert", "RangeShadedSurface.frag"},
    /*  6 */ {"FlatColorSurface", "Surface.vert", "FlatColorSurface.frag"},
    /*  7 */ {"MultiSourceUvProjection", "MultiSourceUvProjection.vert", "MultiSourceUvProjection.frag"},
    /*  8 */ {"WireframeOverlay", "WireframeOverlay.vert", "WireframeOverlay.frag", "WireframeOverlay.geom"},
    /*  9 */ {"TextureBlend", kStandard, "TextureBlend.frag"},
    /* 10 */ {"TextureLayerStack", kStandard, "TextureLayerStack.frag"},
    /* 11 */ {"FrustumFade", "FrustumFade.vert", "FrustumFade.frag"},
    /* 12 */ {"ChannelConvert", kTwoComponent, "ChannelConvert.frag"},
    /* 13 */ {"FlipVertical", kStandard, "FlipVertical.frag"},
    /* 14 */ {"SampleAtPoints", "SampleAtPoints.vert", nullptr, nullptr, "150 core", Output_SeparateFeedback},
    /* 15 */ {"PlaneProjectPoints", "PlaneProjectPoints.vert", nullptr, nullptr, "150 core", Output_SeparateFeedback},
    /* 16 */ {"InstancedColorModels", "InstancedColorModels.vert", "InstancedColorModels.frag"},
    /* 17 */ {"CubeToEquirect", kStandard, "CubeToEquirect.frag"},
    /* 18 */ {"CrossToCubeFaces", kStandard, "CrossToCubeFaces.frag"},
    /* 19 */ {"StudyLightPass", "StudyLightPass.vert", "StudyLightPass.frag"},
    /* 20 */ {"StudyBlendWeights", kStandard, "StudyBlendWeights.frag"},
    /* 21 */ {"GaussianBlurPass", kStandard, "GaussianBlurPass.frag"},
    /* 22 */ {"ColorAdjust", kStandard, "ColorAdjust.frag"},
    /* 23 */ {"Gradient", kStandard, "Gradient.frag"},
    /* 24 */ {"InvertChannels", kStandard, "InvertChannels.frag"},
    /* 25 */ {"CheckerCells", kStandard, "CheckerCells.frag"},
    /* 26 */ {"UyvyToRgb", kFlipped, "UyvyToRgb.frag"},
    /* 27 */ {"RgbToUyvy", kFlipped, "RgbToUyvy.frag"},
    /* 28 */ {"SolidColor", kStandard, "SolidColor.frag"},
    /* 29 */ {"MaskedGradient", kStandard, "MaskedGradient.frag"},
    /* 30 */ {"GradientProduct", kStandard, "GradientProduct.frag"},
    /* 31 */ {"StudyRender", "StudyRender.vert", "StudyRender.frag", nullptr, "410"},
    /* 32 */ {"ChromaKey", kStandard, "ChromaKey.frag"},
    /* 33 */ {"ChromaKeyMaskBlur", kStandard, "ChromaKeyMaskBlur.frag"},
    /* 34 */ {"LumaKeyHard", kStandard, "LumaKeyHard.frag"},
    /* 35 */ {"LumaKeySoft", kStandard, "LumaKeySoft.frag"},
    /* 36 */ {"LutCells2d", kStandard, "LutCells2d.frag"},
    /* 37 */ {"Lut3d", kStandard, "Lut3d.frag"},
    /* 38 */ {"InstancedMarkers", "InstancedMarkers.vert", "InstancedMarkers.frag"},
    /* 39 */ {"BrownDistort", kStandard, "BrownDistort.frag"},
    /* 40 */ {"SoftEdgeQuad", kTwoComponent, "SoftEdgeQuad.frag"},
    /* 41 */ {"TextureCrossfade", kStandard, "TextureCrossfade.frag"},
    /* 42 */ {"SobelEdges", kStandard, "SobelEdges.frag"},
    /* 43 */ {"FittedTextureBlend", kStandard, "FittedTextureBlend.frag"},
    /* 44 */ {"SampleAtUvs", "SampleAtUvs.vert", nullptr, nullptr, "330 core", Output_InterleavedFeedback},
    /* 45 */ {"DepthRangePass", "StudyLightPass.vert", "DepthRangePass.frag"},
    /* 46 */ {"Checkerboard", kStandard, "Checkerboard.frag"},
    /* 47 */ {"SupersampleFilter", kStandard, "SupersampleFilter.frag"},
    /* 48 */ {"SingleSourceUvProjection", "SingleSourceUvProjection.vert", "SingleSourceUvProjection.frag"},
    /* 49 */ {"ChannelMixer", kStandard, "ChannelMixer.frag"},
    /* 50 */ {"MinMaxFilter", kStandard, "MinMaxFilter.frag"},
    /* 51 */ {"AlphaFromMask", kStandard, "AlphaFromMask.frag"},
    /* 52 */ {"SmaaEdges", kTwoComponent, "SmaaEdges.frag"},
    /* 53 */ {"SmaaWeights", kTwoComponent, "SmaaWeights.frag"},
    /* 54 */ {"SmaaNeighbourhoodBlend", kTwoComponent, "SmaaNeighbourhoodBlend.frag"},
    /* 55 */ {"GammaFlip", kStandard, "GammaFlip.frag"},
    /* 56 */ {"Vignette", kStandard, "Vignette.frag"},
    /* 57 */ {"LensDistort", kStandard, "LensDistort.frag"},
    /* 58 */ {"InverseAlphaFlatten", kStandard, "InverseAlphaFlatten.frag"},
    /* 59 */ {"SoftEdgeBand", kStandard, "SoftEdgeBand.frag"},
};

// Programs 9 and 43 share the blend-mode functions; their fragment files include this one.
constexpr const char* kIncludeDirective = "#include \"";

// Never destroyed: at process exit there is no GL context left to delete programs in, and the
// driver frees them with the context.
std::array<GlProgramRef, kBuiltinShaderCount>& gPrograms = *new std::array<GlProgramRef, kBuiltinShaderCount>();
ShaderSourceProvider gProvider;
// The programs built with a fixed variant, by id and variant; as lasting as gPrograms.
std::map<std::pair<int, int>, GlProgramRef>& gVariants = *new std::map<std::pair<int, int>, GlProgramRef>();

// Replaces each line `#include "File.glsl"` with that file's text (one level deep is enough for
// the shared blend functions). False when an included file is missing.
bool ExpandIncludes(std::string& text, std::string& missing)
{
    std::size_t at = 0;
    while ((at = text.find(kIncludeDirective, at)) != std::string::npos)
    {
        const std::size_t nameStart = at + std::strlen(kIncludeDirective);
        const std::size_t nameEnd = text.find('"', nameStart);
        if (nameEnd == std::string::npos) return false;
        const std::string name = text.substr(nameStart, nameEnd - nameStart);
        std::optional<std::string> included = FindShaderSource(name);
        if (!included || included->empty())
        {
            missing = name;
            return false;
        }
        text.replace(at, nameEnd + 1 - at, *included);
        at += included->size();
    }
    return true;
}

// The study render program's arrays are as long as the study-projector limit; its sources
// carry this line where the declarations go.
constexpr const char* kStudyArraysMarker = "// <study arrays>";
int gStudyProjectorLimit = kMaxStudyProjectors;

std::string StudyArrayDeclarations(bool vertexStage)
{
    const char* vertexLines[] = {"uniform mat4 uShadowMatrix[%d];", "out vec4\tvShadowCoord[%d];"};
    const char* fragmentLines[] = {"in vec4 vShadowCoord[%d];",       "uniform vec4 uLightPos[%d];",
                                   "uniform sampler2D uContent[%d];", "uniform sampler2DShadow uShadowMap[%d];",
                                   "uniform vec4 uData[%d];",         "uniform vec4 uProperties[%d];"};
    std::string text = "const int kStudySources = " + std::to_string(gStudyProjectorLimit) + ";\n";
    auto add = [&text](const char* format) {
        char line[48];
        std::snprintf(line, sizeof line, format, gStudyProjectorLimit);
        text += line;
        text += '\n';
    };
    if (vertexStage)
        for (const char* l : vertexLines) add(l);
    else
        for (const char* l : fragmentLines) add(l);
    return text;
}

std::optional<std::string> StageText(const char* file, const char* version, std::string& missing,
                                     std::optional<int> variant)
{
    std::optional<std::string> text = FindShaderSource(file);
    if (!text || text->empty())
    {
        missing = file;
        return std::nullopt;
    }
    if (!ExpandIncludes(*text, missing)) return std::nullopt;
    if (const std::size_t at = text->find(kStudyArraysMarker); at != std::string::npos)
    {
        const bool vertexStage = std::string_view(file).ends_with(".vert");
        text->replace(at, std::strlen(kStudyArraysMarker), StudyArrayDeclarations(vertexStage));
    }
    std::string head = std::string("#version ") + version + "\n";
    if (variant) head += "#define VX_VARIANT " + std::to_string(*variant) + "\n";
    return head + *text;
}
}  // namespace

int StudyProjectorLimit() { return gStudyProjectorLimit; }

void SetStudyProjectorLimit(int limit) { gStudyProjectorLimit = std::clamp(limit, 1, kMaxStudyProjectors); }

std::array<GlProgramRef, kBuiltinShaderCount>& BuiltinShaderPrograms() { return gPrograms; }

const char* BuiltinShaderName(int id)
{
    return id >= 0 && id < kBuiltinShaderCount ? kPrograms[id].name : "";
}

bool IsLibraryShader(int id) { return id >= 0 && id < kBuiltinShaderCount && kPrograms[id].vertex; }

void SetShaderSourceProvider(ShaderSourceProvider provider) { gProvider = std::move(provider); }

std::optional<std::string> FindShaderSource(const std::string& fileName)
{
    if (gProvider)
        if (std::optional<std::string> provided = gProvider(fileName)) return provided;
    for (const EmbeddedShaderFile& file : EmbeddedShaderFiles())
        if (fileName == file.name) return std::string(file.text);
    return std::nullopt;
}

namespace
{
// Builds program id, with "#define VX_VARIANT n" after each stage's version line when a variant
// is asked for; null (with the log line) when it cannot be built.
GlProgramRef BuildProgram(int id, std::optional<int> variant)
{
    const ProgramEntry& entry = kPrograms[id];
    if (!entry.vertex)
    {
        LogMessage("OpenGL", LogLevel_Error, "Shader %d (%s) is not part of this build", id, entry.name);
        return nullptr;
    }
    std::string missing;
    GlProgramSources sources;
    bool found = false;
    if (std::optional<std::string> vertex = StageText(entry.vertex, entry.version, missing, variant))
    {
        sources.vertex = std::move(*vertex);
        found = true;
        for (const char* optional : {entry.fragment, entry.geometry})
        {
            if (!optional) continue;
            std::optional<std::string> text = StageText(optional, entry.version, missing, variant);
            if (!text)
            {
                found = false;
                break;
            }
            (optional == entry.fragment ? sources.fragment : sources.geometry) = std::move(*text);
        }
    }
    if (!found)
    {
        LogMessage("OpenGL", LogLevel_Error, "Shader %d (%s): source \"%s\" not found", id, entry.name, missing.c_str());
        return nullptr;
    }
    switch (entry.output)
    {
    case Output_Drawn: break;
    case Output_SeparateFeedback:
        sources.feedbackVaryings = {"Coordinate", "Color"};
        sources.attribLocations = {{"VertexCoordinate", 0}, {"VertexColor", 1}};
        break;
    case Output_InterleavedFeedback:
        sources.feedbackVaryings = {"outColor"};
        sources.feedbackInterleaved = true;
        break;
    }
    std::string error;
    GlProgramRef program = GlProgram::Build(sources, &error);
    if (!program)
    {
        if (variant)
            LogMessage("OpenGL", LogLevel_Error, "Shader %d (%s) variant %d failed to build: %s", id, entry.name, *variant,
                       error.c_str());
        else
            LogMessage("OpenGL", LogLevel_Error, "Shader %d (%s) failed to build: %s", id, entry.name, error.c_str());
        return nullptr;
    }
    // The programs are the context's: they go when it goes.
    vxplatform::AddGlContextReleaseStep(&ReleaseBuiltinShaders);
    return program;
}
}  // namespace

void EnsureShader(int id)
{
    if (id < 0 || id >= kBuiltinShaderCount) return;
    if (GlProgramRef program = BuildProgram(id, std::nullopt)) gPrograms[static_cast<std::size_t>(id)] = std::move(program);
}

GlProgramRef UseBuiltinShaderVariant(int id, int variant)
{
    if (id < 0 || id >= kBuiltinShaderCount) return nullptr;
    GlProgramRef& entry = gVariants[{id, variant}];
    if (!entry) entry = BuildProgram(id, variant);
    return entry;
}

GlProgramRef UseBuiltinShader(int id)
{
    if (id < 0 || id >= kBuiltinShaderCount) return nullptr;
    GlProgramRef& entry = gPrograms[static_cast<std::size_t>(id)];
    if (!entry) EnsureShader(id);
    return entry;
}

void ReleaseBuiltinShaders()
{
    for (GlProgramRef& p : gPrograms) p.reset();
    gVariants.clear();
}
