// Six cube faces laid out as a 4 x 3 cross; the cells outside the cross are opaque black. Rows
// count from v = 0, so Bottom (row 0) lies below Front and Top (row 2) above it, each face
// upright in its cell.
uniform sampler2D texSides[6];
in vec4 vTexCoord0;
out vec4 oColor;

vec4 SampleFace(int i, vec2 c)
{
    if (i == 0) return texture(texSides[0], c);
    else if (i == 1) return texture(texSides[1], c);
    else if (i == 2) return texture(texSides[2], c);
    else if (i == 3) return texture(texSides[3], c);
    else if (i == 4) return texture(texSides[4], c);
    else if (i == 5) return texture(texSides[5], c);
    return vec4(0.0);
}

void main()
{
    const float cellW = 0.25;
    const float cellH = 0.33333333333;
    vec2 p = vTexCoord0.st;
    int column = int(min(p.x / cellW, 3.0));
    int row = int(min(p.y / cellH, 2.0));
    int face = -1;
    if (row == 1 && column == 0) face = 4;
    else if (column == 1) face = row == 0 ? 2 : row == 1 ? 0 : 3;
    else if (row == 1 && column == 2) face = 5;
    else if (row == 1 && column == 3) face = 1;
    if (face < 0)
    {
        oColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec2 local = vec2((p.x - float(column) * cellW) / cellW, (p.y - float(row) * cellH) / cellH);
    oColor = SampleFace(face, local);
}
