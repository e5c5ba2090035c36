// Up to 16 textures, each in its own normalised rectangle (y down), stacked in order.
uniform vec4 coords[16];
uniform sampler2D textures[16];
uniform int sources;
in vec4 vTexCoord0;
out vec4 oColor;

vec4 SampleLayer(int i, vec2 c)
{
    if (i == 0) return texture(textures[0], c);
    else if (i == 1) return texture(textures[1], c);
    else if (i == 2) return texture(textures[2], c);
    else if (i == 3) return texture(textures[3], c);
    else if (i == 4) return texture(textures[4], c);
    else if (i == 5) return texture(textures[5], c);
    else if (i == 6) return texture(textures[6], c);
    else if (i == 7) return texture(textures[7], c);
    else if (i == 8) return texture(textures[8], c);
    else if (i == 9) return texture(textures[9], c);
    else if (i == 10) return texture(textures[10], c);
    else if (i == 11) return texture(textures[11], c);
    else if (i == 12) return texture(textures[12], c);
    else if (i == 13) return texture(textures[13], c);
    else if (i == 14) return texture(textures[14], c);
    else if (i == 15) return texture(textures[15], c);
    return vec4(0.0);
}

void main()
{
    vec2 p = vec2(vTexCoord0.s, 1.0 - vTexCoord0.t);
    vec4 colour = vec4(0.0);
    for (int i = 0; i < 16; ++i)
    {
        if (i >= sources) break;
        vec4 rect = coords[i];
        if (rect.z <= 0.0 || rect.w <= 0.0) continue;
        vec2 r = (p - rect.xy) / rect.zw;
        if (any(lessThan(r, vec2(0.0))) || any(greaterThan(r, vec2(1.0)))) continue;
        vec4 c = SampleLayer(i, vec2(r.x, 1.0 - r.y));
        if (i == 0)
        {
            colour = c;
        }
        else if (c.a > 0.0)
        {
            float A = colour.a;
            float A2 = A + c.a * (1.0 - A);
            colour.rgb = colour.rgb * A + c.rgb * c.a * (1.0 - A) / A2;
            colour.a = A2;
        }
    }
    oColor = colour;
}
