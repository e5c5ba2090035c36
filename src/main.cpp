// Entry of the program: the colour depth from the preferences, then the application's run.
#include "app/Vorexa4App.h"
#include "core/util/Preferences.h"

int main(int argc, char** argv)
{
    return vxapp::AppBase::main<Vorexa4App>(argc, argv, [](vxapp::AppSettings& settings) {
        bool hdr = false;
        ReadBoolPreference("HdrMode", hdr);
        settings.renderer.colourBitsPerChannel = hdr ? 10 : 8;
    });
}
