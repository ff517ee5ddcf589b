#include "windows/KJVDialogs.h"

namespace kjv {
void InstallQtDialogs() {}
} // namespace kjv
