// Stage surfaces: position, texture coordinate and view-space normal.
uniform mat4 ciModelViewProjection;
uniform mat3 ciNormalMatrix;
in vec4 ciPosition;
in vec2 ciTexCoord0;
in vec3 ciNormal;
out vec2 vTexCoord0;
out vec3 vNormal;

void main()
{
    vTexCoord0 = ciTexCoord0;
    vNormal = ciNormalMatrix * ciNormal;
    gl_Position = ciModelViewProjection * ciPosition;
}
