// The camera families' discovered lists, their searches and the camera combo.
#include "calibration/cameras/OkulCameraDiscovery.h"

#include "calibration/cameras/prime/PrimeReader.h"
#include "core/util/LogMessage.h"
#include "ui/Buttons.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace
{
template <typename Record>
struct Family
{
    const char* label;
    OkulCameraBackEnd backEnd;
    std::vector<std::unique_ptr<Record>> cameras;
    std::string status = "not available";
};

Family<VimbaCameraRecord>& Vimba()
{
    static Family<VimbaCameraRecord> family{"Allied Vision", {}, {}, "not available"};
    return family;
}

Family<DahengCameraRecord>& Daheng()
{
    static Family<DahengCameraRecord> family{"Daheng", {}, {}, "not available"};
    return family;
}

std::mutex& LiveMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<OkulReader*>& LiveReaders()
{
    static std::vector<OkulReader*> readers;
    return readers;
}

std::vector<OkulReader*> LiveReadersOf(OkulCameraKind family)
{
    std::lock_guard<std::mutex> lock(LiveMutex());
    std::vector<OkulReader*> out;
    for (OkulReader* reader : LiveReaders())
        if (reader->CameraKind == family) out.push_back(reader);
    return out;
}

template <typename Record>
OkulCameraRecord* FindIn(const Family<Record>& family, const std::string& id)
{
    for (const auto& camera : family.cameras)
        if (camera->Id == id && !camera->NotFound) return camera.get();
    return nullptr;
}

template <typename Record>
int Search(Family<Record>& family, OkulCameraKind kind)
{
    // Nothing streams while the library lists: a stream restarts with its device's next step.
    for (OkulReader* reader : LiveReadersOf(kind))
        if (reader->Streaming.load()) reader->StopStream();

    std::vector<OkulCameraListing> found;
    std::string reason = "not available";
    const bool listed = family.backEnd.List && family.backEnd.List(found, reason);
    if (!listed)
    {
        family.status = reason;
        // Without a list the known cameras and their readers stay as they are.
        for (OkulReader* reader : LiveReadersOf(kind))
            if (!reader->SelectedCamera && !reader->SelectedCameraId.empty()) reader->ReselectCamera();
        // The cameras still there by the last list: a record kept for a camera found gone
        // counts as none.
        return static_cast<int>(std::count_if(family.cameras.begin(), family.cameras.end(),
                                              [](const std::unique_ptr<Record>& c) { return !c->NotFound; }));
    }

    for (auto& camera : family.cameras) camera->NotFound = true;
    for (const OkulCameraListing& listing : found)
    {
        const std::string serial = listing.Serial.empty() ? listing.Id : listing.Serial;
        Record* known = nullptr;
        for (auto& camera : family.cameras)
            if (camera->SerialNumber == serial) known = camera.get();
        if (!known)
        {
            family.cameras.push_back(std::make_unique<Record>());
            known = family.cameras.back().get();
            known->Family = kind;
            known->SerialNumber = serial;
        }
        known->NotFound = false;
        known->Name = listing.Name;
        known->Id = listing.Id;
    }

    for (OkulReader* reader : LiveReadersOf(kind))
    {
        if (reader->SelectedCamera)
        {
            const bool gone = reader->SelectedCamera->NotFound;
            reader->CloseCamera(gone);
            if (!gone) reader->SelectedCameraId = reader->SelectedCamera->Id;
        }
        else if (!reader->SelectedCameraId.empty())
        {
            // A camera read from a project before any search found it.
            reader->ReselectCamera();
        }
    }
    // Allied Vision cameras that went away leave the list; no reader holds them any more.
    if (kind == OkulCameraKind_Vimba)
        family.cameras.erase(std::remove_if(family.cameras.begin(), family.cameras.end(),
                                            [](const std::unique_ptr<Record>& c) { return c->NotFound; }),
                             family.cameras.end());
    int count = 0;
    for (const auto& camera : family.cameras)
        if (!camera->NotFound) ++count;
    family.status = std::to_string(count) + " found";
    return count;
}

template <typename Record>
void Reset(Family<Record>& family)
{
    family.backEnd = {};
    family.status = "not available";
    std::vector<std::unique_ptr<Record>> old = std::move(family.cameras);
    family.cameras.clear();
    std::lock_guard<std::mutex> lock(LiveMutex());
    for (OkulReader* reader : LiveReaders())
        for (const auto& camera : old)
            if (reader->SelectedCamera == camera.get()) reader->SelectedCamera = nullptr;
}
}

void SetOkulCameraBackEnd(OkulCameraKind family, OkulCameraBackEnd backEnd)
{
    if (family == OkulCameraKind_Vimba) Vimba().backEnd = std::move(backEnd);
    if (family == OkulCameraKind_Daheng) Daheng().backEnd = std::move(backEnd);
}

void ResetOkulCameraBackEnds()
{
    Reset(Vimba());
    Reset(Daheng());
}

std::string OkulCameraFamilyStatus(OkulCameraKind family)
{
    if (family == OkulCameraKind_Vimba) return Vimba().status;
    if (family == OkulCameraKind_Daheng) return Daheng().status;
    return "not available";
}

