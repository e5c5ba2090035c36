// Where one projector lights a surface: (shadow-map u, v, brightness share), black where the
// light is blocked, behind the projector or outside its frustum.
#include "Study.glsl"
uniform sampler2DShadow uShadowMap;
uniform float ciElapsedSeconds;
uniform int uUseSimpleComp;
uniform vec4 uCutoffData;
uniform vec3 uLightPos;
uniform bool flipCoordinates;
uniform vec3 uData;  // half-angles of the field of view (radians), lumens
uniform float uDepthBias;
in vec4 vShadowCoord;
in vec3 vWorldPosition;
in vec3 vWorldNormal;
out vec4 oColor;

float ShadowAt(vec3 p, vec2 offsetTexels)
{
    vec2 texel = 1.0 / vec2(textureSize(uShadowMap, 0));
    return texture(uShadowMap, vec3(p.xy + offsetTexels * texel, p.z));
}

void main()
{
    vec3 n = normalize(vWorldNormal);
    vec3 toLight = uLightPos - vWorldPosition;
    float d = length(toLight);
    vec3 l = toLight / max(d, 1e-6);
    float nl = max(dot(n, l), 0.0);
    float lumens = uData.z;
    float area = tan(uData.x) * d * 2.0 * tan(uData.y) * d * 2.0;
    float multiplier = (nl == 0.0 || lumens <= 0.0 || area <= 0.0) ? 0.0 : min(lumens / area, lumens) / lumens;

    vec3 p = vShadowCoord.xyz / vShadowCoord.w;
    p.z += uDepthBias;
    float shadow = 0.0;
    if (uUseSimpleComp == 0)
        shadow = ShadowAt(p, vec2(0.0));
    else if (uUseSimpleComp == 1)
    {
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x) shadow += ShadowAt(p, vec2(x, y) * 2.0);
        shadow /= 9.0;
    }
    else
    {
        for (int k = 0; k < 32; ++k)
        {
            vec4 seed = vec4(gl_FragCoord.xyz, float(k) + ciElapsedSeconds);
            vec2 offset = (vec2(StudyRandom(seed), StudyRandom(seed.yxwz)) - 0.5) * 1.2;
            shadow += ShadowAt(p, offset);
        }
        shadow /= 32.0;
    }
    if (shadow > 0.0) shadow = 1.0;
    float cutoff = StudyCutoff(uCutoffData, n, l);
    bool lit = shadow > 0.0 && cutoff > 0.0;
    if (lit && vShadowCoord.w >= 0.0 && InsideUnitSquare(p.xy) && nl > 0.0)
        oColor = vec4(p.x, flipCoordinates ? 1.0 - p.y : p.y, multiplier * cutoff, 1.0);
    else
        oColor = vec4(0.0, 0.0, 0.0, 1.0);
}
