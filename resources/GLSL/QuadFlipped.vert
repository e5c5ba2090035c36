// The flipped quad stage: (u, 1 - v) goes on.
uniform mat4 ciModelViewProjection;
in vec4 ciPosition;
in vec2 ciTexCoord0;
out vec2 vTexCoord0;

void main()
{
    vTexCoord0 = vec2(ciTexCoord0.x, 1.0 - ciTexCoord0.y);
    gl_Position = ciModelViewProjection * ciPosition;
}
