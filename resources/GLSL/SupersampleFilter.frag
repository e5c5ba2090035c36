// n x n samples around each pixel (grid or jittered), weighted by a box, Lanczos, radial
// Lanczos or Gaussian filter.
uniform sampler2D tex0;
uniform int uSamples;
uniform float uDist;
uniform int uFilt;   // 0 box, 1 Lanczos, 2 radial Lanczos, 3 Gaussian, 4 Gaussian sampling
uniform int uOrder;  // Lanczos order
uniform vec2 uResolution;
in vec4 vTexCoord0;
out vec4 oColor;

float Sinc(float x) { return abs(x) < 1e-5 ? 1.0 : sin(3.14159265 * x) / (3.14159265 * x); }
float Lanczos(float x, float a) { return abs(x) < a ? Sinc(x) * Sinc(x / a) : 0.0; }
float Hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }

void main()
{
    vec2 uv = vTexCoord0.st;
    int n = clamp(uSamples, 1, 16);
    vec2 px = 1.0 / max(uResolution, vec2(1.0));
    float order = max(float(uOrder), 1.0);
    vec4 sum = vec4(0.0);
    float weight = 0.0;
    for (int j = 0; j < n; ++j)
    {
        for (int i = 0; i < n; ++i)
        {
            vec2 o = (vec2(float(i), float(j)) + 0.5) / float(n) - 0.5;
            if (uFilt == 4) o += (vec2(Hash(uv + o), Hash(uv - o)) - 0.5) / float(n);
            o *= uDist;
            float w = 1.0;
            if (uFilt == 1) w = Lanczos(o.x, order) * Lanczos(o.y, order);
            else if (uFilt == 2) w = Lanczos(length(o), order);
            else if (uFilt == 3 || uFilt == 4) w = exp(-dot(o, o) * 2.0);
            sum += texture(tex0, uv + o * px) * w;
            weight += w;
        }
    }
    oColor = abs(weight) > 1e-6 ? sum / weight : texture(tex0, uv);
}
