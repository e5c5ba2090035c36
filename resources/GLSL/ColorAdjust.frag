// Brightness, contrast, saturation, vibrance, hue and gamma in that order; each step runs only
// when its value differs from the neutral one. Alpha is never changed.
uniform sampler2D uTexture;
uniform float uHue;
uniform float uContrast;
uniform float uBrightness;
uniform float uSaturation;
uniform float uVibrance;
uniform float uGamma;
in vec4 vTexCoord0;
out vec4 oColor;

vec3 Vibrance(vec3 rgb, float k)
{
    if (k <= 0.0)
    {
        float grey = dot(rgb, vec3(0.3, 0.6, 0.1));
        return mix(vec3(grey), rgb, k + 1.0);
    }
    float M = max(rgb.r, max(rgb.g, rgb.b));
    float m = min(rgb.r, min(rgb.g, rgb.b));
    float delta = M - m + 0.00001;
    float S = 0.0;
    float h = 0.0;
    if (M > 0.0)
    {
        S = delta / M;
        if (rgb.r >= rgb.g && rgb.r >= rgb.b && rgb.r > rgb.g) h = (rgb.g - rgb.b) / delta;
        else if (rgb.g >= rgb.b) h = 2.0 + (rgb.b - rgb.r) / delta;
        else h = 4.0 + (rgb.r - rgb.g) / delta;
    }
    float a = delta;
    if (abs(h) >= 1.0) a *= abs(h) * 0.67 + 0.33;
    a *= k;
    float S2 = (1.0 - a) * S + a * pow(max(S, 0.0), 0.25);
    float i = floor(h);
    float f = h - i;
    float p1 = M * (1.0 - S2);
    float p2 = M * (1.0 - S2 * f);
    float p3 = M * (1.0 - S2 * (1.0 - f));
    int sector = int(mod(i + 6.0, 6.0));
    if (sector == 0) return vec3(M, p3, p1);
    if (sector == 1) return vec3(p2, M, p1);
    if (sector == 2) return vec3(p1, M, p3);
    if (sector == 3) return vec3(p1, p2, M);
    if (sector == 4) return vec3(p3, p1, M);
    return vec3(M, p1, p2);
}

void main()
{
    vec4 c = texture(uTexture, vTexCoord0.st);
    vec3 rgb = c.rgb;
    if (uBrightness != 0.0) rgb += vec3(uBrightness);
    if (uContrast != 1.0) rgb = rgb * uContrast + vec3(0.5 - 0.5 * uContrast);
    if (uSaturation != 1.0)
    {
        float luma = dot(vec3(0.3086, 0.6094, 0.0820), rgb);
        rgb = vec3((1.0 - uSaturation) * luma) + uSaturation * rgb;
    }
    if (uVibrance != 0.0) rgb = Vibrance(rgb, uVibrance);
    if (uHue != 0.0)
    {
        const vec3 axis = vec3(0.55735);
        vec3 P = axis * dot(axis, rgb);
        vec3 U = rgb - P;
        vec3 V = cross(axis, U);
        float t = uHue * 6.2832;
        rgb = U * cos(t) + V * sin(t) + P;
    }
    // A gamma of 0 or below has no meaning and is left out rather than dividing by zero.
    if (uGamma != 1.0 && uGamma > 0.0) rgb = pow(max(rgb, vec3(0.0)), vec3(1.0 / uGamma));
    oColor = vec4(rgb, c.a);
}
