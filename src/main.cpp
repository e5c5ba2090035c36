// Entry of the program. The application shell replaces this body as it lands.
#include "core/util/LogMessage.h"

int main(int, char**)
{
    LogMessage("Main", LogLevel_Info, "Vorexa 4 started");
    return 0;
}
