// Radial and tangential distortion about the centre (Brown), or a fisheye variant.
uniform sampler2D tex0;
uniform float k1;
uniform float k2;
uniform float k3;
uniform float p1;
uniform float p2;
uniform bool uFisheye;
in vec4 vTexCoord0;
out vec4 oColor;

void main()
{
    vec2 r = vTexCoord0.st - 0.5;
    float r2 = dot(r, r);
    vec2 uv;
    if (uFisheye)
    {
        float len = length(r);
        float theta = atan(len);
        float thetaD = theta * (1.0 + k1 * theta * theta + k2 * theta * theta * theta + k3 * theta * theta * theta * theta);
        uv = (len > 0.0 ? r * thetaD / len : vec2(0.0)) + 0.5;
    }
    else
    {
        float radial = 1.0 + k1 * r2 + k2 * r2 * r2 + k3 * r2 * r2 * r2;
        float t = p1 * (r2 + 2.0 * r.x * r.y);
        uv = r * radial + vec2(t + 2.0 * p2 * r.x, t + 2.0 * p2 * r.y) + 0.5;
    }
    oColor = texture(tex0, uv);
}
