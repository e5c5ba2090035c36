// RGB to packed 4:2:2: output texel x holds source pixels 2x and 2x + 1, limited range (Y 16 to
// 235, Cb and Cr 16 to 240 about 128) through the matrix of the luma weights uLumaWeights = (Kr,
// Kb), which the caller takes from the picture's size: BT.709 for HD, BT.601 for SD. The unpack
// (UyvyToRgb.frag) inverts the same matrix.
uniform sampler2D rgbTex;
uniform ivec2 rgbTexSize;
uniform vec2 uLumaWeights;
in vec2 vTexCoord0;
out vec4 oColor;

vec3 ToYCbCr(vec3 rgb)
{
    float kr = uLumaWeights.x, kb = uLumaWeights.y, kg = 1.0 - kr - kb;
    float y = kr * rgb.r + kg * rgb.g + kb * rgb.b;
    float Y = 16.0 + 219.0 * y;
    float Cb = 128.0 + 224.0 * (rgb.b - y) / (2.0 * (1.0 - kb));
    float Cr = 128.0 + 224.0 * (rgb.r - y) / (2.0 * (1.0 - kr));
    return clamp(vec3(Y, Cb, Cr), 0.0, 255.0);
}

void main()
{
    vec2 uv = vTexCoord0;
    float width = float(max(rgbTexSize.x, 1));
    // The packed column from the fragment's own position, so a source of another width gives
    // its columns from the left, pixel by pixel.
    float x = floor(gl_FragCoord.x);
#if defined(VX_VARIANT) && VX_VARIANT == 1
    // Variant 1, for a texture of the picture's own size: the two columns' texels of the row
    // the flipped coordinate falls on, fetched whole, which is what sampling at their centres
    // gives, for less work.
    int row = rgbTexSize.y - 1 - int(gl_FragCoord.y);
    vec3 a = ToYCbCr(texelFetch(rgbTex, ivec2(2 * int(x), row), 0).rgb);
    vec3 b = ToYCbCr(texelFetch(rgbTex, ivec2(2 * int(x) + 1, row), 0).rgb);
#else
    vec3 a = ToYCbCr(texture(rgbTex, vec2((2.0 * x + 0.5) / width, uv.y)).rgb);
    vec3 b = ToYCbCr(texture(rgbTex, vec2((2.0 * x + 1.5) / width, uv.y)).rgb);
#endif
    oColor = vec4((a.y + b.y) / 2.0, a.x, (a.z + b.z) / 2.0, b.x) / 255.0;
}
