// The discovered calibration cameras of each family, the search that rebuilds those lists, and
// the camera combo of the camera device nodes.
#pragma once

#include "calibration/cameras/OkulReader.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A camera as its family's last search found it.
struct OkulCameraRecord
{
    OkulCameraKind Family = OkulCameraKind_None;
    std::string Name;
    std::string Id;          // the identifying text: what "Selected" stores
    bool NotFound = false;   // the last search did not find this camera again
};
struct VimbaCameraRecord : OkulCameraRecord {};
struct DahengCameraRecord : OkulCameraRecord {};
struct PrimeCameraRecord : OkulCameraRecord {};

// What a family's camera SDK reports on a search. The default reports the SDK as not
// available and lists nothing; a machine with the SDK (or a test) sets its own.
struct OkulCameraListing
{
    std::string Name;
    std::string Id;
};
struct OkulCameraBackEnd
{
    // Fills the cameras found; false with a reason when the SDK cannot search.
    std::function<bool(std::vector<OkulCameraListing>& found, std::string& reason)> List;
    // Makes a reader of the family for a chosen camera; null when the family has none.
    std::function<std::shared_ptr<OkulReader>()> MakeReader;
};
void SetOkulCameraBackEnd(OkulCameraKind family, OkulCameraBackEnd backEnd);
// Back to "not available" for every family, with empty lists.
void ResetOkulCameraBackEnds();
// The family's status after its last search: "not available", "N found" or the SDK's reason.
std::string OkulCameraFamilyStatus(OkulCameraKind family);

// The discovered-camera lists (Vimba, Daheng). Records stay valid until the next search.
const std::vector<std::unique_ptr<VimbaCameraRecord>>& DiscoveredVimbaCameras();
const std::vector<std::unique_ptr<DahengCameraRecord>>& DiscoveredDahengCameras();
// The record of the family whose id is the given one, or null.
OkulCameraRecord* FindDiscoveredCamera(OkulCameraKind family, const std::string& id);

// Rebuilds one family's list from its back end, then closes the camera of each live reader of
// that family (gone when the camera was not found again) and points the others at their new
// records. Gives the number of cameras found.
int SearchOkulCameraFamily(OkulCameraKind family);
// Searches Daheng and then Vimba cameras and logs the total. Always true.
bool SearchOkulDevices();

// The live readers, which the searches reach; every reader is on it for its whole life.
void RegisterLiveOkulReader(OkulReader* reader);
void UnregisterLiveOkulReader(OkulReader* reader);

// The "Device" combo of a camera node whose reader is not streaming. Choosing a camera makes
// a new reader of its family (defaults, nothing carried over) in place of the old one.
void DrawOkulCameraCombo(std::shared_ptr<OkulReader>& reader);
// What choosing entry `choice` of that combo does (0 = "None", then the Vimba cameras, then
// the Daheng cameras), for the combo and for callers that pick without drawing. False when
// the choice is out of range or the family makes no reader.
bool ChooseOkulCamera(std::shared_ptr<OkulReader>& reader, int choice);
