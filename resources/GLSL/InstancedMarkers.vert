// One marker mesh per instance, placed by the instance's transform; an instance with an error
// code is drawn in the warning red.
uniform mat4 ciModelViewProjection;
uniform mat3 ciNormalMatrix;
in vec4 ciPosition;
in vec3 ciNormal;
in vec4 ciColor;
in mat4 vInstanceTM;   // per instance
in float vErrorCode;   // per instance
out vec3 vNormal;
out vec4 vColor;

void main()
{
    vNormal = ciNormalMatrix * (mat3(vInstanceTM) * ciNormal);
    vColor = vErrorCode != 0.0 ? vec4(0.93, 0.11, 0.14, 1.0) : ciColor;
    gl_Position = ciModelViewProjection * vInstanceTM * ciPosition;
}
