// Build-time generator of the two lookup tables of the SMAA anti-aliasing pass, written as a C++
// source of byte arrays (render/shaders/SmaaTables.h declares them). Run by the build:
//     vx_smaa_tablegen <output.cpp>
//
// Area table (160 x 560, two bytes a texel): for an edge line of pixels between two rows (or
// columns) it holds the share of each pixel that the smoothed silhouette covers. The left 80
// columns hold the orthogonal lines, in seven blocks of 80 rows, one per subsample offset
// (the single-sample pass reads block 0); the right 80 columns of block 0 hold the diagonal
// lines (the other blocks' diagonal halves stay zero). Inside a block a 5 x 5 grid of 16 x 16
// cells is indexed by the crossing pattern at the line's first end (column cell) and at its
// second end (row cell), cells 0, 1, 3 and 4 standing for no crossing, a crossing on the
// pixel's own side, a crossing on the other side and crossings on both sides. Inside a cell the
// texel (i, j) holds the line whose first end lies i^2 pixels and whose second end lies j^2
// pixels away (square-root spacing keeps long lines in 16 texels; the shader interpolates
// between them).
//
// The silhouette follows the method's revectorisation: the edge line lies at height 0, a
// crossing edge at an end puts the silhouette at half a pixel to its side there. Crossings on
// opposite sides give one straight line from end to end (a Z step); crossings on the same side
// give two halves meeting the edge line in the middle (a U); a crossing at one end only gives
// the half from that end to the middle (an L). The part of the pixel's span below the edge line
// is what the pixel gives up (red), the part above is what its neighbour across the line gives
// up (green).
//
// Diagonal half: a 45-degree staircase is a chain of corner pixels, each with an edge on its
// upper side and one on its side towards the chain's start (shown here rising to the right:
// corner t spans [t, t + 1] x [t, t + 1]). A 4 x 4 grid of 20 x 20 cells is indexed by how the
// staircase goes on past the chain's first end (column cell) and past its second end (row
// cell): 0 it stops or goes on otherwise, 1 flatter (a horizontal step of two), 2 steeper (a
// vertical step of two), 3 both. Texel (i, j) is the corner i steps from the first end and j
// from the second (linear: the diagonal search goes 16 corners each way). Chains that turn
// flatter at both ends stand for the line through the middles of the two long steps beside
// them, (-1, 0) and (n, n) for a chain of n corners; steeper at both ends, through (0, 0) and
// (n, n + 1); every other chain for the line through its steps' middles, y = x + 1/2. Red is
// the share of the corner on the far side of the line, green the share of the pixel above it
// on the near side. The pixel beside a corner is the one above a corner of the chain mirrored
// across its middle, so the shader reads it from the mirrored cell.
//
// Search table (64 x 16, one byte a texel): the edge search reads two pixels of a line at once
// with one bilinear fetch of the edge flags (weights 3/4 and 1/4) and two crossing columns with
// another (weights 3/8, 3/8, 1/8, 1/8). Texel (round(8 c), round(4 e)) tells where the line
// ends: 0 at the current pixel, 1 pixel further (stored 127), or it goes on (254).
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr int kCell = 16;
constexpr int kBlock = 5 * kCell;  // 80
constexpr int kAreaWidth = 160, kAreaHeight = 560;
constexpr int kSearchWidth = 64, kSearchHeight = 16;
constexpr int kDiagonalCell = 20;
constexpr double kSubsampleOffsets[7] = {0.0, -0.25, 0.25, -0.125, 0.125, -0.375, 0.375};

enum Crossing
{
    Crossing_None = 0,
    Crossing_Own = 1,    // the crossing edge lies on the pixel's own side of the line
    Crossing_Other = 2,  // on the neighbour's side
    Crossing_Both = 3,
};
constexpr int kCellOfCrossing[4] = {0, 1, 3, 4};

// Height of the silhouette at position t along a line of length d (pixels), or 0 where it
// meets the edge line.
double Silhouette(double t, double d, int first, int second, double offset)
{
    auto endHeight = [offset](int crossing) {
        return crossing == Crossing_Own ? -0.5 + offset : crossing == Crossing_Other ? 0.5 + offset : 0.0;
    };
    const bool a = first == Crossing_Own || first == Crossing_Other;
    const bool b = second == Crossing_Own || second == Crossing_Other;
    const double ha = endHeight(first), hb = endHeight(second);
    const double half = d / 2.0;
    if (a && b && first != second) return ha + (hb - ha) * (t / d);  // Z: one straight line
    if (a && t <= half) return ha * (1.0 - t / half);                 // first half of an L or U
    if (b && t >= half) return hb * ((t - half) / half);              // second half of an L or U
    return 0.0;
}

