// The real program, headless, opening a project, saving what it holds under another name and
// opening that save: each open is left to settle before the test looks.
#pragma once

#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace vxtest
{
// Once `first` has settled, `OnFirstOpen` may change it; its text (`savedText`) is written to
// `second`, which is opened. Once that has settled, `OnSecondOpen` looks at it, `done` is set
// and the program quits. A first step that answers false leaves the second open unasked, so that
// `done` stays false.
class SaveAndReopenApp : public Vorexa4App
{
public:
    std::filesystem::path first, second;
    std::string savedText;
    bool done = false;

    // Writes `text` to `<folder>/show/<firstName>`, the save to go to `<folder>/show/Again.vx`,
    // and runs the program headless on it for up to 900 frames, its options in
    // `<folder>/program` and a run-data block named from `block`; the program's exit code.
    int RunOn(const std::filesystem::path& folder, const std::string& firstName, const std::string& text,
              const std::string& block)
    {
        first = folder / "show" / firstName;
        second = folder / "show" / "Again.vx";
        std::filesystem::create_directories(first.parent_path());
        std::ofstream(first, std::ios::binary) << text;
        return RunHeadless(*this, folder / "program", block + "_" + std::to_string(getpid()), 900,
                           {"-project", first.string()});
    }

    void update() override
    {
        Vorexa4App::update();
        if (done) quit();
        if (done || !ProjectSettledAt(mStep == 0 ? first : second, mIdleFrames)) return;
        ProjectManager* pm = GetProjectManager();
        if (mStep++ == 0)
        {
            if (!OnFirstOpen(*pm)) return;
            savedText = pm->BuildProjectText(false);
            std::ofstream(second, std::ios::binary) << savedText;
            pm->RequestOpenProjectFile(second);
            return;
        }
        OnSecondOpen(*pm);
        done = true;
    }

protected:
    virtual bool OnFirstOpen(ProjectManager&) { return true; }
    virtual void OnSecondOpen(ProjectManager&) {}

private:
    int mStep = 0;
    int mIdleFrames = 0;
};
}  // namespace vxtest
