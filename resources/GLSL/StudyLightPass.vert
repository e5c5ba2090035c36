// A surface seen from the viewer, with its coordinate in one light's shadow map.
#include "Projection.glsl"
uniform mat4 ciModelViewProjection;
uniform mat4 ciModelMatrix;
uniform mat4 ciModelView;
uniform mat3 ciNormalMatrix;
uniform mat4 uProjectionMatrix;
uniform mat4 uViewMatrix;
in vec4 ciPosition;
in vec3 ciNormal;
out vec4 vShadowCoord;
out vec3 vWorldPosition;
out vec3 vWorldNormal;

void main()
{
    vec4 world = ciModelMatrix * ciPosition;
    vWorldPosition = world.xyz / world.w;
    vWorldNormal = transpose(inverse(mat3(ciModelMatrix))) * ciNormal;
    vShadowCoord = kShadowBias * uProjectionMatrix * uViewMatrix * world;
    gl_Position = ciModelViewProjection * ciPosition;
}
