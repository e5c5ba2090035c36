// Shows that save a copy of themselves on every tick, and what the tests read back from the
// copies: one section's raw text, and the text a second run saves from the first copy.
#pragma once

#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>

namespace vxtest
{
// The pin types of a list ("Inputs" or "Outputs") of every node of a type in a saved file, in
// file order, as jq prints them: "[9,8,21]".
inline std::string SavedPinTypes(const std::filesystem::path& file, int nodeType, const char* list)
{
    return Jq("[.. | objects | select(.Type == " + std::to_string(nodeType) + " and has(\"" + list + "\")) | ." +
                  list + "[].Type]",
              file);
}

// The raw text of a top-level member's value: from after its key to the end of the value.
inline std::string MemberValueText(const std::string& file, const std::string& key)
{
    const size_t at = file.find("\"" + key + "\":");
    if (at == std::string::npos) return {};
    size_t i = file.find_first_of("{[", at);
    const size_t begin = i;
    int depth = 0;
    bool inString = false;
    for (; i < file.size(); ++i)
    {
        const char c = file[i];
        if (inString)
        {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{' || c == '[') ++depth;
        else if ((c == '}' || c == ']') && --depth == 0) return file.substr(begin, i + 1 - begin);
    }
    return {};
}

// A show whose layer saves the project to `copy` on every tick; with `devices`, that text is
// its "Devices" section.
inline std::string CopySavingShow(const std::filesystem::path& copy, const std::string& devices = {})
{
    const std::string save = Node(2, 159, "Save project file", 240.0f, LifePins(2, "Saveaa"),
                                  Pin(2, "SaveaaPathAaaaaa", 4, "File path", false, StringValue(copy.string())), "");
    std::string show =
        CanvasOnOutputShow(64, 32, TickNode() + "," + save, Wire(3, "TickRunOutputAaa", "SaveaaInLifeAaaa"));
    if (!devices.empty()) show.insert(show.find('{') + 1, "\n    \"Devices\": " + devices + ",");
    return show;
}

// A copy-saving show with `devices` written to Show/Show.vx in the run's folder and run
// headless for 120 frames: the copy's path, the logs of the run and of the show, and the text
// the show saved (empty when it saved nothing).
struct CopySavingRun
{
    std::filesystem::path copy;
    std::string log;
    std::string saved;
};
inline CopySavingRun RunCopySavingShow(ProgramRun& run, const std::string& devices)
{
    using namespace std::chrono_literals;
    CopySavingRun out;
    const std::filesystem::path folder = run.Folder().Path() / "Show";
    std::filesystem::create_directories(folder);
    out.copy = folder / "CopyA.vx";
    WriteFile(folder / "Show.vx", CopySavingShow(out.copy, devices));
    EXPECT_TRUE(run.Run({"-headless", "-frames", "120", "-project", (folder / "Show.vx").string()}, 180s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    out.log = ProgramRun::AllLogsIn(run.DataDir() / "logs") + ProgramRun::AllLogsIn(folder / "Logs");
    out.saved = ReadFile(out.copy);
    return out;
}

// Opens `saved` (the text a copy-saving show wrote to `copyA`) in a second run that saves to
// CopyB.vx beside it instead; what that run saved, empty when it saved nothing.
inline std::string SaveCopyAgain(const std::filesystem::path& copyA, const std::string& saved)
{
    using namespace std::chrono_literals;
    const std::filesystem::path folder = copyA.parent_path();
    const std::filesystem::path copyB = folder / "CopyB.vx";
    std::string reopened = saved;
    const std::string oldPath = copyA.string(), newPath = copyB.string();
    const size_t at = reopened.find(oldPath);
    EXPECT_NE(at, std::string::npos) << "the copy does not name the file it saves to";
    if (at == std::string::npos) return {};
    reopened.replace(at, oldPath.size(), newPath);
    WriteFile(folder / "Reopened.vx", reopened);
    ProgramRun second;
    EXPECT_TRUE(second.Run({"-headless", "-frames", "120", "-project", (folder / "Reopened.vx").string()}, 180s))
        << second.Err();
    EXPECT_EQ(second.ExitCode(), 0) << second.Err();
    return ReadFile(copyB);
}

// Only this machine's entry names the project it was saved as: blanked for comparisons.
inline std::string WithoutProjectName(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"("Project": "[^"]*")"), R"("Project": "")");
}
}  // namespace vxtest
