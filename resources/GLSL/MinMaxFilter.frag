// Per-channel minimum (erode) or maximum over a square kernel.
uniform sampler2D tex0;
uniform vec2 fboSize;
uniform int kernelSize;
uniform bool kernelMin;
in vec4 vTexCoord0;
out vec4 oColor;

void main()
{
    vec2 uv = vTexCoord0.st;
    vec2 px = 1.0 / max(fboSize, vec2(1.0));
    vec4 result = texture(tex0, uv);
    int half_ = max(kernelSize, 0) / 2;
    vec4 outside = kernelMin ? vec4(1.0) : vec4(0.0, 0.0, 0.0, 1.0);
    for (int y = -half_; y <= half_; ++y)
    {
        for (int x = -half_; x <= half_; ++x)
        {
            vec2 c = uv + vec2(float(x), float(y)) * px;
            bool inside = all(greaterThanEqual(c, vec2(0.0))) && all(lessThanEqual(c, vec2(1.0)));
            vec4 s = inside ? texture(tex0, c) : outside;
            result = kernelMin ? min(result, s) : max(result, s);
        }
    }
    oColor = result;
}
