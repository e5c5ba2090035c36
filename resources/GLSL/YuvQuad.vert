// The YUV frame stage: the rectangle is given in clip space, no matrices.
in vec4 ciPosition;
in vec4 ciTexCoord0;
out vec2 texcoord;

void main()
{
    texcoord = ciTexCoord0.xy;
    gl_Position = ciPosition;
}
