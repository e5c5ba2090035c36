// A step of an Okul run that cannot be broken into and may hold its thread longer than a stop may
// hold the interface: an image read or written whole, a blob detection over a whole picture, the
// Gray-code patterns made at once, OpenCV's calibration. The main thread waits for the run's
// thread when a run is torn down (a camera or projector removed, File > New), so such a step
// runs on a thread of its own while the run's thread waits for it, looking at its stop every
// millisecond. Once the stop is raised the run's thread goes on at once; the step ends by itself
// on its thread and what it gives is dropped.
//
// The step owns everything it uses: it is a callable holding its inputs and outputs by value or
// by shared ownership, never a reference into the caller, which may be gone before it ends. The
// caller reads an output only when the call returned true.
#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <memory>
#include <string>

// True when the step ended (an exception it threw is thrown again here); false when the stop was
// raised before it ended, or before it began (then it never begins). Without a stop the step
// runs on the calling thread, as a plain call.
bool RunOkulStepUnlessStopped(std::function<void()> step, const std::function<bool()>& stopped);

// A picture written whole as such a step (OpenCV's writer; a throw of its own is a failed write,
// its text in `error`). `ended` false: the stop came first and nothing is known of the write.
struct OkulImageWrite
{
    bool ended = false;
    bool written = false;
    std::string error;
};
OkulImageWrite WriteOkulImageUnlessStopped(const std::string& file, const cv::Mat& image,
                                           const std::function<bool()>& stopped);

// A picture read whole, in grey, as such a step: true when the read ended (`image` then holds
// it, empty when the file is unreadable); false when the stop came first (`image` untouched).
bool ReadOkulGreyImageUnlessStopped(const std::string& file, cv::Mat& image, const std::function<bool()>& stopped);

// What a stopped run still holds (its pictures: hundreds of megabytes at 3840 x 2160) let go on a
// thread of its own: freeing that much takes tens of milliseconds, which whoever waits for the
// run would wait too.
void LetGoOkulDetached(std::shared_ptr<void> held);

// Steps still running on their own threads whose end no caller has taken yet: those being waited
// for, those a stop left behind and the letting go of what a stopped run held. A step that ended
// is off the count before its caller goes on.
int OkulDetachedStepsRunning();
