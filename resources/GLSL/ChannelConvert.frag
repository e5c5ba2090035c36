// Channel conversions of captured frames: red and blue swapped, or alpha forced to 1.
uniform sampler2D uTex0;
uniform int uConvert;
uniform bool uFlipy;
in vec2 vTexCoord0;
out vec4 oColor;

void main()
{
    vec2 uv = vTexCoord0;
    vec2 flipped = uFlipy ? vec2(uv.x, 1.0 - uv.y) : uv;
    if (uConvert == 2)
    {
        vec4 c = texture(uTex0, flipped);
        oColor = vec4(c.b, c.g, c.r, 1.0);
    }
    else if (uConvert == 3)
    {
        oColor = vec4(texture(uTex0, flipped).rgb, 1.0);
    }
    else
    {
        oColor = texture(uTex0, uv);
    }
}
