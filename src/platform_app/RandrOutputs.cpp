/*
 * Walks every screen of the X server on a private connection and turns each RandR output into a
 * plain record, with its EDID read by a helper. The records own copies of everything, so the Xlib
 * structures are freed and the connection closed before the list is returned. Outputs with nothing
 * plugged in are listed too, told apart by their flags.
 */
#include "platform_app/RandrOutputs.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>

namespace vxapp
{
namespace
{
// An EDID is a few blocks of 128 bytes; a property longer than this is not one.
constexpr long kMaxEdidLongs = 32 * 1024 / 4;

// Returns the property's bytes, or an empty vector unless it is complete, made of 8-bit items and
// of integer type. The length limit counts 32-bit units, so 8192 of them allow 32768 bytes; a
// non-zero remainder means the property is longer and is refused.
std::vector<uint8_t> OutputEdid(Display* display, RROutput output, Atom edidAtom)
{
    std::vector<uint8_t> bytes;
    if (edidAtom == 0) return bytes;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XRRGetOutputProperty(display, output, edidAtom, 0, kMaxEdidLongs, False, False, AnyPropertyType, &type, &format,
                             &count, &after, &data) == Success &&
        data && format == 8 && type == XA_INTEGER && after == 0)
        bytes.assign(data, data + count);
    // Freed on the refused paths as well, since Xlib may have allocated data there.
    if (data) XFree(data);
    return bytes;
}
}  // namespace

std::vector<RandrOutput> ListRandrOutputs()
{
    std::vector<RandrOutput> outputs;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return outputs;
    Display* display = XOpenDisplay(name);
    if (!display) return outputs;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
        (major == 1 && minor < 2))
    {
        XCloseDisplay(display);
        return outputs;
    }
    // With True the atom is looked up but not created; if the server has none, every EDID comes
    // back empty.
    const Atom edidAtom = XInternAtom(display, RR_PROPERTY_RANDR_EDID, True);
    for (int screen = 0; screen < ScreenCount(display); ++screen)
    {
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, RootWindow(display, screen));
        if (!resources) continue;
        for (int i = 0; i < resources->noutput; ++i)
        {
            XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[i]);
            if (!info) continue;
            RandrOutput out;
            // The name is taken by its stated length, not up to a terminator.
            out.name.assign(info->name, static_cast<size_t>(info->nameLen));
            out.connected = info->connection == RR_Connected;
            // An output without a CRTC shows no picture: it stays inactive with a zero rectangle,
            // even when connected.
            if (info->crtc)
                if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, info->crtc))
                {
                    out.active = crtc->mode != 0 && crtc->width > 0 && crtc->height > 0;
                    out.x = crtc->x;
                    out.y = crtc->y;
                    out.width = static_cast<int>(crtc->width);
                    out.height = static_cast<int>(crtc->height);
                    XRRFreeCrtcInfo(crtc);
                }
            out.edid = OutputEdid(display, resources->outputs[i], edidAtom);
            outputs.push_back(std::move(out));
            XRRFreeOutputInfo(info);
        }
        XRRFreeScreenResources(resources);
    }
    XCloseDisplay(display);
    return outputs;
}
}  // namespace vxapp
