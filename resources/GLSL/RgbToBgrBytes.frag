// A picture to the bytes of a card's 3-byte-a-pixel buffer, rows from the picture's top, drawn
// into an RGBA8 target as wide as the picture whose texels hold the buffer's bytes four at a
// time, texel rows one after the other with no gap: read back as RGBA, the target is the card's
// buffer as it stands. Each texel's four bytes belong to at most two neighbouring pixels; each
// pixel is sampled where a width × height draw of the picture would sample it, with that
// draw's gradients, so the bytes are those of the channel copy read back as RGB. uConvert as
// the channel copy's: 2 writes blue, green, red; 3 red, green, blue; both take the buffer's
// first row from the picture's top; any other value takes the rows as they lie.
//
// Variant 1 (VX_VARIANT 1), for a texture of the picture's own size: each pixel's texel fetched
// whole, which is what that sampling gives there, for less work.
uniform sampler2D uTex0;
uniform ivec2 uPictureSize;  // the card's picture, in pixels
uniform int uConvert;
out vec4 oColor;

vec3 Pixel(int x, int row)
{
    bool flip = uConvert == 2 || uConvert == 3;
    row = min(row, uPictureSize.y - 1);
#if defined(VX_VARIANT) && VX_VARIANT == 1
    vec3 c = texelFetch(uTex0, ivec2(x, flip ? uPictureSize.y - 1 - row : row), 0).rgb;
#else
    vec2 size = vec2(uPictureSize);
    float v = (float(row) + 0.5) / size.y;
    vec2 uv = vec2((float(x) + 0.5) / size.x, flip ? 1.0 - v : v);
    vec3 c = textureGrad(uTex0, uv, vec2(1.0 / size.x, 0.0), vec2(0.0, 1.0 / size.y)).rgb;
#endif
    return uConvert == 2 ? c.bgr : c;
}

void main()
{
    int width = uPictureSize.x;
    int column = int(gl_FragCoord.x);
    int texelRow = int(gl_FragCoord.y);
    // Texel row r begins at byte 4 × width × r: picture row 4 × r / 3, at byte
    // width × (4 × r mod 3) of it.
    int row = (4 * texelRow) / 3;
    int inRow = width * ((4 * texelRow) % 3) + 4 * column;
    if (inRow >= 3 * width)
    {
        inRow -= 3 * width;
        row += 1;
    }
    int x = inRow / 3;
    int k = inRow - 3 * x;
    vec3 p = Pixel(x, row);
    vec3 q = x + 1 < width ? Pixel(x + 1, row) : Pixel(0, row + 1);
    oColor = k == 0 ? vec4(p, q.x) : k == 1 ? vec4(p.yz, q.xy) : vec4(p.z, q);
}
