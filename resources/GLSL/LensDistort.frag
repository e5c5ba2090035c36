// Lens distortion from normalised camera intrinsics: Brown-Conrady or fisheye.
uniform sampler2D tex0;
uniform float k1;
uniform float k2;
uniform float k3;
uniform float k4;
uniform float p1;
uniform float p2;
uniform bool uFisheye;
uniform float fx_n;
uniform float fy_n;
uniform float cx_n;
uniform float cy_n;
in vec4 vTexCoord0;
out vec4 oColor;

void main()
{
    vec2 uv = vTexCoord0.st;
    if (fx_n == 0.0 || fy_n == 0.0)
    {
        oColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec2 n = vec2((uv.x - cx_n) / fx_n, (uv.y - cy_n) / fy_n);
    float r2 = dot(n, n);
    vec2 d;
    if (uFisheye)
    {
        float r = sqrt(r2);
        if (r < 1e-5)
        {
            d = n;
        }
        else
        {
            float theta = atan(r);
            float t2 = theta * theta;
            float thetaD = theta * (1.0 + k1 * t2 + k2 * t2 * t2 + k3 * t2 * t2 * t2 + k4 * t2 * t2 * t2 * t2);
            d = n * thetaD / r;
        }
    }
    else
    {
        float radial = 1.0 + k1 * r2 + k2 * r2 * r2 + k3 * r2 * r2 * r2;
        d = n * radial + vec2(2.0 * p1 * n.x * n.y + p2 * (r2 + 2.0 * n.x * n.x), p1 * (r2 + 2.0 * n.y * n.y) + 2.0 * p2 * n.x * n.y);
    }
    vec2 c = vec2(d.x * fx_n + cx_n, d.y * fy_n + cy_n);
    if (any(lessThan(c, vec2(0.0))) || any(greaterThan(c, vec2(1.0)))) oColor = vec4(0.0, 0.0, 0.0, 1.0);
    else oColor = texture(tex0, c);
}
