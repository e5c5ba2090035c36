// The two-component quad stage: only (s, t) of the texture coordinate goes on.
uniform mat4 ciModelViewProjection;
in vec4 ciPosition;
in vec2 ciTexCoord0;
out vec2 vTexCoord0;

void main()
{
    vTexCoord0 = ciTexCoord0;
    gl_Position = ciModelViewProjection * ciPosition;
}
