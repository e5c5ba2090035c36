// Placeholder until the object model lands.
#include <cstddef>
std::size_t MasterObjectCount() { return 0; }
