/*
 * Assembles GLSL source text and turns it into programs for two jobs: shading a warped picture and
 * drawing control-point markers. Picture programs share one vertex shader and one fragment body; a
 * short prefix of #define lines, put together per request, decides which parts of that body are
 * compiled. The marker program has fixed sources. Both kinds pass through a single helper that
 * sets the instance attribute locations, builds, and prints a failure. No state is kept here
 * between calls, so a caller that wants to reuse a program has to hold on to the returned
 * reference.
 */
#include "mapping/warping/WarpShaders.h"

#include "core/util/ConsolePrint.h"
#include "mapping/warping/WarpGl.h"

#include <string>

namespace warping
{
namespace
{
// The vertex shader both families share: tc0 is the mesh (or rectangle) coordinate, tc1 the
// sampled one inside the chosen sub-rectangle of the texture.
const char* kWarpVertex = R"(#version 150
uniform mat4 ciModelViewProjection;
uniform vec4 uCoords;
uniform vec4 uColor;
in vec4 ciPosition;
in vec4 ciTexCoord0;
out vec2 vTexCoord0;
out vec2 vTexCoord1;
out vec4 vColor;
void main()
{
    vTexCoord0 = ciTexCoord0.st;
    vTexCoord1 = ciTexCoord0.st * uCoords.zw + uCoords.xy;
    vColor = uColor;
    gl_Position = ciModelViewProjection * ciPosition;
}
)";

// The blend computation. SAMPLER picks the texture kind; MESH selects the mesh family (v runs
// from 1 at the top row, a soft-edge switch and a grid overlay) over the perspective family
// (v runs from 0 at the top, the soft edge always applies); PER_CHANNEL gives luminance and
// gamma per colour channel instead of one value for all three.
const char* kWarpFragmentBody = R"(
uniform vec4 uExtends;
uniform vec3 uLuminance;
uniform vec3 uGamma;
uniform vec4 uEdges;
uniform float uExponent;
uniform bool uEditMode;
uniform bool uGammaMode;
uniform bool uSoftedge;
uniform bool uTransparent;
in vec2 vTexCoord0;
in vec2 vTexCoord1;
in vec4 vColor;
out vec4 oColor;

// Both halves of the ramp raise the distance from their own end to the same power, so one
// power serves both.
vec3 Ramp(float a, vec3 lum)
{
    bool lower = a < 0.5;
    float p = pow(lower ? 2.0 * a : 2.0 * (1.0 - a), uExponent);
    return lower ? lum * p : vec3(1.0) - (vec3(1.0) - lum) * p;
}

void main()
{
    vec4 c = texture(uTex0, vTexCoord1);
    if (!uTransparent)
    {
        c.rgb *= c.a;
        c.a = 1.0;
    }
    float u = vTexCoord0.x;
#if MESH && !RECTANGLE
    // Mesh v is 1 on the top row.
    float top = 1.0 - vTexCoord0.y;
#else
    // The perspective's v runs from 0 at the top. The rectangle-texture mesh takes its top
    // distance from v as well: with its v of 1 on the top row, its "top" band lies along the
    // bottom of the picture.
    float top = vTexCoord0.y;
#endif
    vec4 edgeCoord = vec4(u, top, u, top);

#if GAMMA_TEST
    if (uGammaMode)
    {
        float x = gl_FragCoord.x, y = gl_FragCoord.y;
        float b = mod(floor(x / 64.0) + floor(y / 64.0), 2.0);
        float r = mod(x + y, 2.0);
        int k = int(mod(floor(x / 128.0) + 2.0 * floor(y / 128.0), 4.0));
        vec3 base = k == 0 ? vec3(1, 0, 0) : k == 1 ? vec3(0, 1, 0) : k == 2 ? vec3(0, 0, 1) : vec3(1);
        c.rgb = pow(mix(0.5 * base, r * base, b), vec3(1.0) / uGamma);
    }
    else
#endif
    {
#if MESH
        bool soft = uSoftedge;
#else
        bool soft = true;
#endif
#if SOFT_EDGES
        float a = 1.0;
        if (soft)
        {
            vec4 e = uEdges;
            if (e.x > 0.0) a *= clamp(u / e.x, 0.0, 1.0);
            if (e.y > 0.0) a *= clamp(top / e.y, 0.0, 1.0);
            if (e.z < 1.0) a *= clamp((1.0 - u) / (1.0 - e.z), 0.0, 1.0);
            if (e.w < 1.0) a *= clamp((1.0 - top) / (1.0 - e.w), 0.0, 1.0);
        }
#if PER_CHANNEL
        vec3 blend = Ramp(a, uLuminance);
        vec3 factor = clamp(pow(blend, vec3(1.0) / uGamma), 0.0, 1.0);
#else
        vec3 blend = Ramp(a, vec3(uLuminance.x));
        vec3 factor = vec3(clamp(pow(blend.x, 1.0 / uGamma.x), 0.0, 1.0));
#endif
#if TRANSPARENT_DIVIDES
        if (uTransparent)
        {
            // Alpha carries the ramp; where the ramp is 0 nothing is left to divide.
            c.a *= factor.r;
            c.rgb = vec3(factor.r > 0.0 ? c.r / factor.r : 0.0, factor.g > 0.0 ? c.g / factor.g : 0.0,
                         factor.b > 0.0 ? c.b / factor.b : 0.0);
        }
        else
            c.rgb *= factor;
#else
        c.rgb *= factor;
#endif
#endif
    }

#if EDIT_MODE
    if (uEditMode)
    {
#if MESH
        vec2 q = vTexCoord0 * uExtends.xy / uExtends.zw;
        vec2 g = abs(fract(q - 0.5) - 0.5) / (2.0 * fwidth(q));
        float line = min(g.x, g.y);
        c = mix(c, vColor, 1.0 - min(line, 1.0));
#endif
        vec4 dist = abs(edgeCoord - uEdges);
        vec4 wv = 0.5 * fwidth(dist);
        // The number of boundary lines the fragment lies on, 0 to 4: where two cross, the mix
        // goes past the line colour (a fixed-point target holds it at the line colour).
        float n = dot(step(dist, wv), vec4(1.0));
#if MESH && RECTANGLE
        // The rectangle-texture mesh leaves the alpha as the shading made it.
        c.rgb = mix(c.rgb, vec3(0.0, 1.0, 1.0), n);
#else
        c = mix(c, vec4(0.0, 1.0, 1.0, 1.0), n);
#endif
    }
#endif
    oColor = c;
}
)";

