// A gradient inside a polygon mask (red = 1), white elsewhere; red carries 1 - green.
uniform sampler2D uMask;
in vec4 vTexCoord0;
out vec4 oColor;

#include "Gradient.glsl"

void main()
{
    vec2 uv = vTexCoord0.st;
    if (texture(uMask, uv).r != 1.0)
    {
        oColor = vec4(1.0);
        return;
    }
    vec4 g = GradientColour(uv);
    oColor = vec4(1.0 - g.g, g.g, 0.0, g.a);
}
