// The Okul run's camera links bound to the stage's Okul cameras (and unbound).
#pragma once

void BindOkulCameraLinks();
void UnbindOkulCameraLinks();
