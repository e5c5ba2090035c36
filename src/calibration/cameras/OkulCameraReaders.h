// The camera readers by family, for the device nodes that make them from a project's
// "OkulType" or from the camera choice.
#pragma once

#include "calibration/cameras/OkulReader.h"

#include <memory>

// A new reader of the family (Vimba or Daheng); null for other kinds. The reader exists on
// every machine: without the family's camera library it finds no camera and never streams,
// but keeps and writes back the settings it was read with.
std::shared_ptr<OkulReader> MakeOkulReaderOfKind(OkulCameraKind kind);
