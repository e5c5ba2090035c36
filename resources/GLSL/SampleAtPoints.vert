// Captured by transform feedback: the colour of a texture at each point (0 outside the
// texture), the texture's rows counted from the top.
uniform sampler2D uTexture;
in vec2 VertexCoordinate;
in vec4 VertexColor;
out vec2 Coordinate;
out vec4 Color;

void main()
{
    Coordinate = VertexCoordinate;
    bool inside = VertexCoordinate.x >= 0.0 && VertexCoordinate.x <= 1.0 && VertexCoordinate.y >= 0.0
                  && VertexCoordinate.y <= 1.0;
    Color = inside ? textureLod(uTexture, vec2(VertexCoordinate.x, 1.0 - VertexCoordinate.y), 0.0) : vec4(0.0);
}
