// The fixture placement import's reading side: the CSV file of fixture rows (position,
// rotation, model file, DMX start address), parsed into a preview on a worker the import owns.
// Each line of the file after its header is one fixture with exactly nine fields.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A file larger than this is not a placement: it is refused rather than read into memory.
inline constexpr std::size_t kFixturePlacementMaxBytes = 16u << 20;

struct FixturePlacementRow
{
    std::array<float, 3> position{};  // as in the file, before the placement size and origin
    std::array<float, 3> rotation{};  // radians
    std::string fixture;              // the model's file name, e.g. "Generic 4x4 RGB.xml"
    std::string key;                  // the file name up to its last '.'
    int universe = 0;
    int channel = 0;
};

// 0 comma, 1 semicolon, 2 tab; anything else reads as comma.
char FixturePlacementDelimiter(int delimiter);

// One data line: double quotes removed, split at the delimiter (empty fields kept). False with
// a reason for a line without exactly nine fields or with a number that is not read whole, is
// out of range, or gives a universe or channel outside 32 bits.
bool ParseFixturePlacementLine(std::string line, char delimiter, FixturePlacementRow& row, std::string* fault = nullptr);

// The data lines of the file (its first line dropped; CR LF reads as LF). Empty when the path
// names no regular file, cannot be read, or is larger than the bound (then logged under
// "CSV Import").
std::vector<std::string> ReadFixturePlacementLines(const std::filesystem::path& path);

struct FixturePlacementPreview
{
    int parseErrors = 0;
    std::map<std::string, int> missing;  // key -> rows naming a model file that is not loaded
    std::map<std::string, int> found;    // key -> rows naming a loaded model file
};

// What the lines hold against the file names of the loaded models. Every refused line is
// counted and logged once, with its line number in the file, under "CSV Import".
FixturePlacementPreview PreviewFixturePlacement(const std::vector<std::string>& lines, char delimiter,
                                                const std::vector<std::string>& modelFileNames);

// The dialog's state and its parse worker. The worker is a member joined before the next parse
// and by the destructor; it works on a copy of the model file names taken when the parse was
// requested, so a project reset that releases the models cannot pull them from under it.
class FixturePlacementImport
{
public:
    ~FixturePlacementImport();

    std::filesystem::path path;
    bool open = false;
    int delimiter = 0;
    bool showSample = false;
    std::string sampleRow;
    // The dialog's own: the point the fixtures are placed around (given by the opener), the
    // scale of the file's positions, the sample's header line and its rebuild mark.
    float origin[3] = {0.0f, 0.0f, 0.0f};
    float size[3] = {1.0f, 1.0f, 1.0f};
    bool uniformSize = false;
    std::string sampleHeader;
    bool sampleNeedsRebuild = false;
    // A parse asked for while one still runs; the dialog starts it once that one is done.
    bool parseRequested = false;

    // Starts a parse of the current path (or the sample row) on the worker; false when one is
    // still running.
    bool RequestParse(std::vector<std::string> modelFileNames);
    // Waits for a running parse.
    void Join();
    bool Busy() const { return mBusy.load(); }
    // The last finished parse's result.
    FixturePlacementPreview Preview() const;
    // Empties the preview (after an import).
    void ClearPreview();
    // The file dialog's choice: the first path becomes the path and a parse starts.
    void SetFile(const std::filesystem::path& chosen, std::vector<std::string> modelFileNames);

private:
    std::thread mWorker;
    std::atomic<bool> mBusy{false};
    mutable std::mutex mMutex;
    FixturePlacementPreview mPreview;
};
