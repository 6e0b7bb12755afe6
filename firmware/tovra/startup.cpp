#include "tovra/startup.h"

#include <cstdio>

void startup() {
    std::puts("CAL: Running startup wrapper thread");
}
