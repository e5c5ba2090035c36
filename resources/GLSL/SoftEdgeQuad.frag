// A soft edge between an inner and an outer quad: 1 inside the inner one, 0 outside the outer
// one, falling off across the band. In alpha mode the gradient goes into the alpha, and where
// it is 0 the output is transparent black, so un-premultiplying never divides by zero; without
// it only the colour is scaled and the alpha kept.
uniform sampler2D tex0;
uniform bool uAlpha;
uniform float uExponent;
uniform vec2 innerPolygonVertices[4];
uniform vec2 outerPolygonVertices[4];
in vec2 vTexCoord0;
out vec4 oColor;

bool InsideQuad(vec2 p, vec2 q0, vec2 q1, vec2 q2, vec2 q3)
{
    vec2 q[4] = vec2[4](q0, q1, q2, q3);
    bool inside = false;
    for (int i = 0, j = 3; i < 4; j = i++)
    {
        if (((q[i].y > p.y) != (q[j].y > p.y)) &&
            (p.x < (q[j].x - q[i].x) * (p.y - q[i].y) / (q[j].y - q[i].y) + q[i].x))
            inside = !inside;
    }
    return inside;
}

float Cross2(vec2 a, vec2 b) { return a.x * b.y - a.y * b.x; }

// The fall-off across band i, the quad between inner edge i and outer edge i, for a point in it.
float BandGradient(vec2 p, int i)
{
    int n = (i + 1) % 4;
    vec2 i0 = innerPolygonVertices[i];
    vec2 i1 = innerPolygonVertices[n];
    vec2 o0 = outerPolygonVertices[i];
    vec2 o1 = outerPolygonVertices[n];
    vec2 edge = i1 - i0;
    float len2 = dot(edge, edge);
    float t = len2 > 0.0 ? clamp(dot(p - i0, edge) / len2, 0.0, 1.0) : 0.0;
    vec2 a = i0 + t * edge;
    vec2 dir = p - a;
    vec2 outer = o1 - o0;
    float denom = Cross2(dir, outer);
    vec2 b = a;
    if (abs(denom) >= 1e-6) b = a + dir * (Cross2(o0 - a, outer) / denom);
    float span = length(b - a);
    if (span <= 0.0) return length(dir) <= 0.0 ? 1.0 : 0.0;
    return clamp(1.0 - length(dir) / span, 0.0, 1.0);
}

#ifdef VX_VARIANT
// Built once per band and drawn over that band's quad alone, where the quads tile the space
// between the inner and the outer one: only that band's fall-off is worked out.
float Gradient(vec2 p) { return BandGradient(p, VX_VARIANT); }
#else
float Gradient(vec2 p)
{
    if (InsideQuad(p, innerPolygonVertices[0], innerPolygonVertices[1], innerPolygonVertices[2], innerPolygonVertices[3]))
        return 1.0;
    if (!InsideQuad(p, outerPolygonVertices[0], outerPolygonVertices[1], outerPolygonVertices[2], outerPolygonVertices[3]))
        return 0.0;
    for (int i = 0; i < 4; ++i)
    {
        int n = (i + 1) % 4;
        if (InsideQuad(p, innerPolygonVertices[i], innerPolygonVertices[n], outerPolygonVertices[n], outerPolygonVertices[i]))
            return BandGradient(p, i);
    }
    return 0.0;
}
#endif

void main()
{
    vec4 c = texture(tex0, vTexCoord0);
    float g = Gradient(vTexCoord0);
    if (uExponent != 1.0) g = pow(g, uExponent);
    if (uAlpha)
    {
        if (!(g > 0.0))
        {
            oColor = vec4(0.0);
            return;
        }
        c.a *= g;
        c.rgb /= g;
    }
    else
    {
        c.rgb *= g > 0.0 ? g : 0.0;
    }
    oColor = c;
}
