// Packed 4:2:2 (U, Y0, V, Y1 per texel) to RGB from limited range with the HD weights; each
// pixel of a pair takes the mean of the pair's two luma samples when texSize is the packed size.
uniform sampler2D UYVYtex;
uniform ivec2 texSize;
in vec2 vTexCoord0;
out vec4 oColor;

void main()
{
    vec2 uv = vTexCoord0;
    vec4 t = clamp(texture(UYVYtex, uv) * 255.0, 0.0, 255.0);
    float Y = mix(t.g, t.a, fract(2.0 * uv.x * float(texSize.x)));
    float Yp = 1.164 * (Y - 16.0);
    float Cb = t.r - 127.5;
    float Cr = t.b - 127.5;
    vec3 rgb = vec3(Yp + 1.793 * Cr, Yp - 0.534 * Cr - 0.213 * Cb, Yp + 2.115 * Cb) / 255.0;
    oColor = vec4(rgb, 1.0);
}
