// Sobel edges, inverted; with a threshold the edges become black or white.
uniform sampler2D tex0;
uniform vec2 fboSize;
uniform float edgeThreshold;
in vec4 vTexCoord0;
out vec4 oColor;

void main()
{
    vec2 uv = vTexCoord0.st;
    vec2 px = 1.0 / max(fboSize, vec2(1.0));
    vec4 m[9];
    int k = 0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) m[k++] = texture(tex0, uv + vec2(float(x), float(y)) * px);
    vec4 h = m[2] + 2.0 * m[5] + m[8] - (m[0] + 2.0 * m[3] + m[6]);
    vec4 v = m[0] + 2.0 * m[1] + m[2] - (m[6] + 2.0 * m[7] + m[8]);
    vec3 s = sqrt(h.rgb * h.rgb + v.rgb * v.rgb);
    if (edgeThreshold != 0.0) s = vec3(dot(s, vec3(0.2126, 0.7152, 0.0722)) > edgeThreshold ? 1.0 : 0.0);
    oColor = vec4(vec3(1.0) - s, m[4].a);
}
