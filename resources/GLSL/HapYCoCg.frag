// HAP Q: scaled YCoCg stored in DXT5 (Co, Cg, scale, Y) to RGB.
uniform sampler2D cocgsy_src;
in vec4 vTexCoord0;
out vec4 oColor;

const vec4 offsets = vec4(-0.50196078431373, -0.50196078431373, 0.0, 0.0);

void main()
{
    vec4 c = texture(cocgsy_src, vTexCoord0.st) + offsets;
    float scale = c.z * (255.0 / 8.0) + 1.0;
    float Co = c.x / scale;
    float Cg = c.y / scale;
    float Y = c.w;
    oColor = vec4(Y + Co - Cg, Y + Cg, Y - Co - Cg, 1.0);
}
