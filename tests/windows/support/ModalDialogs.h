#pragma once

#include <functional>

#include <QPointer>
#include <QTimer>

class QWidget;

namespace guitest {

// Runs AAct on the application's modal dialog once it is open (checked again at every pass of the event
// loop until one is).
void WhenModalOpens(std::function<void(QWidget*)> AAct);

// Runs AAct on every modal dialog that opens while the object lives (also when none ever opens, unlike
// WhenModalOpens, which waits for one).
class TModalWatch {
public:
    explicit TModalWatch(std::function<void(QWidget*)> AAct);
    TModalWatch(const TModalWatch&) = delete;
    TModalWatch& operator=(const TModalWatch&) = delete;

private:
    std::function<void(QWidget*)> FAct;
    QTimer FTimer;
    QPointer<QWidget> FLast;
};

} // namespace guitest
