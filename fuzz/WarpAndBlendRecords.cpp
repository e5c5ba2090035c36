// Feeds arbitrary bytes to the readers of the warp-and-blend object: its project-file JSON, the
// change records of its point and boundary lists that undo and cluster peers hand it, and whole
// undo records against it. Nothing may crash, hang or leave it addressing points it lacks.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"
#include "mapping/WarpAndBlend.h"

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
WarpAndBlend* Setup()
{
    static WarpAndBlend* warp = nullptr;
    if (warp) return warp;
    new UndoController();
    MasterObjectCount();
    std::atexit([] { ReleaseAllObjects(); });
    warp = CreateObject<WarpAndBlend>(1);
    return warp;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WarpAndBlend* warp = Setup();
    const std::string text(reinterpret_cast<const char*>(data), size);
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (!doc.HasParseError())
    {
        warp->ReadJson(doc);
        for (bool previous : {true, false})
        {
            warp->Points.DeserializeChange(doc, previous);
            warp->BlendPoints.DeserializeChange(doc, previous);
            warp->Splits.DeserializeChange(doc, previous);
            warp->Exponent.DeserializeChange(doc, previous);
        }
    }
    ApplyUndoRecord(text, true);
    ApplyUndoRecord(text, false);
    // The object must still describe exactly the grid its engine holds.
    if (warp->Points.Entries.size() != warp->Engine->GetNumControlPoints()) std::abort();
    if (warp->Engine->GetNumControlPoints() > warping::Warp::kMaxControlPoints) std::abort();
    std::string out;
    JsonWriter w(out);
    w.StartObject();
    warp->WriteJson(w);
    w.EndObject();
    return 0;
}
