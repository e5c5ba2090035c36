// The calibration cameras' part of the calibration's registration: the Okul camera device in
// the device class table, the undo of its mask areas, and the camera families' back ends.
#pragma once

class Registrar;

void RegisterOkulCameras(Registrar& registrar);
