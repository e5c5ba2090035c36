// Flips where asked and applies a display gamma.
uniform sampler2D tex0;
uniform float uGamma;
uniform bool uFlipX;
uniform bool uFlipY;
in vec4 vTexCoord0;
out vec4 oColor;

void main()
{
    vec2 coord = vTexCoord0.st;
    if (uFlipX) coord.x = 1.0 - coord.x;
    if (uFlipY) coord.y = 1.0 - coord.y;
    vec4 c = texture(tex0, coord);
    if (uGamma > 0.0) c.rgb = pow(max(c.rgb, vec3(0.0)), vec3(1.0 / uGamma));
    oColor = c;
}
