// The base of every media asset of a project: name and kind, versions with their files, which
// file this machine plays, which cluster machines must hold it, its DMX index and folder, and
// the texts the assets window shows. The kinds fill in probing, loading and their "Data".
#pragma once

#include "assets/AssetKinds.h"
#include "assets/AssetVersion.h"
#include "core/object/VXItemCollection.h"
#include "graph/pins/SimpleCollectionProperty.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct MissingMachineEntry
{
    std::string displayName;
    std::string machineName;
    int loadValue = 0;  // the "Ld" value of the machine's report
    int reserved = 0;
};

class VAsset : public VXObject, public VDragDropItem
{
public:
    VAsset(uint32_t id, const std::filesystem::path& path);
    ~VAsset() override;

    // ---- object ----
    void WriteJson(JsonWriter& writer) override;
    void OnPropertyChanged(int propertyId) override;
    const char* GetName() override { return Name.Text(); }
    std::string GetDragLabel() override { return Name.Text(); }
    void ReadJson(const JsonValue& json);

    // ---- what the kinds fill in ----
    virtual void UpdateInfoText();
    virtual void ReleaseMedia() {}
    // The preference "DefaultLayerDuration" (30 s when not set).
    virtual float GetDuration();
    virtual void DrawFrameRateEditor() {}
    virtual void PollLoad() {}
    // Asks a running media probe to end at once, without waiting for it (its result is not
    // wanted any more); the asset's deletion joins what is left of it.
    virtual void StopProbe() {}
    // 3: load metadata; 7: check presence (or load content).
    virtual bool Load(int kind);
    virtual unsigned GetThumbnail() { return 0; }  // a GL texture name; 0 = none
    // The thumbnail's width / height; 0 when there is none.
    virtual float ThumbnailAspect() const { return 0.0f; }
    virtual void OnOwnPropertyChanged(int propertyId) { (void)propertyId; }
    // Image-sequence assets are looked for in a folder named after the sequence.
    virtual bool IsImageSequence() const { return false; }
    // Appends the viewport warning kinds the asset has to report (asked while its file is
    // found); true when it appended any. No kind has one of its own yet.
    virtual bool CollectWarnings(std::vector<int32_t>& codes)
    {
        (void)codes;
        return false;
    }
    virtual void WriteDataJson(JsonWriter& writer) = 0;
    virtual void ReadDataJson(const JsonValue& json) = 0;

    // ---- versions and the file in use ----
    void GetCurrentVersion(bool force);
    bool ChooseVersionFile(VXAssetVersion& version, bool useSourceFile, std::filesystem::path& outPath,
                           int& outScale);
    std::filesystem::path GetPath() const { return currentPath; }
    void DrawFileInfo();
    void UpdateProxiesText();
    void RefreshFileInfo();
    bool Reload(int kind);
    bool RefreshPresence();
    void SelectVersion(int index);
    bool AddFile(const std::filesystem::path& path);
    VXAssetVersion* CurrentVersion() const;

    // ---- cluster ----
    void UpdateWorkOnState();
    // Whether the asset is to run on a machine that reported it missing.
    bool RunsOnMissingMachine(const MissingMachineEntry& entry) const;
    void ClearMissingMachines();

    void DetachFromParent();
    bool FindInAssetFolder(const std::filesystem::path& path, std::filesystem::path& outPath);
    int GetType() const { return Type; }

    // ---- properties, in registration order ----
    VXSizedStringProperty<128> Name;
    VXSimpleCollectionProperty<std::string> WorkOn;  // machine names, as the project file keeps them
    VXProperty<int> AutoWorkMode;
    VXObjectRefProperty<VXAssetCollection> Parent;
    VXProperty<int> DMXIndex;
    VXObjectCollectionProperty<VXAssetVersion> Versions;
    VXProperty<int> VIndex;
    VXProperty<int> reloadCounter;

    // ---- plain members ----
    int Type = AssetKind_Unknown;
    bool Repo = false;
    std::string baseName;
    std::filesystem::path currentPath;
    int currentScale = 1;
    bool useSource = true;
    bool refreshPending = true;
    int fileFound = 1;
    int state = AssetState_Created;
    int ClusterPresence = 3;
    std::vector<MissingMachineEntry> missingMachines;
    std::vector<std::string> autoWorkOn;
    // The share of autoWorkOn that the stage objects drawn from the asset gave it (a model's
    // file, a screen's mask). A redistribution starts the list again from it, so that only the
    // layers that play the asset now add their machines.
    std::vector<std::string> stageMachines;
    int64_t lastWriteTime = 0;
    std::string sizeText = "No data";
    std::string titleText = "No data";
    std::string fileText = "No data";
    std::string infoText = "No data";
    std::string warningText;
    std::string proxiesText = "No data";
    float pendingPlacement[3] = {-1.0f, -1.0f, -1.0f};
    int pendingPlacementIds[2] = {-1, -1};
    bool outlinerExpanded = false;
    bool reloadNotice = false;
    bool clusterFlag = true;
    // The asset upkeep's marks: shown by the assets window's search, being queued for a
    // reload (users let go of its content meanwhile), and what the reload queue loads.
    bool searchMatch = true;
    bool reloading = false;
    int loadMode = 0;

private:
    void ResolveAndRefreshMedia(bool baseOnly);
};

// Versions in display order: a before b (larger numbers first, then byte order, shorter first).
bool CompareAssetVersions(const VXAssetVersion* a, const VXAssetVersion* b);
bool CompareVersionTexts(const std::string& a, const std::string& b);

bool GetAssetCollectionFolder(VXAssetCollection* collection, std::filesystem::path& outFolder);
// Opens the folder of the asset's file on the desktop. An asset with no file on this machine
// (a Secondary keeps none for what it does not play) opens nothing: its folder would be the
// program's working folder. The operator is told whenever nothing opens.
bool ShowAssetFileFolder(const VAsset& asset);
bool IsInPropsFolder(const std::filesystem::path& relativePath);

// The ids of the stock 3D models the program loads from its props folder start here.
constexpr uint32_t kStockModelFirstId = 1000000100u;
