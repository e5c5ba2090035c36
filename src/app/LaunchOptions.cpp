// Launch option table, value rule and the options.ini reader and writer.
#include "app/LaunchOptions.h"

#include "assets/AssetHooks.h"
#include "core/object/vocabulary/ProjectArgumentTables.h"
#include "core/util/AppHooks.h"
#include "core/util/JsonReaders.h"
#include "core/util/LogMessage.h"
#include "core/util/OutsideFile.h"
#include "core/util/TextFileWriter.h"
#include "platform/BackupPath.h"
#include "platform/OutsideJson.h"
#include "stage/objects/ProjectorCalibrationLink.h"
#include "stage/outputs/VideoOutput.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
enum class OptionKind
{
    Flag,
    Value,
    Omit,
};

struct OptionRow
{
    const char* name;
    OptionKind kind;
    void (*apply)(LaunchOptions&, const std::string&);
};

// Reads the leading decimal integer of text like strtol; false when there is none.
bool LeadingInt(const std::string& text, int& out)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(begin, &end, 10);
    if (end == begin) return false;
    if (errno == ERANGE || v > INT32_MAX || v < INT32_MIN) v = v < 0 ? INT32_MIN : INT32_MAX;
    out = static_cast<int>(v);
    return true;
}

void ApplyWindow(LaunchOptions& o, const std::string& value)
{
    std::vector<std::string> parts = SplitAtBlanks(value);
    if (parts.size() != 2 && parts.size() != 4) return;
    int* targets[4] = {&o.windowX, &o.windowY, &o.windowWidth, &o.windowHeight};
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (parts[i].empty()) continue;
        int v = 0;
        if (!LeadingInt(parts[i], v)) return;  // the parts read before stay stored
        *targets[i] = v;
    }
}

void ApplyNic(LaunchOptions& o, const std::string& value)
{
    std::vector<std::string> parts = SplitAtBlanks(value);
    o.networkInterfaceName = parts.empty() ? std::string() : parts[0];
    int index = 0;
    if (parts.size() > 1 && LeadingInt(parts[1], index)) o.networkInterfaceIndex = index;
}

void ApplyDpiScale(LaunchOptions& o, const std::string& value)
{
    // Not a number reads as 0 and clamps to 0.5; "nan" too, which std::clamp would let through
    // to every widget size and the font atlas.
    float v = std::strtof(value.c_str(), nullptr);
    if (std::isnan(v)) v = 0.0f;
    o.uiScale = std::clamp(v, 0.5f, 3.0f);
}

void ApplyOmit(LaunchOptions& o, const std::string& value)
{
    int n = 0;
    LeadingInt(value, n);
    unsigned bit = static_cast<unsigned>(((n % 32) + 32) % 32);
    o.omittedDeviceFamilies |= (1u << bit);
}

void ApplyFrames(LaunchOptions& o, const std::string& value)
{
    int n = 0;
    if (LeadingInt(value, n) && n >= 0) o.frameLimit = n;
}

void Nothing(LaunchOptions&, const std::string&) {}

