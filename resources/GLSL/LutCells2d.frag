// A 3D colour look-up table stored as 2D cells (one row, or a grid), blue between two cells.
uniform sampler2D tex0;
uniform sampler2D tex1;
uniform float cellsInRow;
uniform float cellsInRowInv;
uniform float cellSize;
uniform float texelsInRowInv;
uniform float texelsInRowInvHalf;
uniform bool isInRow;
in vec4 vTexCoord0;
out vec4 oColor;

vec2 CellCoord(float cell, vec3 c)
{
    float half_ = texelsInRowInvHalf;
    vec2 p;
    if (isInRow)
    {
        p.x = cell * cellsInRowInv + half_ + c.r * (cellsInRowInv - texelsInRowInv);
        p.y = half_ + c.g * (1.0 - 1.0 / max(cellSize, 1.0));
    }
    else
    {
        float row = floor(cell * cellsInRowInv);
        float column = cell - row * cellsInRow;
        p.x = column * cellsInRowInv + half_ + c.r * (cellsInRowInv - texelsInRowInv);
        p.y = row * cellsInRowInv + half_ + c.g * (cellsInRowInv - texelsInRowInv);
    }
    return vec2(p.x, 1.0 - p.y);
}

void main()
{
    vec3 c = clamp(texture(tex0, vTexCoord0.st).rgb, 0.0, 1.0);
    float b = c.b * (cellSize - 1.0);
    float cell = floor(b);
    float next = min(cell + 1.0, cellSize - 1.0);
    vec3 first = texture(tex1, CellCoord(cell, c)).rgb;
    vec3 second = texture(tex1, CellCoord(next, c)).rgb;
    oColor = vec4(mix(first, second, fract(b)), 1.0);
}
