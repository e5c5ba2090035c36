// Bakes one projected content into a surface's texture space.
#include "Projection.glsl"
#include "SingleSource.glsl"
uniform mat4 ciModelViewProjection;
uniform mat4 ciModelMatrix;
uniform mat4 uProjectionMatrix;
uniform mat4 uViewMatrix;
uniform vec2 uType;
in vec4 ciPosition;
in vec2 ciTexCoord0;
in vec3 ciNormal;
out vec3 vWorldPosition;
out vec3 vWorldNormal;
out vec4 vCoord[6];

void main()
{
    vec4 world = ciModelMatrix * ciPosition;
    vWorldPosition = world.xyz / world.w;
    vWorldNormal = transpose(inverse(mat3(ciModelMatrix))) * ciNormal;
    int count = SingleSourceFaceCount(uType);
    for (int f = 0; f < 6; ++f)
    {
        vec4 c = f < count ? kShadowBias * uProjectionMatrix * SingleSourceFaceRotation(f, uType) * uViewMatrix * world
                           : vec4(0.0, 0.0, 0.0, -1.0);
        if (uType.x != 4.0 && f < count) c.z = float(f);
        vCoord[f] = c;
    }
    gl_Position = UvUnwrapPosition(ciModelViewProjection, ciTexCoord0);
}
