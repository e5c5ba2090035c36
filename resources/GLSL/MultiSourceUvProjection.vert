// Bakes up to 16 projected contents into a surface's texture space. Each source gives one
// projected coordinate, or six for a cube of cameras; at most 24 in all. A coordinate carries
// its source (times 8) plus its face in z; unused ones have z = -1.
#include "Projection.glsl"
uniform mat4 ciModelViewProjection;
uniform mat4 ciModelMatrix;
uniform mat4 ciModelView;
uniform mat3 ciNormalMatrix;
uniform mat4 uProjectionMatrix[16];
uniform mat4 uViewMatrix[16];
uniform vec2 uType[16];
uniform int uSources;
in vec4 ciColor;
in vec4 ciPosition;
in vec2 ciTexCoord0;
in vec3 ciNormal;
out vec3 vWorldPosition;
out vec3 vWorldNormal;
out vec4 vCoord[24];

void main()
{
    vec4 world = ciModelMatrix * ciPosition;
    vWorldPosition = world.xyz / world.w;
    vWorldNormal = transpose(inverse(mat3(ciModelMatrix))) * ciNormal;
    for (int i = 0; i < 24; ++i) vCoord[i] = vec4(0.0, 0.0, -1.0, 0.0);
    int count = 0;
    for (int s = 0; s < 16 && s < uSources; ++s)
    {
        bool cube = uType[s].x > 0.0;
        int faces = cube ? 6 : 1;
        for (int f = 0; f < faces && count < 24; ++f)
        {
            mat4 turn = cube ? CubeFaceRotation(f, uType[s].y == 1.0) : mat4(1.0);
            vec4 c = kShadowBias * uProjectionMatrix[s] * turn * uViewMatrix[s] * world;
            vCoord[count] = vec4(c.x, c.y, float(s * 8 + f), c.w);
            ++count;
        }
    }
    gl_Position = UvUnwrapPosition(ciModelViewProjection, ciTexCoord0);
}
