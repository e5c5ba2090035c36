// Cells alternating between a colour and transparent-looking black of that colour's alpha.
uniform vec4 uCol;
uniform ivec2 uRes;
in vec4 vTexCoord0;
out vec4 oColor;

void main()
{
    int cells = int(vTexCoord0.s * float(uRes.x)) + int(vTexCoord0.t * float(uRes.y));
    oColor = (cells % 2 == 0) ? vec4(0.0, 0.0, 0.0, uCol.a) : uCol;
}