// Puts the prefix in front of the shared body, so the body can test its switches with #if. Each
// switch is written out as 0 or 1, never left undefined, because GLSL does not treat an undefined
// name in #if as 0 the way C++ does.
std::string FragmentSource(bool rectangle, bool mesh, unsigned branches)
{
    // GLSL accepts only comments and white space before #version, so this has to stay the first
    // piece; the body carries no version line of its own.
    std::string s = "#version 150\n";
    // A branch on a uniform still costs its work on every pixel where the shading runs with
    // lane masks (as on llvmpipe), so a variant leaves out the branches its draw never takes.
    s += (branches & WarpBranch_GammaTest) ? "#define GAMMA_TEST 1\n" : "#define GAMMA_TEST 0\n";
    s += (branches & WarpBranch_EditMode) ? "#define EDIT_MODE 1\n" : "#define EDIT_MODE 0\n";
    // Dropping this block also drops luminance and gamma, which is harmless at full ramp: with a =
    // 1 and a positive exponent, Ramp takes its upper half, p = pow(0, uExponent) = 0, the blend
    // is 1 and so is the factor. Luminance sets the middle of the ramp: at a = 0.5, p is 1 and the
    // blend equals uLuminance.
    s += (branches & WarpBranch_SoftEdges) ? "#define SOFT_EDGES 1\n" : "#define SOFT_EDGES 0\n";
    // The body's texture() call compiles for either sampler, but the coordinates differ: sampler2D
    // takes 0 to 1, sampler2DRect takes texels. The uCoords offset and scale must therefore match
    // the texture kind.
    s += rectangle ? "uniform sampler2DRect uTex0;\n" : "uniform sampler2D uTex0;\n";
    s += mesh ? "#define MESH 1\n" : "#define MESH 0\n";
    // Together with MESH this also picks the direction of the top distance and whether the edit
    // overlay touches alpha.
    s += rectangle ? "#define RECTANGLE 1\n" : "#define RECTANGLE 0\n";
    // The 2D mesh program uses one luminance and gamma for all channels.
    s += (mesh && !rectangle) ? "#define PER_CHANNEL 0\n" : "#define PER_CHANNEL 1\n";
    // Only the 2D perspective program gets the dividing path, and it matters only with SOFT_EDGES
    // on and uTransparent set. The other three combinations multiply the colour by the factor and
    // leave alpha alone.
    s += (!mesh && !rectangle) ? "#define TRANSPARENT_DIVIDES 1\n" : "#define TRANSPARENT_DIVIDES 0\n";
    s += kWarpFragmentBody;
    return s;
}

