// The asynchronous file dialog answers on a thread of its own. A test waits for that answer
// (20 s at the most, only so that a broken run does not hang the suite) and then collects it,
// as the program's next frame would.
#pragma once

#include "core/util/FileDialogService.h"

#include <chrono>
#include <thread>

namespace vxtest
{
inline void CollectFileDialogAnswer()
{
    for (int i = 0; i < 20000 && GetAsyncFileDialog().state.load() != 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    CollectFileDialogResult();
}
}  // namespace vxtest
