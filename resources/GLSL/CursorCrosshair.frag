// The calibration cursor: a crosshair of lines with a ring-shaped dot over the texture.
uniform sampler2D tex0;
uniform vec4 uResolution;  // width, height, cursor u, cursor v
uniform vec2 uData;        // line width, radius
uniform vec4 uMouseColor;
uniform vec4 uBackColor;
in vec4 vTexCoord0;
out vec4 oColor;

void main()
{
    vec2 uv = vec2(vTexCoord0.s, 1.0 - vTexCoord0.t);
    vec4 colour = texture(tex0, uv);
    vec2 p = uv * uResolution.xy;
    vec2 cursor = uResolution.zw * uResolution.xy;
    if (abs(p.x - cursor.x) < uData.x * 0.5 || abs(p.y - cursor.y) < uData.x * 0.5) colour = uMouseColor;
    float d = distance(p, cursor);
    if (d < uData.y * 8.0) colour = uBackColor;
    if (d < uData.y) colour = uMouseColor;
    oColor = colour;
}
