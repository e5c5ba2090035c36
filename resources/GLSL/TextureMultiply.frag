// Flips the coordinate where asked and multiplies the texel by per-channel factors.
uniform sampler2D tex0;
uniform vec4 uMultipliers;
uniform bool uFlipX;
uniform bool uFlipY;
in vec4 vTexCoord0;
out vec4 oColor;

void main()
{
    vec2 coord = vTexCoord0.st;
    if (uFlipX) coord.x = 1.0 - coord.x;
    if (uFlipY) coord.y = 1.0 - coord.y;
    oColor = texture(tex0, coord) * uMultipliers;
}
