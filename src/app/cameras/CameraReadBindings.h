// The camera device classes behind the camera read nodes, Set data's Prime camera settings and
// the device-to-image pin conversion: each link is filled from the classes here, emptied again
// when the cameras go.
#pragma once

void BindCameraReadLinks();
void UnbindCameraReadLinks();
