// The 21 node blending modes shared by the blend and fitted-blend programs. B is the base texel,
// L the blend texel whose alpha already carries the strength. Per colour channel.
vec3 BlendRgbToHsv(vec3 c)
{
    float M = max(c.r, max(c.g, c.b));
    float m = min(c.r, min(c.g, c.b));
    float d = M - m;
    if (M <= 0.0) return vec3(0.0, 0.0, M);
    // A grey (d = 0) has no hue: 0, instead of dividing by zero.
    if (d <= 0.0) return vec3(0.0, 0.0, M);
    float h;
    if (M == c.r) h = (c.g - c.b) / d;
    else if (M == c.g) h = 2.0 + (c.b - c.r) / d;
    else h = 4.0 + (c.r - c.g) / d;
    return vec3(mod(h / 6.0 + 1.0, 1.0), d / M, M);
}

vec3 BlendHsvToRgb(vec3 hsv)
{
    float H = 6.0 * hsv.x;
    float C = hsv.y * hsv.z;
    float X = C * (1.0 - abs(mod(H, 2.0) - 1.0));
    float m = hsv.z - C;
    vec3 rgb;
    if (H < 1.0) rgb = vec3(C, X, 0.0);
    else if (H < 2.0) rgb = vec3(X, C, 0.0);
    else if (H < 3.0) rgb = vec3(0.0, C, X);
    else if (H < 4.0) rgb = vec3(0.0, X, C);
    else if (H < 5.0) rgb = vec3(X, 0.0, C);
    else rgb = vec3(C, 0.0, X);
    return rgb + vec3(m);
}

vec4 BlendModeColor(int mode, vec4 B, vec4 L)
{
    vec3 Bc = B.rgb;
    float Ba = B.a;
    vec3 Lc = L.rgb;
    float La = L.a;
    float over = La + Ba * (1.0 - La);
    float cut = max(Ba - La * (1.0 - Ba), 0.0);
    float sum = min(La + Ba, 1.0);
    if (mode < 0 || mode > 20) mode = 0;
    vec3 x = Bc * Ba;
    vec3 y = Lc * La;
    float a;
    vec3 c;
    if (mode == 0)
    {
        if (Ba == 0.0) return L;
        a = over;
        if (a <= 0.0) return vec4(0.0);
        c = (y + x * (1.0 - La)) / a;
        return vec4(c, a);
    }
    if (mode == 1)
    {
        if (Ba == 0.0) return L;
        return vec4(min(y + x, vec3(1.0)), sum);
    }
    if (mode == 3) return vec4(Bc * Lc, Ba * La);
    if (mode == 18) a = sum;
    else if (mode == 0 || mode == 7 || mode == 8 || mode == 9 || mode == 11 || mode == 12 || mode == 16 || mode == 17) a = over;
    else a = cut;
    if (a <= 0.0) return vec4(0.0);
    if (mode == 2) c = max(Bc - Lc * La / a, vec3(0.0));
    else if (mode == 4) c = abs(Bc - Lc) * La + x * (1.0 - La);
    else if (mode == 5) c = max(x, y);
    else if (mode == 6)
    {
        if (La == 0.0) return B;
        c = min(x, y);
    }
    else if (mode == 7) c = (x + y) / 2.0;
    else if (mode == 8) c = vec3(1.0) - min(vec3(1.0), (vec3(1.0) - x) / (y + 0.001));
    else if (mode == 9) c = min(x / (vec3(1.0) - y + 0.001), vec3(1.0));
    else if (mode == 10) c = x + y - 2.0 * x * y;
    else if (mode == 11)
    {
        for (int i = 0; i < 3; ++i) c[i] = y[i] == 1.0 ? y[i] : min(x[i] * x[i] / (1.0 - y[i]), 1.0);
    }
    else if (mode == 12 || mode == 13)
    {
        vec3 m;
        for (int i = 0; i < 3; ++i)
        {
            bool low = mode == 12 ? Bc[i] < 0.5 : Lc[i] < 0.5;
            m[i] = low ? 2.0 * Bc[i] * Lc[i] : 1.0 - 2.0 * (1.0 - Bc[i]) * (1.0 - Lc[i]);
        }
        c = m * La + x * (1.0 - La);
    }
    else if (mode == 14) c = (vec3(1.0) - 2.0 * Lc) * Bc * Bc + 2.0 * Lc * Bc;
    else if (mode == 15) c = vec3(1.0) - (vec3(1.0) - x) * (vec3(1.0) - y);
    else if (mode == 16) c = min(Bc, Lc) - max(Bc, Lc) + vec3(1.0);
    else if (mode == 17) c = vec3(1.0) - abs(vec3(1.0) - x - y);
    else if (mode == 18) c = y + Bc * (1.0 - La);
    else
    {
        vec3 hb = BlendRgbToHsv(Bc);
        vec3 hl = BlendRgbToHsv(Lc);
        vec3 mixed = mode == 19 ? BlendHsvToRgb(vec3(hl.x, hb.y, hb.z)) : BlendHsvToRgb(vec3(hb.x, hl.y, hb.z));
        c = (mixed * La + x * (1.0 - La)) / a;
    }
    return vec4(c, a);
}
