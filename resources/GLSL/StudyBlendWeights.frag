// One projector's blend weight from the light-pass maps of all projectors that reach the
// surface: its own share of the light, each share ramped down near its frustum's edges.
uniform sampler2D uViewport[16];
uniform float uViewportLumens[16];
uniform bool flipCoordinates;
uniform int uSources;
uniform float uRampSize;
uniform bool uApplyGamma;
uniform bool uApplyDistance;
uniform float uGamma;
in vec4 vTexCoord0;
out vec4 oColor;

// Sampler arrays take constant indices only in this language version.
#define MAP_AT(k) if (source == k) return texture(uViewport[k], uv);
vec4 Map(int source, vec2 uv)
{
    MAP_AT(0) MAP_AT(1) MAP_AT(2) MAP_AT(3) MAP_AT(4) MAP_AT(5) MAP_AT(6) MAP_AT(7)
    MAP_AT(8) MAP_AT(9) MAP_AT(10) MAP_AT(11) MAP_AT(12) MAP_AT(13) MAP_AT(14) MAP_AT(15)
    return vec4(0.0);
}

float Ramp(vec2 c)
{
    float r = uRampSize;
    float ramp = 1.0;
    float edges[4] = float[4](c.x, 1.0 - c.x, c.y, 1.0 - c.y);
    for (int e = 0; e < 4; ++e)
        if (edges[e] < r) ramp *= clamp(edges[e] / r, 0.0, 1.0);
    return ramp;
}

float Share(int source, vec2 uv)
{
    vec4 m = Map(source, uv);
    // A texel the light does not reach is black: that source gives nothing here, whatever the
    // ramp and distance settings say of its (meaningless) coordinate.
    if (m.z <= 0.0) return 0.0;
    float share = uViewportLumens[source] * Ramp(m.xy);
    return uApplyDistance ? share * m.z : share;
}

void main()
{
    vec2 uv = vec2(vTexCoord0.x, flipCoordinates ? 1.0 - vTexCoord0.y : vTexCoord0.y);
    float self = Share(0, uv);
    float others = 0.0;
    for (int s = 1; s < 16 && s < uSources; ++s) others += Share(s, uv);
    float total = self + others;
    float value = total > 0.0 ? self / total : 0.0;
    if (uApplyGamma) value *= uGamma;
    oColor = vec4(value, value, value, 1.0);
}
