#pragma once

#include <functional>

class QWidget;

namespace guitest {

// Runs AAct on the application's modal dialog once it is open (checked again at every pass of the event
// loop until one is).
void WhenModalOpens(std::function<void(QWidget*)> AAct);

} // namespace guitest