// Each instance scales and moves one shared shape: with iPositionScale = (100, 50, 10, _), the
// vertex (1, 1) lands at (110, 60). The w component is not read.
const char* kMarkerVertex = R"(#version 150
uniform mat4 ciViewProjection;
uniform vec4 uColor;
in vec4 ciPosition;
in vec4 ciTexCoord0;
in vec4 iPositionScale;
in vec4 iColor;
out vec4 vColor;
out vec2 vTexCoord0;
void main()
{
    // Markers sit in window pixels of the current view: the model matrix is not applied.
    gl_Position = ciViewProjection * vec4(ciPosition.xy * iPositionScale.z + iPositionScale.xy, ciPosition.zw);
    vColor = uColor * iColor;
    vTexCoord0 = ciTexCoord0.st;
}
)";

const char* kMarkerFragment = R"(#version 150
in vec4 vColor;
in vec2 vTexCoord0;
out vec4 oColor;
void main()
{
    vec2 uv = vTexCoord0 * 2.0 - 1.0;
    float d = dot(uv, uv);
    // The marker is drawn over the square around its disc.
    if (d > 1.0) discard;
    float rim = smoothstep(0.7, 0.8, d) + smoothstep(0.3, 0.4, d) - smoothstep(0.5, 0.6, d) + (1.0 - smoothstep(0.0, 0.1, d));
    oColor = mix(vec4(0.0, 0.0, 0.0, 0.25), vColor, rim);
}
)";

// Changes the caller's sources by replacing their attribLocations. The result is null on failure,
// so callers must test it before use.
GlProgramRef BuildOrReport(GlProgramSources& sources, const char* what)
{
    // GL applies a chosen attribute location only at link time, so these are set before the build.
    // Only the marker's vertex shader declares the two names.
    sources.attribLocations = {{"iPositionScale", warpgl::Attrib_InstancePositionScale},
                               {"iColor", warpgl::Attrib_InstanceColor}};
    std::string error;
    GlProgramRef program = GlProgram::Build(sources, &error);
    if (!program) ConsolePrint("%s shader: %s", what, error.c_str());
    return program;
}
}  // namespace

GlProgramRef BuildWarpProgram(bool rectangle, bool mesh, unsigned branches)
{
    GlProgramSources sources;
    sources.vertex = kWarpVertex;
    sources.fragment = FragmentSource(rectangle, mesh, branches);
    // The label names the family alone; a printed error does not tell which texture kind or branch
    // set failed.
    return BuildOrReport(sources, mesh ? "Warp mesh" : "Warp perspective");
}

GlProgramRef BuildMarkerProgram()
{
    GlProgramSources sources;
    sources.vertex = kMarkerVertex;
    sources.fragment = kMarkerFragment;
    return BuildOrReport(sources, "Warp marker");
}

// Gives out the same text that BuildWarpProgram compiles, without needing a GL context.
std::string WarpFragmentSource(bool rectangle, bool mesh, unsigned branches)
{
    return FragmentSource(rectangle, mesh, branches);
}
}  // namespace warping
