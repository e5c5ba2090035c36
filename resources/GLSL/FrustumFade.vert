// Frustum lines that fade out towards their far ends.
uniform mat4 ciModelViewProjection;
uniform float init;  // the length at which a line has faded out
in vec4 ciPosition;
out float vFade;

void main()
{
    vFade = 1.0 - length(ciPosition.xyz) / init;
    gl_Position = ciModelViewProjection * ciPosition;
}
