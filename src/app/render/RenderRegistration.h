// What the render resources plug into the program: the places of the outside-renderer hosts
// in the fixed orders (their hosts bind them as they arrive).
#pragma once

class Registrar;

void RegisterRender(Registrar& registrar);
void UnregisterRender();
