// HAP Q with alpha: scaled YCoCg in DXT5 for the colour, RGTC1 for the alpha.
uniform sampler2D cocgsy_src;
uniform sampler2D alpha_src;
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
    float a = texture(alpha_src, vTexCoord0.st).r;
    oColor = vec4(Y + Co - Cg, Y + Cg, Y - Co - Cg, a);
}
