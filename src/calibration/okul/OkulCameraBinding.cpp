// The Okul run's links bound to the stage's Okul cameras, and what the cameras ask of the run
// (the "Empty camera frames" setting, the saved images of a camera, the helper spheres to be
// rebuilt).
#include "calibration/okul/OkulCameraBinding.h"

#include "calibration/cameras/OkulDeviceItem.h"
#include "calibration/okul/OkulCameraLinks.h"
#include "calibration/okul/OkulController.h"
#include "calibration/okul2/OKULControllerV2.h"
#include "calibration/okul2/VXOkulSystem.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "calibration/pose/PoseSetupEditing.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "stage/StageQueries.h"

#include <algorithm>

namespace
{
VOkulCamera* Camera(ViewportActor& a) { return AsOkulCamera(&a); }

std::vector<PoseVirtualPointData>* List(ViewportActor& a, bool manual)
{
    VOkulCamera* c = Camera(a);
    return c ? (manual ? &c->ManualPoints : &c->AutomatedPoints) : nullptr;
}

PoseVirtualPointData PointData(const OkulCameraPoint& p)
{
    PoseVirtualPointData d;
    d.world[0] = PoseNumber(p.world.x);
    d.world[1] = PoseNumber(p.world.y);
    d.world[2] = PoseNumber(p.world.z);
    d.projection = p.position;
    return d;
}
}  // namespace