const std::vector<std::unique_ptr<VimbaCameraRecord>>& DiscoveredVimbaCameras() { return Vimba().cameras; }
const std::vector<std::unique_ptr<DahengCameraRecord>>& DiscoveredDahengCameras() { return Daheng().cameras; }

OkulCameraRecord* FindDiscoveredCamera(OkulCameraKind family, const std::string& id)
{
    if (family == OkulCameraKind_Vimba) return FindIn(Vimba(), id);
    if (family == OkulCameraKind_Daheng) return FindIn(Daheng(), id);
    if (family == OkulCameraKind_Prime) return PrimeCameraSystem::Get().FindBySerial(id);
    return nullptr;
}

int SearchOkulCameraFamily(OkulCameraKind family)
{
    if (family == OkulCameraKind_Vimba) return Search(Vimba(), family);
    if (family == OkulCameraKind_Daheng) return Search(Daheng(), family);
    return 0;
}

bool SearchOkulDevices()
{
    LogMessage("Okul", LogLevel_Info, "Searching for Okul devices on network ...");
    const int found = SearchOkulCameraFamily(OkulCameraKind_Daheng) + SearchOkulCameraFamily(OkulCameraKind_Vimba);
    LogMessage("Okul", LogLevel_Info, "%d Okul %s found", found, found == 1 ? "device" : "devices");
    return true;
}

void RegisterLiveOkulReader(OkulReader* reader)
{
    std::lock_guard<std::mutex> lock(LiveMutex());
    LiveReaders().push_back(reader);
}

std::vector<OkulReader*> LiveOkulReadersOf(OkulCameraKind family) { return LiveReadersOf(family); }

void UnregisterLiveOkulReader(OkulReader* reader)
{
    std::lock_guard<std::mutex> lock(LiveMutex());
    auto& readers = LiveReaders();
    readers.erase(std::remove(readers.begin(), readers.end(), reader), readers.end());
}

namespace
{
template <typename Record>
bool ChooseFrom(Family<Record>& family, Record* camera, std::shared_ptr<OkulReader>& reader)
{
    if (reader && reader->SelectedCamera == camera) return true;  // already the camera in use
    std::shared_ptr<OkulReader> made = family.backEnd.MakeReader ? family.backEnd.MakeReader() : nullptr;
    if (!made)
    {
        LogMessage("Okul", LogLevel_Warning, "%s cameras have no reader on this machine (%s)", family.label,
                   family.status.c_str());
        return false;
    }
    if (reader) reader->StopStream();
    reader.reset();
    reader = std::move(made);
    reader->SelectCamera(camera);
    return true;
}
}

namespace
{
bool ChoosePrime(PrimeCameraRecord* camera, std::shared_ptr<OkulReader>& reader)
{
    if (reader && reader->SelectedCamera == camera) return true;
    auto prime = std::make_shared<PrimeReader>();
    prime->KeepsSelection = true;  // the combo's readers are Okul cameras'
    std::shared_ptr<OkulReader> made = prime;
    if (reader) reader->StopStream();
    reader = std::move(made);
    reader->SelectCamera(camera);
    return true;
}
}

bool ChooseOkulCamera(std::shared_ptr<OkulReader>& reader, int choice)
{
    if (choice == 0)
    {
        if (reader) reader->CloseCamera(true);
        return true;
    }
    const int vimba = static_cast<int>(Vimba().cameras.size());
    const int daheng = static_cast<int>(Daheng().cameras.size());
    const auto& prime = PrimeCameraSystem::Get().Cameras();
    if (choice < 0 || choice > vimba + daheng + static_cast<int>(prime.size())) return false;
    if (choice <= vimba) return ChooseFrom(Vimba(), Vimba().cameras[choice - 1].get(), reader);
    if (choice <= vimba + daheng) return ChooseFrom(Daheng(), Daheng().cameras[choice - 1 - vimba].get(), reader);
    return ChoosePrime(prime[static_cast<size_t>(choice - 1 - vimba - daheng)].get(), reader);
}

void DrawOkulCameraCombo(std::shared_ptr<OkulReader>& reader)
{
    const OkulCameraRecord* selected = reader ? reader->SelectedCamera : nullptr;
    const std::string preview = selected ? selected->Name : std::string("None");
    // A camera's name and id are its owner's words, shown whole: a "##" in them is no label markup.
    if (!BeginNameCombo("Device", preview)) return;
    int choice = -1;
    if (ImGui::Selectable("None", selected == nullptr)) choice = 0;
    int index = 0;
    auto item = [&](const OkulCameraRecord& camera) {
        if (NameSelectable(camera.Name + " (" + camera.Id + ")", index, selected == &camera)) choice = index + 1;
        ++index;
    };
    for (const auto& camera : Vimba().cameras) item(*camera);
    for (const auto& camera : Daheng().cameras) item(*camera);
    for (const auto& camera : PrimeCameraSystem::Get().Cameras()) item(*camera);
    ImGui::EndCombo();
    // Chosen after the list is drawn: the choice may replace the reader the list was drawn for.
    if (choice >= 0) ChooseOkulCamera(reader, choice);
}
