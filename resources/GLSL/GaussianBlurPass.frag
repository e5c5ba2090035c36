// One direction of a Gaussian blur; samples outside the texture are left out of sum and weight.
uniform sampler2D uTexture;
uniform int uBlurRadius;
uniform float uGaussSigma;
uniform vec2 uOffset;
in vec4 vTexCoord0;
out vec4 oColor;

bool Inside(vec2 c) { return all(greaterThanEqual(c, vec2(0.0))) && all(lessThanEqual(c, vec2(1.0))); }

void main()
{
    vec2 uv = vTexCoord0.st;
    float sigma = max(uGaussSigma, 1e-4);
    // Incremental Gaussian: weight, its step factor, and the step factor's own factor.
    vec3 g;
    g.x = 1.0 / (sqrt(2.0 * 3.14159265) * sigma);
    g.y = exp(-0.5 / (sigma * sigma));
    g.z = g.y * g.y;
    vec4 sum = texture(uTexture, uv) * g.x;
    float weight = g.x;
    g.xy *= g.yz;
    for (int k = 1; k <= uBlurRadius; ++k)
    {
        vec2 a = uv - float(k) * uOffset;
        vec2 b = uv + float(k) * uOffset;
        if (Inside(a)) { sum += texture(uTexture, a) * g.x; weight += g.x; }
        if (Inside(b)) { sum += texture(uTexture, b) * g.x; weight += g.x; }
        g.xy *= g.yz;
    }
    oColor = weight > 0.0 ? sum / weight : texture(uTexture, uv);
}
