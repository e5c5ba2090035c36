// Mode 0: the last source that reaches a texel (and faces it) gives its colour; any other mode
// adds the sources up.
#include "Projection.glsl"
uniform sampler2D uContent[16];
uniform vec3 uLightPos[16];
uniform vec2 uType[16];
uniform bool uApplyShading;
uniform int uMode;
uniform bool flipCoordinates;
in vec3 vWorldPosition;
in vec3 vWorldNormal;
in vec4 vCoord[24];
out vec4 oColor;

// Sampler arrays take constant indices only in this language version.
#define CONTENT_AT(k) if (source == k) return texture(uContent[k], uv);
vec4 Content(int source, vec2 uv)
{
    CONTENT_AT(0) CONTENT_AT(1) CONTENT_AT(2) CONTENT_AT(3) CONTENT_AT(4) CONTENT_AT(5) CONTENT_AT(6) CONTENT_AT(7)
    CONTENT_AT(8) CONTENT_AT(9) CONTENT_AT(10) CONTENT_AT(11) CONTENT_AT(12) CONTENT_AT(13) CONTENT_AT(14) CONTENT_AT(15)
    return vec4(0.0);
}

void main()
{
    vec3 colour = vec3(0.0);
    vec3 n = normalize(vWorldNormal);
    for (int i = 0; i < 24; ++i)
    {
        vec4 c = vCoord[i];
        if (c.z < -0.5 || c.w < 0.0) continue;
        vec2 p = c.xy / c.w;
        if (!(p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0)) continue;
        int code = int(c.z + 0.5);
        int s = code / 8;
        int face = code - s * 8;
        vec2 type = uType[s];
        // Fixtures map the whole image and the cube and sphere layouts only: the other forms'
        // faces would land turned copies of their image.
        if (type.x != 0.0 && type.x != 1.0 && type.x != 2.0) continue;
        vec2 uv = p;
        if (type.x == 1.0)
            uv = CubeCrossUv(face, p, type.y == 1.0);
        else if (type.x == 2.0)
            uv = EquirectUv(CubeFaceRotation(face, type.y == 1.0), p);
        // An image's right and top edges belong to the image laid next to it: with the
        // sources added, a texel on the seam of two would take both.
        if (!(uv.x >= 0.0 && uv.x < 1.0 && uv.y >= 0.0 && uv.y < 1.0)) continue;
        float nl = max(dot(n, normalize(uLightPos[s] - vWorldPosition)), 0.0);
        if (nl > 0.0 && !uApplyShading) nl = 1.0;
        if (flipCoordinates) uv.y = 1.0 - uv.y;
        if (type.y == 1.0) uv.x = 1.0 - uv.x;
        vec3 contribution = Content(s, uv).rgb * nl;
        if (nl > 0.0) colour = uMode == 0 ? contribution : colour + contribution;
    }
    oColor = vec4(colour, 1.0);
}
