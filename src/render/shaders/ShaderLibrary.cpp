#include "render/shaders/ShaderLibrary.h"

#include "core/util/LogMessage.h"
#include "render/shaders/EmbeddedShaderFiles.h"

#include <cstring>

namespace
{
// The shared vertex stages.
constexpr const char* kStandard = "Quad.vert";          // ciTexCoord0 passed on with 4 components
constexpr const char* kTwoComponent = "Quad2.vert";     // only its first two components
constexpr const char* kFlipped = "QuadFlipped.vert";    // (u, 1 - v)

struct ProgramEntry
{
    const char* name;
    const char* vertex;    // null: not a program of this library (SMAA, stage and projection)
    const char* fragment;
};

// Laid out by id; the fragment file of a library program is named after it.
constexpr ProgramEntry kPrograms[kBuiltinShaderCount] = {
    /*  0 */ {"TextureMultiply", kStandard, "TextureMultiply.frag"},
    /*  1 */ {"CursorCrosshair", kStandard, "CursorCrosshair.frag"},
    /*  2 */ {"InstancedPoints", nullptr, nullptr},
    /*  3 */ {"TextureWithFallback", kTwoComponent, "TextureWithFallback.frag"},
    /*  4 */ {"TexturedSurface", nullptr, nullptr},
    /*  5 */ {"RangeShadedSurface", nullptr, nullptr},
    /*  6 */ {"FlatColorSurface", nullptr, nullptr},
    /*  7 */ {"MultiSourceUvProjection", nullptr, nullptr},
    /*  8 */ {"WireframeOverlay", nullptr, nullptr},
    /*  9 */ {"TextureBlend", kStandard, "TextureBlend.frag"},
    /* 10 */ {"TextureLayerStack", kStandard, "TextureLayerStack.frag"},
    /* 11 */ {"FrustumFade", nullptr, nullptr},
    /* 12 */ {"ChannelConvert", kTwoComponent, "ChannelConvert.frag"},
    /* 13 */ {"FlipVertical", kStandard, "FlipVertical.frag"},
    /* 14 */ {"SampleAtPoints", nullptr, nullptr},
    /* 15 */ {"PlaneProjectPoints", nullptr, nullptr},
    /* 16 */ {"InstancedColorModels", nullptr, nullptr},
    /* 17 */ {"CubeToEquirect", kStandard, "CubeToEquirect.frag"},
    /* 18 */ {"CrossToCubeFaces", kStandard, "CrossToCubeFaces.frag"},
    /* 19 */ {"StudyLightPass", nullptr, nullptr},
    /* 20 */ {"StudyBlendWeights", nullptr, nullptr},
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
    /* 31 */ {"StudyRender", nullptr, nullptr},
    /* 32 */ {"ChromaKey", kStandard, "ChromaKey.frag"},
    /* 33 */ {"ChromaKeyMaskBlur", kStandard, "ChromaKeyMaskBlur.frag"},
    /* 34 */ {"LumaKeyHard", kStandard, "LumaKeyHard.frag"},
    /* 35 */ {"LumaKeySoft", kStandard, "LumaKeySoft.frag"},
    /* 36 */ {"LutCells2d", kStandard, "LutCells2d.frag"},
    /* 37 */ {"Lut3d", kStandard, "Lut3d.frag"},
    /* 38 */ {"InstancedMarkers", nullptr, nullptr},
    /* 39 */ {"BrownDistort", kStandard, "BrownDistort.frag"},
    /* 40 */ {"SoftEdgeQuad", kTwoComponent, "SoftEdgeQuad.frag"},
    /* 41 */ {"TextureCrossfade", kStandard, "TextureCrossfade.frag"},
    /* 42 */ {"SobelEdges", kStandard, "SobelEdges.frag"},
    /* 43 */ {"FittedTextureBlend", kStandard, "FittedTextureBlend.frag"},
    /* 44 */ {"SampleAtUvs", nullptr, nullptr},
    /* 45 */ {"DepthRangePass", nullptr, nullptr},
    /* 46 */ {"Checkerboard", kStandard, "Checkerboard.frag"},
    /* 47 */ {"SupersampleFilter", kStandard, "SupersampleFilter.frag"},
    /* 48 */ {"SingleSourceUvProjection", nullptr, nullptr},
    /* 49 */ {"ChannelMixer", kStandard, "ChannelMixer.frag"},
    /* 50 */ {"MinMaxFilter", kStandard, "MinMaxFilter.frag"},
    /* 51 */ {"AlphaFromMask", kStandard, "AlphaFromMask.frag"},
    /* 52 */ {"SmaaEdges", nullptr, nullptr},
    /* 53 */ {"SmaaWeights", nullptr, nullptr},
    /* 54 */ {"SmaaNeighbourhoodBlend", nullptr, nullptr},
    /* 55 */ {"GammaFlip", kStandard, "GammaFlip.frag"},
    /* 56 */ {"Vignette", kStandard, "Vignette.frag"},
    /* 57 */ {"LensDistort", kStandard, "LensDistort.frag"},
    /* 58 */ {"InverseAlphaFlatten", kStandard, "InverseAlphaFlatten.frag"},
};

// Programs 9 and 43 share the blend-mode functions; their fragment files include this one.
constexpr const char* kIncludeDirective = "#include \"";

// Never destroyed: at process exit there is no GL context left to delete programs in, and the
// driver frees them with the context.
std::array<GlProgramRef, kBuiltinShaderCount>& gPrograms = *new std::array<GlProgramRef, kBuiltinShaderCount>();
ShaderSourceProvider gProvider;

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

std::optional<std::string> StageText(const char* file, std::string& missing)
{
    std::optional<std::string> text = FindShaderSource(file);
    if (!text || text->empty())
    {
        missing = file;
        return std::nullopt;
    }
    if (!ExpandIncludes(*text, missing)) return std::nullopt;
    // Every library program is GLSL 1.50 (core).
    return "#version 150\n" + *text;
}
}  // namespace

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

void EnsureShader(int id)
{
    if (id < 0 || id >= kBuiltinShaderCount) return;
    const ProgramEntry& entry = kPrograms[id];
    if (!entry.vertex)
    {
        LogMessage("OpenGL", LogLevel_Error, "Shader %d (%s) is not part of this build", id, entry.name);
        return;
    }
    std::string missing;
    std::optional<std::string> vertex = StageText(entry.vertex, missing);
    std::optional<std::string> fragment = vertex ? StageText(entry.fragment, missing) : std::nullopt;
    if (!vertex || !fragment)
    {
        LogMessage("OpenGL", LogLevel_Error, "Shader %d (%s): source \"%s\" not found", id, entry.name, missing.c_str());
        return;
    }
    GlProgramSources sources;
    sources.vertex = std::move(*vertex);
    sources.fragment = std::move(*fragment);
    std::string error;
    GlProgramRef program = GlProgram::Build(sources, &error);
    if (!program)
    {
        LogMessage("OpenGL", LogLevel_Error, "Shader %d (%s) failed to build: %s", id, entry.name, error.c_str());
        return;
    }
    gPrograms[static_cast<std::size_t>(id)] = std::move(program);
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
}
