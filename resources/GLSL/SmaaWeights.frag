// SMAA, second pass: blending weights. For every edge pixel the edge line it lies on is
// followed to both ends (two pixels a step, through the search table), the crossing edges at
// the ends give the line's pattern, and the area table gives how much of this pixel and of its
// neighbour across the line the smoothed silhouette covers.
//   red:   this pixel gives up to the neighbour above (line along its top side)
//   green: the neighbour above gives up to this pixel
//   blue:  this pixel gives up to its left neighbour (line along its left side)
//   alpha: the left neighbour gives up to this pixel
// GL coordinates throughout: +y is up, texel (x, y) is framebuffer pixel (x, y).
uniform sampler2D uEdgesTex;
uniform sampler2D uAreaTex;
uniform sampler2D uSearchTex;
uniform vec4 SMAA_RT_METRICS;  // (1/w, 1/h, w, h)
in vec2 vTexCoord0;
out vec4 oColor;

const int kMaxSearchSteps = 32;
const float kCornerRounding = 0.25;  // share of the blend kept at a real corner
const float kAreaCell = 16.0;
const vec2 kAreaSize = vec2(160.0, 560.0);

ivec2 gSize;

// The edge flags of a pixel; nothing outside the picture.
vec2 Edges(ivec2 p)
{
    if (p.x < 0 || p.y < 0 || p.x >= gSize.x || p.y >= gSize.y) return vec2(0.0);
    return texelFetch(uEdgesTex, p, 0).rg;
}

// A bilinear fetch at a position in texels.
vec2 Packed(vec2 at) { return textureLod(uEdgesTex, at * SMAA_RT_METRICS.xy, 0.0).rg; }

// 0: the line ends at the current pixel, 1: one further, 2: it goes on.
int SearchStep(float edgePair, float crossingPair)
{
    ivec2 index = ivec2(int(round(crossingPair * 8.0)), int(round(edgePair * 4.0)));
    return int(round(texelFetch(uSearchTex, index, 0).r * 2.0));
}

// Each search returns the last pixel of the line in its direction.
int SearchLeft(ivec2 p)
{
    int b = p.x;
    for (int i = 0; i < kMaxSearchSteps; ++i)
    {
        if (b - 1 < 0) return b;
        int found = SearchStep(Packed(vec2(float(b) - 0.75, float(p.y) + 0.5)).g,
                              Packed(vec2(float(b) + 0.25, float(p.y) + 1.0)).r);
        if (found == 2 && b - 2 < 0) found = 1;
        if (found < 2) return b - found;
        b -= 2;
    }
    return b;
}

int SearchRight(ivec2 p)
{
    int a = p.x;
    for (int i = 0; i < kMaxSearchSteps; ++i)
    {
        if (a + 1 >= gSize.x) return a;
        float x = float(a) + 1.75;
        int found = SearchStep(Packed(vec2(x, float(p.y) + 0.5)).g, Packed(vec2(x, float(p.y) + 1.0)).r);
        if (found == 2 && a + 2 >= gSize.x) found = 1;
        if (found < 2) return a + found;
        a += 2;
    }
    return a;
}

int SearchUp(ivec2 p)
{
    int a = p.y;
    for (int i = 0; i < kMaxSearchSteps; ++i)
    {
        if (a + 1 >= gSize.y) return a;
        int found = SearchStep(Packed(vec2(float(p.x) + 0.5, float(a) + 1.75)).r,
                              Packed(vec2(float(p.x), float(a) + 0.25)).g);
        if (found == 2 && a + 2 >= gSize.y) found = 1;
        if (found < 2) return a + found;
        a += 2;
    }
    return a;
}

int SearchDown(ivec2 p)
{
    int b = p.y;
    for (int i = 0; i < kMaxSearchSteps; ++i)
    {
        if (b - 1 < 0) return b;
        float y = float(b) - 0.75;
        int found = SearchStep(Packed(vec2(float(p.x) + 0.5, y)).r, Packed(vec2(float(p.x), y)).g);
        if (found == 2 && b - 2 < 0) found = 1;
        if (found < 2) return b - found;
        b -= 2;
    }
    return b;
}

