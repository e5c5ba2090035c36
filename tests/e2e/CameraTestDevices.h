// Camera devices the end-to-end shows store: the OAK receiver in its simulator mode and the
// Prime camera on the first of the test cameras (VOREXA_PRIMECAMERA=test).
#pragma once

#include "e2e/ProjectText.h"

#include <string>

namespace vxtest
{
// The OAK receiver 6001 in debug mode (its simulator), unmasked.
inline std::string OakSimulatorDevice()
{
    return DeviceRecord(6001, 10036, "OAK receiver", false,
                        R"({"invert": false, "useRGBStream": false, "debug": true, "useMask": false, "invertMask": false,
            "maskNodes": [[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 1.0]]})");
}

// A devices section with the Prime camera 9401 on "Prime 13 #12345", running, its settings set.
inline const char* const kPrimeTestDevices = R"({"Nodes": [
    {"VXId": 9401, "VXType": 3, "Type": 10037, "_name": "Prime 0", "Pos": [96.0, 96.0], "Name": "Prime 0",
     "Notes": "", "Notes.show": false, "IsSender": false, "Thumbnail": true, "Running": true, "LogMessages": true,
     "WorkOn": ["Prime 13 #12345"], "ForwardData": false, "DMXIndex": -1,
     "Data": {"Led": false, "ObjectColor": [1.0, 0.5, 0.0], "VideoType": 2, "MJPEGQuality": 25, "Threshold": 150,
              "IrFilter": true, "Exposure": 300, "Gain": 3, "TextOverlay": false, "MarkerOverlay": true, "Preview": true,
              "Undistort": false, "Lens": 0, "Mask": false, "Inverse": false,
              "AreaMin": 4.0, "AreaMax": 1000000.0, "Aspect": 0.9, "RoundMin": 0.6, "RoundMax": 1.0, "Reader": {}}}
  ], "Comments": []})";
}  // namespace vxtest
