// A card's BGR buffer to an RGB picture. The buffer's bytes lie as they came in an RGBA8
// texture, four to a texel, texel rows one after the other with no gap: a texel row holds
// 4 × width bytes, so a picture row may begin inside a texel and a pixel's three bytes may
// straddle two texels. Each fragment finds its pixel's bytes from its own position and fetches
// them unfiltered, so every byte comes out as it went in. uConvert as the channel copy's: 2
// keeps the bytes' order (blue in red), 3 puts red, green, blue in place; both bring the
// buffer's first row to the top; any other value leaves the rows as they lie.
uniform sampler2D uBytes;
uniform ivec2 uPictureSize;  // in pixels; the byte texture is as wide as the picture
uniform int uByteRows;       // texel rows of the byte texture
uniform int uConvert;
out vec4 oColor;

vec4 Texel(int column, int row)
{
    return texelFetch(uBytes, ivec2(column, min(row, uByteRows - 1)), 0);
}

void main()
{
    int width = uPictureSize.x;
    int x = int(gl_FragCoord.x);
    int row = int(gl_FragCoord.y);
    int top = (uConvert == 2 || uConvert == 3) ? uPictureSize.y - 1 - row : row;
    // Picture row `top` begins at byte 3 × width × top: texel row 3 × top / 4, at byte
    // width × (3 × top mod 4) of it.
    int texelRow = (3 * top) >> 2;
    int inRow = width * ((3 * top) & 3) + 3 * x;
    if (inRow >= 4 * width)
    {
        inRow -= 4 * width;
        texelRow += 1;
    }
    int column = inRow >> 2;
    int k = inRow & 3;
    vec4 a = Texel(column, texelRow);
    vec4 b = column + 1 < width ? Texel(column + 1, texelRow) : Texel(0, texelRow + 1);
    vec3 bgr = k == 0 ? a.xyz : k == 1 ? a.yzw : k == 2 ? vec3(a.zw, b.x) : vec3(a.w, b.xy);
    oColor = vec4(uConvert == 2 ? bgr : bgr.zyx, 1.0);
}
