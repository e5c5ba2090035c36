// The faces of the single-source projection: type 0 one coordinate, 4 one coordinate keeping
// its depth, 5 the four sides, anything else a cube of six (type 2 always turns its down face
// twice, type 1 turns both caps twice when its second value is 1).
int SingleSourceFaceCount(vec2 type)
{
    if (type.x == 0.0 || type.x == 4.0) return 1;
    if (type.x == 5.0) return 4;
    return 6;
}

mat4 SingleSourceFaceRotation(int face, vec2 type)
{
    if (SingleSourceFaceCount(type) == 1) return mat4(1.0);
    if (face < 4) return CubeFaceRotation(face, false);
    if (type.x == 2.0 && face == 5) return kDown * kYaw * kYaw;
    return CubeFaceRotation(face, type.x == 1.0 && type.y == 1.0);
}
