// RGB to packed 4:2:2: output texel x holds source pixels 2x and 2x + 1, BT.601 limited range.
uniform sampler2D rgbTex;
uniform ivec2 rgbTexSize;
in vec2 vTexCoord0;
out vec4 oColor;

vec3 ToYCbCr(vec3 rgb)
{
    vec3 c = rgb * 255.0;
    float Y = 16.0 + 0.256788 * c.r + 0.504129 * c.g + 0.097906 * c.b;
    float Cb = 128.0 - 0.148223 * c.r - 0.290992 * c.g + 0.439215 * c.b;
    float Cr = 128.0 + 0.439215 * c.r - 0.367788 * c.g - 0.071427 * c.b;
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
