// A list of world points held as objects of the master list in a collection property of their
// owner (a calibration camera's typed and generated points), with the records of the list as
// their editable view: an edit changes the records and brings the objects up to date, each
// change an undo event of its point or of the collection; an undo or redo changes the objects
// and the records take them back.
#pragma once

#include "calibration/okul2/Okul2Points.h"
#include "calibration/pose/PoseSetupModel.h"

#include <unordered_map>
#include <vector>

class PoseVirtualPointList
{
public:
    // The collection is a property of `owner` with the id; the points tell the owner of an
    // undo or redo of one of theirs (OnPropertyChanged with kPoseSetupPointEditedId).
    PoseVirtualPointList(VXObject* owner, uint32_t id);
    // The points go with the list (the owner's own record brings them back).
    ~PoseVirtualPointList();
    PoseVirtualPointList(const PoseVirtualPointList&) = delete;
    PoseVirtualPointList& operator=(const PoseVirtualPointList&) = delete;

    // The objects take the records: made, changed, listed in order and removed; recorded into
    // the open undo step, or silently.
    void Sync(std::vector<PoseVirtualPointData>& records, bool recorded);
    // The records take the objects (after an undo, a redo or a peer's record).
    void Take(std::vector<PoseVirtualPointData>& records);

    VXObjectCollectionProperty<PoseVirtualPoint> Points;

private:
    VXObject* m_owner;
    std::unordered_map<uint32_t, PoseVirtualPointData> m_remembered;
    bool m_syncing = false;
};
