// The projection study's picture: per projector its content (or a checker, or its shadow alone)
// where it reaches the surface unblocked, summed with alpha counting the projectors; or a heat
// map of the illuminance.
#include "Study.glsl"
// <study arrays>
uniform float ciElapsedSeconds;
uniform vec4 uSetup;        // shadow filter, display mode, depth bias, source count
uniform vec4 uRandomSetup;  // sample count, random spread, slope mix, lux of full scale
uniform bool uIgnoreNormals;
in vec3 vWorldPosition;
in vec3 vWorldNormal;
in vec4 vColor;
out vec4 oColor;

// Lookups take the projector's coordinate before its perspective divide (sc): the depth bias
// and the random offsets are added to it there, so both shrink with the distance to the
// projector as its depth and its image do; a bias added after the divide would span metres of
// depth far from the lens and wipe out the shadow of anything near a surface.
float ShadowAt(int i, vec4 sc, vec2 offsetTexels)
{
    vec2 texel = 1.0 / vec2(textureSize(uShadowMap[i], 0));
    return texture(uShadowMap[i], vec3(sc.xy / sc.w + offsetTexels * texel, sc.z / sc.w));
}

float ShadowAtShifted(int i, vec4 sc, vec2 offset)
{
    return texture(uShadowMap[i], vec3((sc.xy + offset) / sc.w, sc.z / sc.w));
}

float Shadow(int i, vec4 sc, vec3 n, vec3 l)
{
    int filterMode = int(uSetup.x);
    float shadow = 0.0;
    if (filterMode == 0)
        shadow = ShadowAt(i, sc, vec2(0.0));
    else if (filterMode == 1)
    {
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x) shadow += ShadowAt(i, sc, vec2(x, y) * 2.0);
        shadow /= 9.0;
    }
    else if (filterMode == 2)
    {
        const float offsets[4] = float[4](-4.0, -2.0, 2.0, 4.0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) shadow += ShadowAt(i, sc, vec2(offsets[x], offsets[y]));
        shadow /= 16.0;
    }
    else
    {
        float cosAlpha = clamp(dot(n, l), 0.0, 1.0);
        float alpha = acos(cosAlpha);
        vec2 slopeBias = vec2(sin(alpha), min(2.0, tan(alpha)));
        vec2 spread = mix(vec2(uRandomSetup.y), slopeBias, uRandomSetup.z);
        int samples = max(int(uRandomSetup.x), 1);
        for (int k = 0; k < samples; ++k)
        {
            vec4 seed = vec4(gl_FragCoord.xyz, float(k) + ciElapsedSeconds);
            vec2 offset = (vec2(StudyRandom(seed), StudyRandom(seed.yxwz)) - 0.5) * spread;
            shadow += ShadowAtShifted(i, sc, offset);
        }
        shadow /= float(samples);
    }
    return shadow;
}

void main()
{
    int displayMode = int(uSetup.y);
    int sources = min(int(uSetup.w), kStudySources);
    vec3 n = normalize(vWorldNormal);
    vec4 sum = vec4(0.0);
    float lux = 0.0;
    for (int i = 0; i < sources; ++i)
    {
        vec3 toLight = uLightPos[i].xyz - vWorldPosition;
        float d = length(toLight);
        vec3 l = toLight / max(d, 1e-6);
        float nl = max(dot(n, l), 0.0);
        if (uIgnoreNormals || nl > 0.0) nl = 1.0;
        vec4 sc = vShadowCoord[i];
        sc.z += uSetup.z;
        vec3 p = sc.xyz / sc.w;
        float shadow = Shadow(i, sc, n, l) * nl;
        vec3 colour = vec3(0.0);
        if (vShadowCoord[i].w >= 0.0 && InsideUnitSquare(p.xy))
        {
            vec4 content = texture(uContent[i], p.xy);
            colour = content.rgb;
            if (displayMode == 3)
            {
                vec2 res = uProperties[i].xy;
                float size = max(uData[0].w, 1e-6);
                colour = mod(floor(res.x * p.x / size) + floor(res.y * p.y / size), 2.0) * uData[i].rgb;
            }
            if (displayMode == 2)
            {
                vec2 h = uProperties[i].zw;
                float area = tan(h.x) * d * 2.0 * tan(h.y) * d * 2.0;
                if (area > 0.0) lux += uLightPos[i].w * content.r / area * nl * shadow;
            }
        }
        else
            shadow = 0.0;
        sum += displayMode == 1 ? vec4(vec3(shadow), 1.0) : vec4(shadow * colour, 1.0);
    }
    if (displayMode == 2)
    {
        float f = lux / max(uRandomSetup.w, 1e-6);
        vec3 heat = f < 0.5 ? mix(vec3(0.0, 0.0, 1.0), vec3(0.0, 1.0, 0.0), clamp(f / 0.5, 0.0, 1.0))
                            : mix(vec3(0.0, 1.0, 0.0), vec3(1.0, 0.0, 0.0), clamp((f - 0.5) / 0.5, 0.0, 1.0));
        sum = vec4(heat, 1.0);
    }
    oColor = sum;
}
