// The remote-control subsystem's one registration file: the WebUI's REST controller with its
// per-frame switch, the collection of a finished server, its shut-down step and the frame
// housekeeping that answers the server's waiting request; the web services and PJLink register
// through it, and so does the front-panel display: its shut-down and reset steps, its brightness
// and its overview copy.
#pragma once

#include <functional>

class Registrar;

// What the application's frame reads of the remote subsystem; empty until it registers.
struct RemoteAppSeams
{
    // Between frames: the WebUI request the server's thread waits with is answered, so that
    // its commands and the state it reads fall between two frames.
    std::function<void()> webUiHousekeeping;
    // Between frames: the front-panel display's overview facts are copied when its page feed
    // asked for them.
    std::function<void()> frontPanelHousekeeping;
};
RemoteAppSeams& GetRemoteAppSeams();

void RegisterRemote(Registrar& registrar);
void UnregisterRemote();
