// Work a device started and let go of before it ended, such as a connect that waits for a
// server that does not answer. The device controller keeps it until it has ended by itself, so
// that neither switching the device off nor deleting it waits for it on the main thread.
#pragma once

#include <memory>

class LingeringDeviceWork
{
public:
    virtual ~LingeringDeviceWork() = default;
    // True once the work has ended by itself: its destructor then returns at once.
    virtual bool Finished() const = 0;
};

// Hands the work to the device controller, which lets go of it in its status step once it has
// ended. Without a controller (a device outside the program's start-up) it is waited for here.
void KeepDeviceWorkUntilFinished(std::unique_ptr<LingeringDeviceWork> work);