// The shares (own, other) of the pixel spanning [x, x + 1] on the line, by integration.
void PixelArea(int x, int d, int first, int second, double offset, double& own, double& other)
{
    constexpr int kSteps = 512;
    own = other = 0.0;
    for (int s = 0; s < kSteps; ++s)
    {
        const double h = Silhouette(x + (s + 0.5) / kSteps, d, first, second, offset);
        if (h < 0.0) own -= h;
        else other += h;
    }
    own /= kSteps;
    other /= kSteps;
}

// The reconstructed line of a diagonal chain of n corners, as y = a x + b.
void DiagonalLine(int first, int second, int n, double& a, double& b)
{
    if (first == 1 && second == 1)
    {
        a = n / (n + 1.0);
        b = a;  // through (-1, 0)
    }
    else if (first == 2 && second == 2)
    {
        a = (n + 1.0) / n;
        b = 0.0;
    }
    else
    {
        a = 1.0;
        b = 0.5;
    }
}

// Share of the pixel [x, x + 1] x [y, y + 1] below the line y = a x + b, by integration.
double BelowLine(int x, int y, double a, double b)
{
    constexpr int kSteps = 512;
    double sum = 0.0;
    for (int s = 0; s < kSteps; ++s)
        sum += std::fmin(std::fmax(a * (x + (s + 0.5) / kSteps) + b - y, 0.0), 1.0);
    return sum / kSteps;
}

void DiagonalArea(std::vector<unsigned char>& table)
{
    for (int first = 0; first < 4; ++first)
        for (int second = 0; second < 4; ++second)
            for (int i = 0; i < kDiagonalCell; ++i)
                for (int j = 0; j < kDiagonalCell; ++j)
                {
                    double a = 0.0, b = 0.0;
                    DiagonalLine(first, second, i + j + 1, a, b);
                    const double corner = 1.0 - BelowLine(i, i, a, b);
                    const double above = BelowLine(i, i + 1, a, b);
                    const int column = kBlock + first * kDiagonalCell + i;
                    const int row = second * kDiagonalCell + j;
                    unsigned char* texel = &table[(static_cast<size_t>(row) * kAreaWidth + column) * 2];
                    texel[0] = static_cast<unsigned char>(std::lround(corner * 255.0));
                    texel[1] = static_cast<unsigned char>(std::lround(above * 255.0));
                }
}

std::vector<unsigned char> AreaTable()
{
    std::vector<unsigned char> table(static_cast<size_t>(kAreaWidth) * kAreaHeight * 2, 0);
    for (int block = 0; block < 7; ++block)
        for (int first = 0; first < 4; ++first)
            for (int second = 0; second < 4; ++second)
                for (int i = 0; i < kCell; ++i)
                    for (int j = 0; j < kCell; ++j)
                    {
                        const int toFirst = i * i, toSecond = j * j;
                        double own = 0.0, other = 0.0;
                        PixelArea(toFirst, toFirst + toSecond + 1, first, second, kSubsampleOffsets[block], own, other);
                        const int column = kCellOfCrossing[first] * kCell + i;
                        const int row = block * kBlock + kCellOfCrossing[second] * kCell + j;
                        unsigned char* texel = &table[(static_cast<size_t>(row) * kAreaWidth + column) * 2];
                        texel[0] = static_cast<unsigned char>(std::lround(std::fmin(own, 1.0) * 255.0));
                        texel[1] = static_cast<unsigned char>(std::lround(std::fmin(other, 1.0) * 255.0));
                    }
    DiagonalArea(table);
    return table;
}

std::vector<unsigned char> SearchTable()
{
    std::vector<unsigned char> table(static_cast<size_t>(kSearchWidth) * kSearchHeight, 0);
    for (int e = 0; e <= 4; ++e)
        for (int c = 0; c <= 8; ++c)
        {
            // Edge flags: 3/4 of the next pixel and 1/4 of the one after; crossings: 3 s1 + s2
            // eighths, s counting the two rows (or columns) beside the line at each pixel.
            const bool edgeNext = e >= 3, edgeAfter = e == 1 || e == 4;
            const int s1 = c / 3, s2 = c % 3;
            int end = 2;
            if (!edgeNext || s1 > 0) end = 0;
            else if (!edgeAfter || s2 > 0) end = 1;
            table[static_cast<size_t>(e) * kSearchWidth + c] = static_cast<unsigned char>(end * 127);
        }
    return table;
}

void WriteArray(std::FILE* out, const char* name, const std::vector<unsigned char>& bytes)
{
    std::fprintf(out, "extern const unsigned char %s[%zu] = {\n", name, bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(out, "%u,%s", bytes[i], (i % 32 == 31) ? "\n" : "");
    std::fprintf(out, "};\n");
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out)
    {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Generated at build time by vx_smaa_tablegen; do not edit.\n");
    std::fprintf(out, "#include \"render/shaders/SmaaTables.h\"\n\n");
    WriteArray(out, "kSmaaAreaTable", AreaTable());
    WriteArray(out, "kSmaaSearchTable", SearchTable());
    return std::fclose(out) == 0 ? 0 : 1;
}
