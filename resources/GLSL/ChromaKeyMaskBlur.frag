// Blurs the keyed picture over a disc, leaving keyed-out (mask red 0) samples out of the sum.
uniform sampler2D tex0;
uniform sampler2D tex1;  // mask
uniform vec2 resolution;
uniform int radius;
in vec4 vTexCoord0;
out vec4 oColor;

void main()
{
    vec2 uv = vTexCoord0.st;
    vec4 centre = texture(tex0, uv);
    if (radius < 1 || resolution.x <= 0.0 || resolution.y <= 0.0)
    {
        oColor = centre;
        return;
    }
    float r = float(radius);
    vec2 px = 1.0 / resolution;
    vec4 sum = vec4(0.0);
    int blurred = 0;
    int kept = 0;
    for (int y = -radius; y <= radius; ++y)
    {
        for (int x = -radius; x <= radius; ++x)
        {
            float d2 = float(x * x + y * y);
            if (d2 > r * r) continue;
            vec2 c = uv + vec2(float(x), float(y)) * px;
            if (texture(tex1, c).r == 0.0)
            {
                ++blurred;
                continue;
            }
            float w = 0.3780 / pow(r, 1.975) * exp(-d2 / (2.0 * r * r));
            sum += texture(tex0, c) * w;
            ++kept;
        }
    }
    if (blurred == 0) oColor = centre;
    else if (kept == 0) oColor = vec4(0.0);
    else oColor = vec4(sum.rgb, sum.a / float(blurred));
}
