#pragma once

namespace kjv {
// Installs the Qt implementation of the dialogs service.
void InstallQtDialogs();
} // namespace kjv
