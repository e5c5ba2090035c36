// SMAA, first pass: luma edge detection. A pixel marks an edge towards its left neighbour
// (red) and towards the neighbour above (green) where their luma differs by at least the
// threshold and by at least half of the largest difference around it (local contrast
// adaptation keeps a strong edge from marking the weak ones next to it). Pixels without an
// edge are dropped, so the stencil buffer ends up marking the edge pixels.
uniform sampler2D uColorTex;
uniform vec4 SMAA_RT_METRICS;  // (1/w, 1/h, w, h)
in vec2 vTexCoord0;
out vec4 oColor;

const float kThreshold = 0.05;
const float kContrastAdaptation = 2.0;
const vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);

float Luma(ivec2 p)
{
    ivec2 last = ivec2(SMAA_RT_METRICS.zw) - 1;
    return dot(texelFetch(uColorTex, clamp(p, ivec2(0), last), 0).rgb, kLuma);
}

void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    float here = Luma(p);
    // Left and up (towards the upper-left texture corner: +y in GL coordinates).
    vec2 delta = abs(here - vec2(Luma(p + ivec2(-1, 0)), Luma(p + ivec2(0, 1))));
    vec2 edges = step(kThreshold, delta);
    if (dot(edges, vec2(1.0)) == 0.0) discard;

    float right = abs(here - Luma(p + ivec2(1, 0)));
    float down = abs(here - Luma(p + ivec2(0, -1)));
    float leftLeft = abs(Luma(p + ivec2(-1, 0)) - Luma(p + ivec2(-2, 0)));
    float upUp = abs(Luma(p + ivec2(0, 1)) - Luma(p + ivec2(0, 2)));
    float largest = max(max(max(delta.x, delta.y), max(right, down)), max(leftLeft, upUp));
    edges *= step(largest, kContrastAdaptation * delta);
    if (dot(edges, vec2(1.0)) == 0.0) discard;
    oColor = vec4(edges, 0.0, 1.0);
}
