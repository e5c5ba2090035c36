// Packed 4:2:2 (U, Y0, V, Y1 per texel) to RGB from limited range (Y 16 to 235, Cb and Cr 16 to
// 240 about 128) through the matrix of the luma weights uLumaWeights = (Kr, Kb), which the
// caller takes from the picture's size: BT.709 for HD, BT.601 for SD, the matrix the pack
// (RgbToUyvy.frag) uses at that size. A pair's two pixels share its chroma and each keeps its
// own luma sample, the left one Y0 and the right one Y1, when texSize is the packed size.
uniform sampler2D UYVYtex;
uniform ivec2 texSize;
uniform vec2 uLumaWeights;
in vec2 vTexCoord0;
out vec4 oColor;

void main()
{
    vec2 uv = vTexCoord0;
    // The 8-bit codes as they were sent.
    vec4 t = clamp(floor(texture(UYVYtex, uv) * 255.0 + 0.5), 0.0, 255.0);
    float kr = uLumaWeights.x, kb = uLumaWeights.y, kg = 1.0 - kr - kb;
    // Within its pair's texel a left pixel's centre lies in the first half, a right one's in the
    // second: a quarter and three quarters of the texel.
    float right = step(0.5, fract(uv.x * float(texSize.x)));
    float y = (mix(t.g, t.a, right) - 16.0) / 219.0;
    float pb = (t.r - 128.0) / 224.0;
    float pr = (t.b - 128.0) / 224.0;
    float r = y + 2.0 * (1.0 - kr) * pr;
    float b = y + 2.0 * (1.0 - kb) * pb;
    // Written as offsets from the luma, so that a neutral sample (Cb = Cr = 128) gives the same
    // level in all three channels.
    float g = y - (2.0 * kb * (1.0 - kb) * pb + 2.0 * kr * (1.0 - kr) * pr) / kg;
    oColor = vec4(clamp(vec3(r, g, b), 0.0, 1.0), 1.0);
}