void BindOkulCameraLinks()
{
    OkulCameraLinks& l = GetOkulCameraLinks();
    l.takesPart = [](ViewportActor& a) { return Camera(a) && Camera(a)->Okul.Value(); };
    l.setTakesPart = [](ViewportActor& a, bool on) {
        if (VOkulCamera* c = Camera(a)) c->Okul.SetSilently(on);
    };
    l.commitTakesPart = [](ViewportActor& a, bool on) {
        if (VOkulCamera* c = Camera(a))
        {
            ScopedUndoStep step("");
            c->Okul.Store(on);
            c->Okul.Commit();
        }
    };
    l.deviceState = [](ViewportActor& a) -> int32_t {
        VOkulCamera* c = Camera(a);
        OkulDeviceItem* d = c ? c->Device() : nullptr;
        if (!d) return OkulDevice_None;
        if (!d->IsStreaming()) return OkulDevice_NotStreaming;
        return d->IsIn3DCalPreset() ? OkulDevice_Streaming3DCal : OkulDevice_Streaming;
    };
    l.setCaptureMode = [](ViewportActor& a, bool on) {
        VOkulCamera* c = Camera(a);
        if (OkulDeviceItem* d = c ? c->Device() : nullptr) d->SetCaptureMode(on);
    };
    l.captureState = [](ViewportActor& a) -> std::atomic<int32_t>* {
        VOkulCamera* c = Camera(a);
        return c ? &c->CaptureState : nullptr;
    };
    l.setFrameIndex = [](ViewportActor& a, int32_t index) {
        if (VOkulCamera* c = Camera(a)) c->RequestFrameCounter = index;
    };
    l.copyLastFrame = [](ViewportActor& a, cv::Mat& out) {
        VOkulCamera* c = Camera(a);
        if (!c) return false;
        out = c->LatestFrameCopy();
        return !out.empty();
    };
    l.takeVirtualRender = [](ViewportActor& a, cv::Mat& out) {
        VOkulCamera* c = Camera(a);
        if (!c) return false;
        out = c->TakeGrabbedImage();
        return !out.empty();
    };
    l.projectors = [](ViewportActor& a) {
        std::vector<uint32_t> ids;
        if (VOkulCamera* c = Camera(a))
            for (ViewportActor* p : c->Projectors.Items())
                if (p) ids.push_back(p->VXId());
        return ids;
    };
    l.setProjectors = [](ViewportActor& a, std::vector<uint32_t> ids) {
        VOkulCamera* c = Camera(a);
        if (!c) return;
        ScopedUndoStep step("");
        for (size_t i = c->Projectors.Size(); i-- > 0;)
        {
            ViewportActor* p = c->Projectors.Items()[i];
            if (!p || std::find(ids.begin(), ids.end(), p->VXId()) == ids.end()) c->Projectors.Erase(i);
        }
        for (uint32_t id : ids)
        {
            ViewportActor* p = FindActorByVXId(id);
            const auto& items = c->Projectors.Items();
            if (p && std::find(items.begin(), items.end(), p) == items.end()) c->Projectors.PushBack(p);
        }
    };
    l.points = [](ViewportActor& a, bool manual) {
        std::vector<OkulCameraPoint> out;
        if (const std::vector<PoseVirtualPointData>* list = List(a, manual))
            for (const PoseVirtualPointData& d : *list) out.push_back({d.World(), d.projection});
        return out;
    };
    // Every change of a point list is one undo step of its own, or a part of the step the
    // caller has open (a reset or a regeneration over every camera).
    l.movePoint = [](ViewportActor& a, bool manual, int index, const OkulCameraPoint& p) {
        VOkulCamera* c = Camera(a);
        std::vector<PoseVirtualPointData>* list = List(a, manual);
        if (!list || index < 0 || index >= static_cast<int>(list->size())) return false;
        ScopedUndoStep step("");
        const std::string before = c->BeginPointListEdit(manual);
        PoseVirtualPointData& d = (*list)[static_cast<size_t>(index)];
        d.world[0] = PoseNumber(p.world.x);
        d.world[1] = PoseNumber(p.world.y);
        d.world[2] = PoseNumber(p.world.z);
        d.projection = p.position;
        c->RecordPointListEdit(manual, before);
        return true;
    };
    l.addManualPoint = [](ViewportActor& a, const OkulCameraPoint& p) {
        VOkulCamera* c = Camera(a);
        std::vector<PoseVirtualPointData>* list = List(a, true);
        if (!list) return false;
        ScopedUndoStep step("");
        const std::string before = c->BeginPointListEdit(true);
        list->push_back(PointData(p));
        c->RecordPointListEdit(true, before);
        return true;
    };
    l.removePoint = [](ViewportActor& a, bool manual, int index) {
        VOkulCamera* c = Camera(a);
        std::vector<PoseVirtualPointData>* list = List(a, manual);
        if (!list || index < 0 || index >= static_cast<int>(list->size())) return false;
        ScopedUndoStep step("");
        const std::string before = c->BeginPointListEdit(manual);
        list->erase(list->begin() + index);
        c->RecordPointListEdit(manual, before);
        return true;
    };
    l.clearPoints = [](ViewportActor& a, bool manual) {
        VOkulCamera* c = Camera(a);
        std::vector<PoseVirtualPointData>* list = List(a, manual);
        if (!list) return;
        ScopedUndoStep step("");
        const std::string before = c->BeginPointListEdit(manual);
        list->clear();
        c->RecordPointListEdit(manual, before);
    };
    l.setAutoPoints = [](ViewportActor& a, const std::vector<OkulCameraPoint>& points) {
        VOkulCamera* c = Camera(a);
        std::vector<PoseVirtualPointData>* list = List(a, false);
        if (!list) return;
        ScopedUndoStep step("");
        const std::string before = c->BeginPointListEdit(false);
        list->clear();
        for (const OkulCameraPoint& p : points) list->push_back(PointData(p));
        c->RecordPointListEdit(false, before);
    };
    // Where the ray through the image point meets what the camera observes of the stage; a
    // ray that meets nothing there is no point.
    l.unproject = [](ViewportActor& a, glm::vec2 position, glm::vec3& world, glm::vec2& corrected) {
        VOkulCamera* c = Camera(a);
        return c && PickOnScene(*c, position, world, corrected);
    };
    l.savedImageIndex = [](ViewportActor& a) { return Camera(a) ? Camera(a)->OfflineSourceIndex : 0; };
    l.selectSavedImage = [](ViewportActor& a, int32_t index) { return Camera(a) && Camera(a)->SelectSource(index); };
    l.savedImagePath = [](ViewportActor& a) { return Camera(a) ? Camera(a)->OfflineSourceName : std::string(); };
    l.texture = [](ViewportActor& a, int32_t dataSet) -> std::shared_ptr<NodeTexture> {
        VOkulCamera* c = Camera(a);
        if (!c) return nullptr;
        if (dataSet == 1) return c->GetContentTexture();
        if (dataSet == 2) return c->OfflineSourceTexture;
        return c->GetCaptureTexture();
    };
    l.refreshPreview = [](ViewportActor& a) {
        VOkulCamera* c = Camera(a);
        if (OkulDeviceItem* d = c ? c->Device() : nullptr) d->RefreshPreview();
    };

    SetOkulEmptyCameraFrames([] {
        // The Okul v2 capture photographs the cameras of its Okul system, which carries its own
        // count; the Okul 1.0 controller's counts otherwise.
        if (const OKULControllerV2* v2 = GetOkulControllerV2())
            // (A system removed this frame is still named until the controller's update.)
            if (const VXOkulSystem* system = v2->ParentSystem.current; system && IsObjectListed(system))
                return system->EmptyCameraFrames.current;
        const OkulController* okul = GetOkulController();
        return okul ? okul->CameraLoop.Value() : 0;
    });
    SetOkulOfflineImages([](const VOkulCamera& camera) {
        std::vector<std::filesystem::path> list;
        if (const OkulController* okul = GetOkulController())
            okul->FindSavedCameraImages(const_cast<VOkulCamera&>(camera), list);
        std::sort(list.begin(), list.end());
        return list;
    });
    SetOkulPointSetsInvalidated([] {
        if (OkulController* okul = GetOkulController()) okul->PointSetsDirty = true;
    });
}

void UnbindOkulCameraLinks()
{
    GetOkulCameraLinks() = OkulCameraLinks{};
    SetOkulEmptyCameraFrames(nullptr);
    SetOkulOfflineImages(nullptr);
    SetOkulPointSetsInvalidated(nullptr);
}
