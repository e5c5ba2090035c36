// Stage surfaces with a vertex colour.
uniform mat4 ciModelViewProjection;
uniform mat3 ciNormalMatrix;
in vec4 ciPosition;
in vec2 ciTexCoord0;
in vec3 ciNormal;
in vec4 ciColor;
out vec2 vTexCoord0;
out vec3 vNormal;
out vec4 vColor;

void main()
{
    vTexCoord0 = ciTexCoord0;
    vNormal = ciNormalMatrix * ciNormal;
    vColor = ciColor;
    gl_Position = ciModelViewProjection * ciPosition;
}