// Rows in the order of the option ids; the three Linux-build options follow.
const OptionRow kOptions[] = {
    {"-log", OptionKind::Flag, [](LaunchOptions& o, const std::string&) { o.remoteSupport = true; }},
    {"-project", OptionKind::Value, [](LaunchOptions& o, const std::string& v) { o.projectFile = v; }},
    {"-start-aqa_testrun", OptionKind::Value, [](LaunchOptions& o, const std::string& v) { o.testRunFile = v; }},
    {"-window", OptionKind::Value, ApplyWindow},
    {"-clear", OptionKind::Flag, [](LaunchOptions& o, const std::string&) { o.clearCacheRequest = true; }},
    {"-secondary", OptionKind::Flag,
     [](LaunchOptions& o, const std::string&) {
         o.secondary = true;
         o.cluster = true;
     }},
    {"-nic", OptionKind::Value, ApplyNic},
    {"-vornet", OptionKind::Flag, [](LaunchOptions& o, const std::string&) { o.cluster = true; }},
    {"-most_recent", OptionKind::Flag, [](LaunchOptions& o, const std::string&) { o.mostRecentRequest = true; }},
    {"-transfer-proj", OptionKind::Flag,
     [](LaunchOptions& o, const std::string&) { o.transferFolderRequest = true; }},
    {"-support", OptionKind::Flag, [](LaunchOptions& o, const std::string&) { o.remoteSupport = true; }},
    {"-earlyaccess", OptionKind::Flag, [](LaunchOptions& o, const std::string&) { o.earlyAccess = true; }},
    {"-no_notch_preload", OptionKind::Flag, [](LaunchOptions& o, const std::string&) { o.notchPreload = false; }},
    {"-ostrelv2", OptionKind::Flag, [](LaunchOptions& o, const std::string&) { o.frontPanelModel = 2; }},
    {"-norest", OptionKind::Flag, Nothing},
    {"-profiler", OptionKind::Flag, Nothing},
    {"-no_vornet_entry", OptionKind::Flag, Nothing},
    {"-okuldebug", OptionKind::Flag, [](LaunchOptions& o, const std::string&) { o.okulDebug = true; }},
    {"-dpi_scale", OptionKind::Value, ApplyDpiScale},
    {"-qa", OptionKind::Flag, [](LaunchOptions& o, const std::string&) { o.qaMenu = true; }},
    {"-start-aqa_macro", OptionKind::Value, [](LaunchOptions& o, const std::string& v) { o.macroFile = v; }},
    {"-legacy", OptionKind::Flag, [](LaunchOptions& o, const std::string&) { o.legacyMode = true; }},
    {"-omit", OptionKind::Omit, ApplyOmit},
    {"-no_bugsplat", OptionKind::Flag, [](LaunchOptions& o, const std::string&) { o.crashReporter = false; }},
    {"-ASIO", OptionKind::Flag, [](LaunchOptions& o, const std::string&) { o.asioAudio = true; }},
    {"-headless", OptionKind::Flag, [](LaunchOptions& o, const std::string&) { o.headless = true; }},
    {"-frames", OptionKind::Value, ApplyFrames},
    {"-screenshot", OptionKind::Value, [](LaunchOptions& o, const std::string& v) { o.screenshotFolder = v; }},
    // Diagnostics of this build.
    {"-LogFrameBudget", OptionKind::Flag, [](LaunchOptions& o, const std::string&) { o.logFrameBudget = true; }},
    {"-FrameMark", OptionKind::Value, [](LaunchOptions& o, const std::string& v) { o.frameMarkFile = v; }},
    {"-LogOutputPictures", OptionKind::Flag,
     [](LaunchOptions& o, const std::string&) { o.logOutputPictures = true; }},
};

const OptionRow* FindOption(const std::string& argument)
{
    for (const OptionRow& row : kOptions)
        if (argument == row.name) return &row;
    return nullptr;
}

bool StartsWithDash(const std::string& s) { return !s.empty() && s[0] == '-'; }

const char kDefaultOptionsText[] = "{\n\t\"launch arguments\": \"\",\n\t\"project flags\": \"\"\n}";

bool ReadOptionsFile(const fs::path& path, std::string& out) { return ReadOutsideFile(path, out).Ok(); }

bool IsBlank(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}
}

std::vector<std::string> CommandLineArguments(int argc, const char* const* argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        if (argv[i]) args.emplace_back(argv[i]);
    return args;
}

void ApplyProcessSwitches(const LaunchOptions& options)
{
    SetRemoteSupportMode(options.remoteSupport);
    // "-no_notch_preload": a present Notch block is loaded when it is first used, not by its
    // presence check.
    SetNotchPreloadEnabled(options.notchPreload);
    SetProjectorOkulDebug(options.okulDebug);
    SetOutputPictureLogging(options.logOutputPictures);
}

