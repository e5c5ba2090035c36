// The YUV frame stage: the rectangle is given in clip space, no matrices.
in vec4 ciPosition;
in vec4 ciTexCoord0;
out vec2 texcoord;
// Set: the picture's first row at the top of clip space, for targets that hold pictures upright.
uniform bool uFirstRowAtTop;

void main()
{
    texcoord = ciTexCoord0.xy;
    gl_Position = uFirstRowAtTop ? vec4(ciPosition.x, -ciPosition.y, ciPosition.zw) : ciPosition;
}
