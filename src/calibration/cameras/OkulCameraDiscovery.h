// The discovered calibration cameras of each family, the search that rebuilds those lists, and
// the camera combo of the camera device nodes.
#pragma once

#include "calibration/cameras/OkulReader.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vxprime
{
class Camera;
}

// A camera as its family's last search found it.
struct OkulCameraRecord
{
    OkulCameraKind Family = OkulCameraKind_None;
    std::string Name;
    std::string Id;          // the identifying text: what "Selected" stores
    bool NotFound = false;   // the last search did not find this camera again
    // The key by which searches recognise the camera: the same record while it is found.
    std::string SerialNumber;
};
struct VimbaCameraRecord : OkulCameraRecord {};
struct DahengCameraRecord : OkulCameraRecord {};
// A Prime camera as the Prime discovery keeps it (PrimeCameraSystem): filed by its serial
// text, kept (the same record) for as long as discoveries find it.
struct PrimeCameraRecord : OkulCameraRecord
{
    std::string Serial;  // the serial digits discovery found the camera under
    std::string Model;
    std::shared_ptr<vxprime::Camera> Camera;
};

// What a family's camera SDK reports on a search. The default reports the SDK as not
// available and lists nothing; a machine with the SDK (or a test) sets its own.
struct OkulCameraListing
{
    std::string Name;
    std::string Id;
    std::string Serial;  // empty: the id is the serial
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

// Searches one family: first stops every streaming reader of the family (the family's library
// may renew its camera handles while it lists), then updates the family's list from its back
// end, keeping the record of every camera found again (matched by serial number), and closes
// the camera of each live reader of that family (gone when the camera was not found again).
// Allied Vision records of cameras not found are dropped once their readers let go; Daheng
// records stay, marked not found. Gives the number of cameras found.
int SearchOkulCameraFamily(OkulCameraKind family);
// Searches Daheng and then Vimba cameras and logs the total. Always true.
bool SearchOkulDevices();

// The live readers, which the searches reach; every reader is on it for its whole life.
void RegisterLiveOkulReader(OkulReader* reader);
void UnregisterLiveOkulReader(OkulReader* reader);
// The live readers of one camera family.
std::vector<OkulReader*> LiveOkulReadersOf(OkulCameraKind family);

// The "Device" combo of a camera node whose reader is not streaming. Choosing a camera makes
// a new reader of its family (defaults, nothing carried over) in place of the old one.
void DrawOkulCameraCombo(std::shared_ptr<OkulReader>& reader);
// What choosing entry `choice` of that combo does (0 = "None", then the Vimba cameras, then
// the Daheng cameras), for the combo and for callers that pick without drawing. False when
// the choice is out of range or the family makes no reader.
bool ChooseOkulCamera(std::shared_ptr<OkulReader>& reader, int choice);
