// The same for the test programs, with Google Test, which every test unit includes.
#include "LibraryHeaders.h"

#include <gtest/gtest.h>
