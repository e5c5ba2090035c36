// One colour, optionally lit from the viewer.
uniform bool uShaded;
uniform vec3 uColor;
in vec2 vTexCoord0;
in vec3 vNormal;
out vec4 oColor;

void main()
{
    // A scaled model hands over normals of another length: only the direction may count.
    float diffuse = uShaded ? max(dot(normalize(vNormal), vec3(0.0, 0.0, 1.0)), 0.0) : 1.0;
    oColor = vec4(uColor * diffuse, 1.0);
}
