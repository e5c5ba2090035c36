// Applying a calibration run's results to the projectors, or writing them in Virtual mode.
#include "calibration/okul/OkulResults.h"

#include "calibration/okul/OkulWorker.h"
#include "calibration/pose/PoseSetupEditing.h"
#include "calibration/pose/PoseSetupModel.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "stage/VpCaptureDevice.h"
#include "stage/objects/PoseEstimationSetup.h"
#include "stage/objects/VProjector.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace
{


PoseSetupModel* OkulSetupModelOf(VProjector& projector)
{
    if (!projector.PoseSetup) return nullptr;
    return dynamic_cast<PoseSetupModel*>(projector.PoseSetup->EnsureContent());
}

// A fit from a degenerate set of points can come out as NaN or infinity, which JSON has no
// number for: the writer would leave the value out and the file could not be read back. Such a
// value is written as null, and the rest of the file stays as it is.
void OkulWriteNumber(rapidjson::PrettyWriter<rapidjson::StringBuffer>& w, double value)
{
    if (std::isfinite(value))
        w.Double(value);
    else
        w.Null();
}

void OkulWriteVec(rapidjson::PrettyWriter<rapidjson::StringBuffer>& w, const float* v, int n)
{
    w.StartArray();
    for (int i = 0; i < n; ++i) OkulWriteNumber(w, v[i]);
    w.EndArray();
}
} // namespace

std::string OkulResultsText(const std::vector<OkulCalibrationResult>& results, const OkulWorkerSettings& settings,
                            const std::string& date)
{
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
    w.SetFormatOptions(rapidjson::kFormatSingleLineArray);
    w.StartObject();
    w.Key("Date");
    w.String(date.c_str());
    w.Key("Params");
    w.StartObject();
    w.Key("IncludeOkulPts");
    w.Bool(settings.includeCameraPoints);
    w.Key("Thr.auto");
    w.Bool(settings.autoThresholds);
    w.Key("White threshold");
    w.Int(settings.whiteThreshold);
    w.Key("Black threshold");
    w.Int(settings.blackThreshold);
    w.Key("Pixel spacing");
    w.Int(settings.spacing);
    w.Key("Kernel size");
    w.Int(settings.kernel);
    w.EndObject();
    w.Key("Results");
    w.StartArray();
    for (const OkulCalibrationResult& r : results)
    {
        w.StartObject();
        w.Key("Projector");
        w.String(r.projectorName.c_str());
        w.Key("Orientation");
        w.StartObject();
        w.Key("Loc");
        OkulWriteVec(w, &r.position.x, 3);
        w.Key("Rot");
        const glm::vec3 euler = glm::eulerAngles(r.orientation) * 57.2958f;
        OkulWriteVec(w, &euler.x, 3);
        w.EndObject();
        w.Key("Frustum");
        w.StartObject();
        w.Key("VFov");
        OkulWriteNumber(w, r.vfov);
        w.Key("VShift");
        OkulWriteNumber(w, r.vshift);
        w.Key("HShift");
        OkulWriteNumber(w, r.hshift);
        w.EndObject();
        w.Key("Data");
        w.StartObject();
        w.Key("Reprojection error");
        OkulWriteNumber(w, r.error);
        w.Key("Point count");
        w.Int(static_cast<int>(r.projectorPoints.size()));
        w.EndObject();
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return buffer.GetString();
}

bool WriteOkulResults(const std::vector<OkulCalibrationResult>& results, const OkulWorkerSettings& settings,
                      const fs::path& workingFolder, OkulWorkerHost& host)
{
    const fs::path path = workingFolder / "okulVirtual_results.json";
    std::error_code ec;
    fs::create_directories(workingFolder, ec);
    bool written = false;
    if (!ec)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (out)
        {
            out << OkulResultsText(results, settings, OkulLocalTimeText());
            out.close();
            written = !out.fail();
        }
    }
    if (written)
        host.Log(OkulLog_Okul, OkulLevel_Info,
                 OkulFormat("OkulVirtual calibration results exported to \"%s\".", path.string().c_str()));
    else
        host.Log(OkulLog_Okul, OkulLevel_Error,
                 OkulFormat("Failed to export OkulVirtual calibration results to \"%s\".", path.string().c_str()));
    return written;
}

void ApplyOkulResults(std::vector<OkulCalibrationResult>& results, const OkulWorkerSettings& settings,
                      const fs::path& workingFolder, OkulWorkerHost& host)
{
    if (results.empty()) return;
    if (settings.virtualMode)
    {
        WriteOkulResults(results, settings, workingFolder, host);
        results.clear();
        return;
    }
    UndoController* undo = GetUndoController();
    const bool own = undo && !undo->InTransaction();
    if (own) undo->BeginTransaction("");
    for (const OkulCalibrationResult& r : results)
    {
        if (r.outOfRange)
        {
            host.Log(OkulLog_Okul, OkulLevel_Warning,
                     OkulFormat("FOV for \"%s\" out of range (%.2f deg).", r.projectorName.c_str(), r.HorizontalFov()));
            continue;
        }
        // A projector that left the stage while the run went on takes no answer.
        VpCaptureDevice* device = AsCaptureDevice(FindObjectById(r.projectorId));
        if (!device) continue;
        device->ApplyCalibratedPose(r.position, r.orientation, r.vfov, r.hshift, r.vshift, true);
        auto* projector = dynamic_cast<VProjector*>(device);
        if (!projector) continue;
        {
            // The new pairs are part of the step: undo gives the projector its pose and its
            // points back together.
            std::optional<PoseSetupEdit> edit;
            if (projector->PoseSetup) edit.emplace(*projector->PoseSetup);
            if (PoseSetupModel* model = OkulSetupModelOf(*projector))
            {
                ReplacePointPairs(*model, *projector, r.projectorPoints, r.worldPoints);
                model->SolveStatus = r.status;
                model->ResultError = PoseNumber(r.error);
                model->HelpersDirty = true;
                model->CalibrationViewDirty = true;
            }
        }
        if (projector->PoseSetup)
        {
            projector->PoseSetup->LastReprojectionError = r.error;
            projector->PoseSetup->ActivePairCount = static_cast<int32_t>(r.projectorPoints.size());
            projector->PoseSetup->RequestRedraw();
        }
    }
    if (own) undo->EndTransaction(true);
    results.clear();
}
