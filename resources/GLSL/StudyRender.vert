// The projection study: a surface seen from the viewer, with its coordinate in the shadow map of
// each study projector. The array declarations are inserted with the study-projector limit.
#include "Projection.glsl"
// <study arrays>
uniform mat4 ciModelMatrix;
uniform mat4 ciModelView;
uniform mat4 ciModelViewProjection;
uniform mat3 ciNormalMatrix;
uniform vec4 uSetup;  // w: the number of sources
in vec4 ciPosition;
in vec4 ciColor;
in vec3 ciNormal;
out vec3 vWorldPosition;
out vec3 vWorldNormal;
out vec4 vColor;

void main()
{
    vec4 world = ciModelMatrix * ciPosition;
    vWorldPosition = world.xyz / world.w;
    vWorldNormal = transpose(inverse(mat3(ciModelMatrix))) * ciNormal;
    vColor = ciColor;
    int sources = min(int(uSetup.w), kStudySources);
    for (int i = 0; i < kStudySources; ++i)
        vShadowCoord[i] = i < sources ? kShadowBias * uShadowMatrix[i] * world : vec4(0.0, 0.0, 0.0, -1.0);
    gl_Position = ciModelViewProjection * ciPosition;
}