std::vector<std::string> SplitAtBlanks(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true)
    {
        size_t blank = text.find(' ', start);
        parts.push_back(text.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    return parts;
}

bool ParseLaunchArguments(LaunchOptions& options, const std::vector<std::string>& arguments)
{
    if (arguments.empty()) return false;
    const size_t count = arguments.size();
    for (size_t i = 0; i < count; ++i)
    {
        const std::string& arg = arguments[i];
        if (const OptionRow* row = FindOption(arg))
        {
            switch (row->kind)
            {
            case OptionKind::Flag: row->apply(options, std::string()); break;
            case OptionKind::Omit:
            {
                // The first argument is always taken, even one that begins with '-'; after a
                // number, every further family number too ("-omit 8 14"), up to the first
                // argument that is none. The numbers are still examined in their own turn below.
                int family = 0;
                for (size_t next = i + 1; next < count; ++next)
                {
                    if (next > i + 1 && StartsWithDash(arguments[next])) break;
                    const bool number = LeadingInt(arguments[next], family);
                    if (next > i + 1 && !number) break;
                    row->apply(options, arguments[next]);
                    if (!number) break;
                }
                break;
            }
            case OptionKind::Value:
            {
                size_t values = 0;
                while (i + 1 + values < count && !StartsWithDash(arguments[i + 1 + values])) ++values;
                if (values == 1) row->apply(options, arguments[i + 1]);
                break;
            }
            }
            continue;
        }
        if (i + 1 < count && !StartsWithDash(arguments[i + 1]))
            options.launchParameters.emplace_back(arg, arguments[i + 1]);
    }
    return true;
}

std::string FindLaunchParameter(const LaunchOptions& options, const std::string& key)
{
    for (const auto& [k, v] : options.launchParameters)
        if (k == key) return v;
    return std::string();
}

bool WriteDefaultOptionsFile(const fs::path& path)
{
    // Atomic, so another start of the program never reads half a file.
    return WriteTextFile(path, std::string_view(kDefaultOptionsText, sizeof(kDefaultOptionsText) - 1));
}

std::vector<int32_t> ReadOptionsFile(LaunchOptions& options, const fs::path& folder)
{
    const fs::path path = folder / "options.ini";
    std::vector<int32_t> flags;
    std::error_code ec;
    if (!fs::exists(path, ec) || ec)
    {
        LogMessage("options.ini", LogLevel_Warning, "File missing. Creating default.");
        WriteDefaultOptionsFile(path);
        return flags;
    }

    std::string text;
    if (!ReadOptionsFile(path, text))
    {
        LogMessage("options.ini", LogLevel_Warning, "Could not read \"%s\". Starting with default options.",
                   path.c_str());
        return flags;
    }
    if (IsBlank(text))
    {
        LogMessage("options.ini", LogLevel_Warning, "File empty. Creating default.");
        WriteDefaultOptionsFile(path);
        return flags;
    }

    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, text, "options.ini", path.string()) || !doc.IsObject())
    {
        // The user's text is kept: a default is written only after the old file is safe.
        const fs::path backup = vxplatform::FreeBackupPath(path);
        fs::copy_file(path, backup, fs::copy_options::none, ec);
        if (ec)
        {
            LogMessage("options.ini", LogLevel_Warning,
                       "File is not valid JSON and could not be kept as \"%s\" (%s). Starting with default "
                       "options; the file is left as it is.",
                       backup.c_str(), ec.message().c_str());
            return flags;
        }
        LogMessage("options.ini", LogLevel_Warning,
                   "File is not valid JSON. Kept it as \"%s\" and created a default. Starting with default options.",
                   backup.c_str());
        WriteDefaultOptionsFile(path);
        return flags;
    }

    // Members that are present but not strings are skipped with a line, never guessed at.
    auto readText = [&](const char* key, std::string& out) -> bool {
        const rapidjson::Value* member = FindJsonMember(key, doc);
        if (!member) return false;
        if (!member->IsString())
        {
            LogMessage("options.ini", LogLevel_Warning, "\"%s\" is not a text; ignored.", key);
            return false;
        }
        out.assign(member->GetString(), member->GetStringLength());
        return true;
    };

    std::string launch;
    if (readText("launch arguments", launch))
    {
        LogMessage("options.ini", LogLevel_Info, "Reading launch arguments ...");
        if (launch.empty())
            LogMessage("options.ini", LogLevel_Info, "No launch arguments detected");
        else
        {
            LogMessage("options.ini", LogLevel_Info, "Launch arguments: %s", launch.c_str());
            ParseLaunchArguments(options, SplitAtBlanks(launch));
        }
    }
    std::string project;
    if (readText("project flags", project))
    {
        LogMessage("options.ini", LogLevel_Info, "Reading project arguments ...");
        if (project.empty())
            LogMessage("options.ini", LogLevel_Info, "No project arguments detected");
        else
        {
            LogMessage("options.ini", LogLevel_Info, "Project arguments: %s", project.c_str());
            if (ProjectArgumentMap.empty()) BuildProjectArgumentMap();
            flags = ParseProjectFlags(project);
        }
    }
    return flags;
}
