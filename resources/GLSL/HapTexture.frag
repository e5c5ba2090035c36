// A HAP texture shown as it is (DXT1, DXT5, RGTC1 alpha).
uniform sampler2D tex0;
in vec4 vTexCoord0;
out vec4 oColor;

void main()
{
    oColor = texture(tex0, vTexCoord0.st);
}
