// SMAA, second pass: blending weights. For every edge pixel the edge line it lies on is
// followed to both ends (two pixels a step, through the search table), the crossing edges at
// the ends give the line's pattern, and the area table gives how much of this pixel and of its
// neighbour across the line the smoothed silhouette covers. Where the pixel is a corner of a
// 45-degree staircase that turns the same way at both ends (a line a little flatter or steeper
// than 45 degrees), the staircase is followed along the diagonal instead (16 corners each way)
// and the line through the steps of two at its ends gives the shares (the diagonal half of the
// area table).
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
const int kMaxDiagonalSteps = 16;  // corners followed each way along a diagonal
const float kDiagonalCell = 20.0;
const float kCornerRounding = 0.25;  // share of the blend kept at a real corner
const float kAreaCell = 16.0;
const vec2 kAreaSize = vec2(160.0, 560.0);

ivec2 gSize;

bool Inside(ivec2 p) { return p.x >= 0 && p.y >= 0 && p.x < gSize.x && p.y < gSize.y; }

// The edge flags of a pixel; nothing outside the picture.
vec2 Edges(ivec2 p)
{
    if (!Inside(p)) return vec2(0.0);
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

// A real corner (the crossing edge at an end goes on past the step) keeps most of its
// sharpness, on the side of the line where the crossing edge goes on: x of each corner flag is
// the own side, y the other side, and the factors come back in the same order. Only the nearer
// end's corners count; a pixel as far from one end as from the other shares the rounding between
// the two ends, so a corner at only one of them takes half of it away.
vec2 CornerFactors(vec2 d, bvec2 firstCorner, bvec2 secondCorner)
{
    vec2 nearer = vec2(d.x <= d.y ? 1.0 : 0.0, d.y <= d.x ? 1.0 : 0.0);
    vec2 rounding = (1.0 - kCornerRounding) * nearer / (nearer.x + nearer.y);
    vec2 factor = vec2(1.0) - rounding.x * vec2(firstCorner) - rounding.y * vec2(secondCorner);
    return clamp(factor, 0.0, 1.0);
}

// A diagonal chain seen in its own frame, where it rises to the right: sx = 1 is a chain that
// does so in the picture, sx = -1 one that falls (mirrored left to right, so the edge on a
// pixel's left in the frame is the one on its right in the picture).
bool FrameLeftEdge(ivec2 p, int sx) { return Edges(sx > 0 ? p : p + ivec2(1, 0)).r > 0.5; }
bool FrameTopEdge(ivec2 p) { return Edges(p).g > 0.5; }
bool Corner(ivec2 p, int sx) { return FrameLeftEdge(p, sx) && FrameTopEdge(p); }

// How the staircase goes on past a chain's end: 0 it stops, goes on with a longer step or lies
// beyond the search, 1 flatter (a horizontal step of two), 2 steeper (a vertical step of two),
// 3 both.
int ChainEnd(bool flatter, bool steeper, bool known)
{
    return known ? (flatter ? 1 : 0) + (steeper ? 2 : 0) : 0;
}

// The chain through the corner c: corners to its first end (down the diagonal) and to its
// second end, and how the staircase goes on past each end.
void FollowChain(ivec2 c, int sx, out ivec2 d, out ivec2 ends)
{
    ivec2 step = ivec2(sx, 1);
    // No chain is longer than the picture is wide or high.
    int steps = min(kMaxDiagonalSteps, min(gSize.x, gSize.y));
    d = ivec2(0);
    for (int i = 0; i < steps; ++i)
    {
        if (!Corner(c - step * (d.x + 1), sx)) break;
        ++d.x;
    }
    for (int i = 0; i < steps; ++i)
    {
        if (!Corner(c + step * (d.y + 1), sx)) break;
        ++d.y;
    }
    ivec2 first = c - step * d.x, last = c + step * d.y;
    // A step of exactly two pixels: its second pixel has the edge, the one after does not.
    bool flatterBefore = FrameTopEdge(first - step) && !FrameTopEdge(first - ivec2(3 * sx, 1));
    bool steeperBefore = FrameLeftEdge(first - ivec2(0, 1), sx) && !FrameLeftEdge(first - ivec2(0, 2), sx);
    bool flatterAfter = FrameTopEdge(last + ivec2(sx, 0)) && !FrameTopEdge(last + ivec2(2 * sx, 0));
    bool steeperAfter = FrameLeftEdge(last + step, sx) && !FrameLeftEdge(last + ivec2(sx, 3), sx);
    // The picture's border cuts the staircase short, which tells nothing of how it goes on.
    bool beforeInside = Inside(first - ivec2(3 * sx, 2)) && Inside(first - ivec2(0, 2));
    bool afterInside = Inside(last + ivec2(2 * sx, 0)) && Inside(last + ivec2(2 * sx, 3));
    ends.x = ChainEnd(flatterBefore, steeperBefore, d.x < steps && beforeInside);
    ends.y = ChainEnd(flatterAfter, steeperAfter, d.y < steps && afterInside);
    // A chain that goes on past the search is taken to turn at its far end as it does at its
    // near one: long chains lie close to 45 degrees either way.
    if (steps > 0 && d.x == steps) ends.x = ends.y;
    if (steps > 0 && d.y == steps) ends.y = ends.x;
}

// Only chains that turn the same way at both ends change the picture: the straight 45-degree
// staircase already comes out right from the orthogonal patterns.
bool Bent(ivec2 ends) { return ends.x == ends.y && (ends.x == 1 || ends.x == 2); }

// (share of the corner across the line, share of the pixel above it), from the right half of
// the area table.
vec2 DiagonalArea(ivec2 ends, ivec2 d)
{
    vec2 texel = vec2(kAreaSize.x / 2.0, 0.0) + vec2(ends) * kDiagonalCell + vec2(d) + 0.5;
    return textureLod(uAreaTex, texel / kAreaSize, 0.0).rg;
}

int FlatterForSteeper(int end) { return end == 1 ? 2 : end == 2 ? 1 : end; }

// The pixel beside a corner is the one above the corner the chain has at the same place when
// mirrored across its middle: ends swapped, and flatter for steeper.
vec2 DiagonalAreaBeside(ivec2 ends, ivec2 d)
{
    return DiagonalArea(ivec2(FlatterForSteeper(ends.y), FlatterForSteeper(ends.x)), d.yx);
}

void main()
{
    gSize = ivec2(SMAA_RT_METRICS.zw);
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec2 e = Edges(p);
    vec4 weights = vec4(0.0);
    bool topDone = false, leftDone = false;
    if (e.r < 0.5 && e.g < 0.5)
    {
        // Most of a picture: no edge, nothing to look up.
        oColor = weights;
        return;
    }

    // Diagonal chains first. A corner of a rising chain has both of its edges; a corner of a
    // falling chain has its top edge and its right neighbour the left edge. A pixel that could
    // be either is left to the orthogonal patterns, so each pixel follows one chain at most:
    // its own as a corner (top edge, and left edge when rising), or that of a falling corner
    // on its left (left edge).
    ivec2 beside = p - ivec2(1, 0);
    vec2 eBeside = Edges(beside);
    bool rising = e.r > 0.5 && e.g > 0.5;
    bool ownCorner = e.g > 0.5 && rising != (Edges(p + ivec2(1, 0)).r > 0.5);
    bool besideCorner = e.r > 0.5 && !rising && eBeside.g > 0.5 && eBeside.r < 0.5;
    if (ownCorner || besideCorner)
    {
        ivec2 d, ends;
        FollowChain(ownCorner ? p : beside, rising ? 1 : -1, d, ends);
        if (Bent(ends))
        {
            if (ownCorner)
            {
                weights.rg = DiagonalArea(ends, d);
                topDone = true;
            }
            if (rising)
            {
                weights.ba = DiagonalAreaBeside(ends, d);
                leftDone = true;
            }
            else if (besideCorner)
            {
                // This pixel takes the falling corner's loss and gives up what lies on the
                // corner's side of the line.
                weights.ba = DiagonalAreaBeside(ends, d).gr;
                leftDone = true;
            }
        }
    }

    if (e.g > 0.5 && !topDone)
    {
        // The line between this row (own side) and the row above (other side).
        int left = SearchLeft(p), right = SearchRight(p);
        vec2 firstEnd = vec2(Edges(ivec2(left, p.y)).r, Edges(ivec2(left, p.y + 1)).r);
        vec2 secondEnd = vec2(Edges(ivec2(right + 1, p.y)).r, Edges(ivec2(right + 1, p.y + 1)).r);
        vec2 d = vec2(float(p.x - left), float(right - p.x));
        vec2 area = Area(CrossingCell(firstEnd.x, firstEnd.y), CrossingCell(secondEnd.x, secondEnd.y), d);
        // Below the row for this pixel's side, two rows up for the other side.
        bvec2 firstCorner = bvec2(firstEnd.x > 0.5 && Edges(ivec2(left, p.y - 1)).r > 0.5,
                                  firstEnd.y > 0.5 && Edges(ivec2(left, p.y + 2)).r > 0.5);
        bvec2 secondCorner = bvec2(secondEnd.x > 0.5 && Edges(ivec2(right + 1, p.y - 1)).r > 0.5,
                                   secondEnd.y > 0.5 && Edges(ivec2(right + 1, p.y + 2)).r > 0.5);
        weights.rg = area * CornerFactors(d, firstCorner, secondCorner);
    }
    if (e.r > 0.5 && !leftDone)
    {
        // The line between this column (own side) and the column to the left (other side),
        // followed from its lower end upwards.
        int bottom = SearchDown(p), top = SearchUp(p);
        vec2 firstEnd = vec2(Edges(ivec2(p.x, bottom - 1)).g, Edges(ivec2(p.x - 1, bottom - 1)).g);
        vec2 secondEnd = vec2(Edges(ivec2(p.x, top)).g, Edges(ivec2(p.x - 1, top)).g);
        vec2 d = vec2(float(p.y - bottom), float(top - p.y));
        vec2 area = Area(CrossingCell(firstEnd.x, firstEnd.y), CrossingCell(secondEnd.x, secondEnd.y), d);
        // Right of this column for this pixel's side, two columns left for the other side.
        bvec2 firstCorner = bvec2(firstEnd.x > 0.5 && Edges(ivec2(p.x + 1, bottom - 1)).g > 0.5,
                                  firstEnd.y > 0.5 && Edges(ivec2(p.x - 2, bottom - 1)).g > 0.5);
        bvec2 secondCorner = bvec2(secondEnd.x > 0.5 && Edges(ivec2(p.x + 1, top)).g > 0.5,
                                   secondEnd.y > 0.5 && Edges(ivec2(p.x - 2, top)).g > 0.5);
        weights.ba = area * CornerFactors(d, firstCorner, secondCorner);
    }
    oColor = weights;
}
