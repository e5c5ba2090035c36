// Feeds arbitrary text to the .aqa recording reader and the replay's conversion of its events,
// and to the QA harness's single-line JSON form. Nothing may read out of bounds or hang.
#include "app/qa/AqaFormat.h"
#include "app/qa/QATestRunner.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const AqaRecording recording = ParseAqaText(text, size);
    const std::list<ReplayEvent> events = ReplayEventsOf(recording, 1 << 30, -(1 << 30));
    (void)events.size();
    (void)QaSingleLineJson(std::string_view(text, size)).size();
    return 0;
}