// Crossing pattern from the flags on the pixel's own side and on the other side:
// 0 none, 1 own side, 2 other side, 3 both; as the area table's cell index.
float CrossingCell(float own, float other)
{
    int code = (own > 0.5 ? 1 : 0) + (other > 0.5 ? 2 : 0);
    return code == 0 ? 0.0 : code == 1 ? 1.0 : code == 2 ? 3.0 : 4.0;
}

vec2 Area(float firstCell, float secondCell, vec2 distances)
{
    vec2 texel = vec2(firstCell, secondCell) * kAreaCell + min(sqrt(distances), vec2(kAreaCell - 1.0)) + 0.5;
    return textureLod(uAreaTex, texel / kAreaSize, 0.0).rg;
}

// A real corner (the crossing edge goes on past the step) keeps most of its sharpness.
float CornerFactor(float d1, float d2, bool firstCorner, bool secondCorner)
{
    float factor = 1.0;
    if (d1 <= d2 && firstCorner) factor -= 1.0 - kCornerRounding;
    if (d2 <= d1 && secondCorner) factor -= 1.0 - kCornerRounding;
    return max(factor, kCornerRounding);
}

void main()
{
    gSize = ivec2(SMAA_RT_METRICS.zw);
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec2 e = Edges(p);
    vec4 weights = vec4(0.0);

    if (e.g > 0.5)
    {
        // The line between this row (own side) and the row above (other side).
        int left = SearchLeft(p), right = SearchRight(p);
        vec2 firstEnd = vec2(Edges(ivec2(left, p.y)).r, Edges(ivec2(left, p.y + 1)).r);
        vec2 secondEnd = vec2(Edges(ivec2(right + 1, p.y)).r, Edges(ivec2(right + 1, p.y + 1)).r);
        vec2 d = vec2(float(p.x - left), float(right - p.x));
        vec2 area = Area(CrossingCell(firstEnd.x, firstEnd.y), CrossingCell(secondEnd.x, secondEnd.y), d);
        bool firstCorner = (firstEnd.x > 0.5 && Edges(ivec2(left, p.y - 1)).r > 0.5) ||
                           (firstEnd.y > 0.5 && Edges(ivec2(left, p.y + 2)).r > 0.5);
        bool secondCorner = (secondEnd.x > 0.5 && Edges(ivec2(right + 1, p.y - 1)).r > 0.5) ||
                            (secondEnd.y > 0.5 && Edges(ivec2(right + 1, p.y + 2)).r > 0.5);
        weights.rg = area * CornerFactor(d.x, d.y, firstCorner, secondCorner);
    }
    if (e.r > 0.5)
    {
        // The line between this column (own side) and the column to the left (other side),
        // followed from its lower end upwards.
        int bottom = SearchDown(p), top = SearchUp(p);
        vec2 firstEnd = vec2(Edges(ivec2(p.x, bottom - 1)).g, Edges(ivec2(p.x - 1, bottom - 1)).g);
        vec2 secondEnd = vec2(Edges(ivec2(p.x, top)).g, Edges(ivec2(p.x - 1, top)).g);
        vec2 d = vec2(float(p.y - bottom), float(top - p.y));
        vec2 area = Area(CrossingCell(firstEnd.x, firstEnd.y), CrossingCell(secondEnd.x, secondEnd.y), d);
        bool firstCorner = (firstEnd.x > 0.5 && Edges(ivec2(p.x + 1, bottom - 1)).g > 0.5) ||
                           (firstEnd.y > 0.5 && Edges(ivec2(p.x - 2, bottom - 1)).g > 0.5);
        bool secondCorner = (secondEnd.x > 0.5 && Edges(ivec2(p.x + 1, top)).g > 0.5) ||
                            (secondEnd.y > 0.5 && Edges(ivec2(p.x - 2, top)).g > 0.5);
        weights.ba = area * CornerFactor(d.x, d.y, firstCorner, secondCorner);
    }
    oColor = weights;
}
