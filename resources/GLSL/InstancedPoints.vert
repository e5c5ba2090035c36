// One mesh drawn once per instance, moved by the instance's position.
uniform mat4 ciModelViewProjection;
uniform mat3 ciNormalMatrix;
in vec4 ciPosition;
in vec3 ciNormal;
in vec4 ciColor;
in vec3 vInstancePosition;  // advances once per instance
out vec3 vNormal;
out vec4 vColor;

void main()
{
    vNormal = ciNormalMatrix * ciNormal;
    vColor = ciColor;
    gl_Position = ciModelViewProjection * (ciPosition + vec4(vInstancePosition, 0.0));
}
