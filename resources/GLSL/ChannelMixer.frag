// Each output channel from one of eight source channels: even numbers from the first texture,
// odd from the second (placed like a blend texture).
uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform int uSrcRed;
uniform int uSrcGreen;
uniform int uSrcBlue;
uniform int uSrcAlpha;
uniform vec4 uSize;
uniform vec2 uOffset;
in vec4 vTexCoord0;
out vec4 oColor;

float Pick(int k, vec4 a, vec4 b)
{
    // Only the eight channels exist; other numbers are clamped rather than read past a vector.
    k = clamp(k, 0, 7);
    vec4 from = (k % 2 == 0) ? a : b;
    int channel = k / 2;
    if (channel == 0) return from.r;
    if (channel == 1) return from.g;
    if (channel == 2) return from.b;
    return from.a;
}

void main()
{
    vec2 uv = vTexCoord0.st;
    vec4 first = texture(uTex0, uv);
    vec4 second;
    if (uSize.x == -1.0)
    {
        second = texture(uTex1, uv);
    }
    else
    {
        vec2 p = vec2(uv.x, 1.0 - uv.y) * uSize.xy;
        if (uSize.z <= 0.0 || uSize.w <= 0.0 || any(lessThan(p, uOffset)) || any(greaterThan(p, uOffset + uSize.zw)))
        {
            second = first;
        }
        else
        {
            vec2 r = (p - uOffset) / uSize.zw;
            second = texture(uTex1, vec2(r.x, 1.0 - r.y));
        }
    }
    oColor = vec4(Pick(uSrcRed, first, second), Pick(uSrcGreen, first, second), Pick(uSrcBlue, first, second),
                  Pick(uSrcAlpha, first, second));
}
