#include "dmx/FixturePlacementCsv.h"

#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace fs = std::filesystem;

namespace
{
const char* const kFieldNames[9] = {"Xpos", "Ypos", "Zpos", "Xrot", "Yrot", "Zrot", "fixture", "startUniverse",
                                    "startChannel"};

// A decimal number that takes the whole field (leading spaces allowed, an empty field is 0)
// and fits a float; the caller bounds it further where it becomes an integer.
bool ReadNumber(const std::string& field, double& value, std::string& fault, int index)
{
    size_t start = 0;
    while (start < field.size() && field[start] == ' ') ++start;
    if (start == field.size())
    {
        value = 0.0;
        return true;
    }
    const char* text = field.c_str() + start;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    if (end == text || *end != '\0')
    {
        fault = std::string("\"") + kFieldNames[index] + "\" is not a number";
        return false;
    }
    if (errno == ERANGE || !std::isfinite(value) || std::fabs(value) > 3.0e38)
    {
        fault = std::string("\"") + kFieldNames[index] + "\" is out of range";
        return false;
    }
    return true;
}
}  // namespace

char FixturePlacementDelimiter(int delimiter)
{
    switch (delimiter)
    {
    case 1: return ';';
    case 2: return '\t';
    default: return ',';
    }
}

bool ParseFixturePlacementLine(std::string line, char delimiter, FixturePlacementRow& row, std::string* fault)
{
    std::string why;
    std::erase(line, '"');
    std::vector<std::string> fields(1);
    for (char c : line)
    {
        if (c == delimiter) fields.emplace_back();
        else fields.back() += c;
    }
    if (fields.size() != 9)
    {
        if (fault) *fault = std::to_string(fields.size()) + " fields where 9 are expected";
        return false;
    }
    double numbers[9] = {};
    for (int index : {0, 1, 2, 3, 4, 5, 7, 8})
        if (!ReadNumber(fields[index], numbers[index], why, index))
        {
            if (fault) *fault = why;
            return false;
        }
    for (int index : {7, 8})
    {
        const double whole = std::floor(numbers[index]);
        if (whole < static_cast<double>(INT_MIN) || whole > static_cast<double>(INT_MAX))
        {
            if (fault) *fault = std::string("\"") + kFieldNames[index] + "\" is out of range";
            return false;
        }
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        row.position[axis] = static_cast<float>(numbers[axis]);
        row.rotation[axis] = static_cast<float>(numbers[3 + axis] * std::numbers::pi / 180.0);
    }
    row.universe = static_cast<int>(std::floor(numbers[7]));
    row.channel = static_cast<int>(std::floor(numbers[8]));
    row.fixture = fields[6];
    const size_t dot = row.fixture.rfind('.');
    row.key = dot == std::string::npos ? row.fixture : row.fixture.substr(0, dot);
    return true;
}

std::vector<std::string> ReadFixturePlacementLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return lines;
    const auto size = fs::file_size(path, ec);
    if (ec) return lines;
    if (size > kFixturePlacementMaxBytes)
    {
        LogMessage("CSV Import", LogLevel_Warning, "\"%s\" is %llu bytes, larger than a fixture placement can be (%zu bytes)",
                   path.string().c_str(), static_cast<unsigned long long>(size), kFixturePlacementMaxBytes);
        return lines;
    }
    std::string text;
    if (!ReadTextFile(path, text)) return lines;
    size_t at = 0;
    bool header = true;
    while (at < text.size())
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (!header) lines.push_back(text.substr(at, end - at));
        header = false;
        at = end + 1;
    }
    return lines;
}

FixturePlacementPreview PreviewFixturePlacement(const std::vector<std::string>& lines, char delimiter,
                                                const std::vector<std::string>& modelFileNames)
{
    FixturePlacementPreview preview;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        FixturePlacementRow row;
        std::string fault;
        if (!ParseFixturePlacementLine(lines[i], delimiter, row, &fault))
        {
            ++preview.parseErrors;
            // Line numbers count the header, as an editor shows them.
            LogMessage("CSV Import", LogLevel_Warning, "Line %zu skipped: %s", i + 2, fault.c_str());
            continue;
        }
        bool known = false;
        for (const std::string& name : modelFileNames)
            if (name == row.fixture)
            {
                known = true;
                break;
            }
        ++(known ? preview.found : preview.missing)[row.key];
    }
    return preview;
}

FixturePlacementImport::~FixturePlacementImport() { Join(); }

void FixturePlacementImport::Join()
{
    if (mWorker.joinable()) mWorker.join();
}

bool FixturePlacementImport::RequestParse(std::vector<std::string> modelFileNames)
{
    if (mBusy.load()) return false;
    Join();
    mBusy = true;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPreview = FixturePlacementPreview();
    }
    // Everything the worker reads is handed to it here.
    mWorker = std::thread([this, file = path, sample = showSample ? sampleRow : std::string(), show = showSample,
                           separator = FixturePlacementDelimiter(delimiter), names = std::move(modelFileNames)] {
        std::vector<std::string> lines = ReadFixturePlacementLines(file);
        std::error_code ec;
        if (lines.empty() && !fs::exists(file, ec) && show) lines.push_back(sample);
        FixturePlacementPreview preview;
        if (lines.empty()) LogMessage("CSV Import", LogLevel_Warning, "Nothing to import");
        else preview = PreviewFixturePlacement(lines, separator, names);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mPreview = std::move(preview);
        }
        mBusy = false;
    });
    return true;
}

FixturePlacementPreview FixturePlacementImport::Preview() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPreview;
}

void FixturePlacementImport::ClearPreview()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mPreview = FixturePlacementPreview();
}

void FixturePlacementImport::SetFile(const fs::path& chosen, std::vector<std::string> modelFileNames)
{
    path = chosen;
    if (!RequestParse(std::move(modelFileNames))) parseRequested = true;
}
