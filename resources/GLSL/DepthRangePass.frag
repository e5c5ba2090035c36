// Grey by distance to the light over a depth range (1 at the near end, 0 at the far end),
// where the light reaches the surface's front; black elsewhere (a face turned away from the
// light takes none, as in the blend's light pass).
#include "Study.glsl"
uniform sampler2DShadow uShadowMap;
uniform vec4 uCutoffData;
uniform vec2 uDepthRange;  // near, far
uniform vec3 uLightPos;
uniform float uDepthBias;
in vec4 vShadowCoord;
in vec3 vWorldPosition;
in vec3 vWorldNormal;
out vec4 oColor;

void main()
{
    vec3 n = normalize(vWorldNormal);
    vec3 toLight = uLightPos - vWorldPosition;
    float d = length(toLight);
    vec3 l = toLight / max(d, 1e-6);
    vec3 p = vShadowCoord.xyz / vShadowCoord.w;
    float shadow = texture(uShadowMap, vec3(p.xy, p.z + uDepthBias));
    float cutoff = StudyCutoff(uCutoffData, n, l);
    float nl = dot(n, l);
    bool lit = nl > 0.0 && shadow > 0.0 && cutoff > 0.0 && vShadowCoord.w >= 0.0 && InsideUnitSquare(p.xy);
    float value = 0.0;
    if (lit && d >= uDepthRange.x && d <= uDepthRange.y)
    {
        float span = uDepthRange.y - uDepthRange.x;
        value = (span > 0.0 ? 1.0 - (d - uDepthRange.x) / span : 1.0) * cutoff;
    }
    oColor = vec4(value, value, value, 1.0);
}
