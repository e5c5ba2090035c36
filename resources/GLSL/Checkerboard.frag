// A checkerboard of columns x rows cells, upper-left cell col0.
uniform vec2 texRes;
uniform vec2 rowsCols;  // columns, rows
uniform vec4 col0;
uniform vec4 col1;
in vec4 vTexCoord0;
out vec4 oColor;

void main()
{
    vec2 p = vec2(vTexCoord0.s * texRes.x, (1.0 - vTexCoord0.t) * texRes.y);
    // No columns or rows, or no size, is one cell rather than a division by zero.
    float cellW = rowsCols.x > 0.0 ? texRes.x / rowsCols.x : texRes.x;
    float cellH = rowsCols.y > 0.0 ? texRes.y / rowsCols.y : texRes.y;
    int column = cellW > 0.0 ? int(p.x / cellW) : 0;
    int row = cellH > 0.0 ? int(p.y / cellH) : 0;
    oColor = ((row % 2) != (column % 2)) ? col1 : col0;
}
