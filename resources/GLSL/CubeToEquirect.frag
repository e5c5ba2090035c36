// Six cube faces to an equirectangular map.
uniform sampler2D texSides[6];
in vec4 vTexCoord0;
out vec4 oColor;

const float PI = 3.1415926535897932384626;
vec4 SampleFace(int i, vec2 c)
{
    if (i == 0) return texture(texSides[0], c);
    else if (i == 1) return texture(texSides[1], c);
    else if (i == 2) return texture(texSides[2], c);
    else if (i == 3) return texture(texSides[3], c);
    else if (i == 4) return texture(texSides[4], c);
    else if (i == 5) return texture(texSides[5], c);
    return vec4(0.0);
}

void main()
{
    float phi = vTexCoord0.s * 2.0 * PI;
    float theta = vTexCoord0.t * PI;
    bool top = theta < 0.615;
    bool bottom = theta > 2.527;
    int face = 0;
    vec3 d = vec3(0.0);
    if (!top && !bottom)
    {
        float cotTheta = cos(theta) / sin(theta);
        if (phi <= PI / 4.0 || phi > 7.0 * PI / 4.0)
        {
            d = vec3(1.0, tan(phi), cotTheta / cos(phi));
            face = 1;
        }
        else if (phi <= 3.0 * PI / 4.0)
        {
            d = vec3(tan(phi - PI / 2.0), 1.0, cotTheta / cos(phi - PI / 2.0));
            face = 4;
        }
        else if (phi <= 5.0 * PI / 4.0)
        {
            d = vec3(-1.0, -tan(phi), -cotTheta / cos(phi));
            face = 0;
        }
        else
        {
            d = vec3(-tan(phi - 3.0 * PI / 2.0), -1.0, cotTheta / cos(phi - 3.0 * PI / 2.0));
            face = 5;
        }
        if (d.z < -1.0) bottom = true;
        else if (d.z > 1.0) top = true;
    }
    float o = mod(phi + 1.5 * PI, 2.0 * PI);
    if (top)
    {
        d = vec3(tan(theta) * cos(o), tan(theta) * sin(o), 1.0);
        face = 2;
    }
    else if (bottom)
    {
        d = vec3(-tan(theta) * cos(o), -tan(theta) * sin(o), -1.0);
        face = 3;
    }
    vec2 c;
    if (face == 1) c = vec2((d.y + 1.0) / 2.0, (1.0 - d.z) / 2.0);
    else if (face == 4) c = vec2((d.x + 1.0) / 2.0, (1.0 - d.z) / 2.0);
    else if (face == 0) c = vec2((1.0 - d.y) / 2.0, (1.0 - d.z) / 2.0);
    else if (face == 5) c = vec2((1.0 - d.x) / 2.0, (1.0 - d.z) / 2.0);
    else if (face == 2) c = vec2((1.0 - d.x) / 2.0, (1.0 + d.y) / 2.0);
    else c = vec2((1.0 - d.x) / 2.0, (1.0 - d.y) / 2.0);
    oColor = SampleFace(face, c);
}
