#include "ModalDialogs.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace guitest {

void WhenModalOpens(std::function<void(QWidget*)> AAct) {
    QTimer::singleShot(0, [AAct] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            WhenModalOpens(AAct);
            return;
        }
        AAct(modal);
    });
}

TModalWatch::TModalWatch(std::function<void(QWidget*)> AAct) : FAct(std::move(AAct)) {
    FTimer.setInterval(0);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        // Each dialog once: it stays the active modal widget until its event loop has closed it.
        if (modal != nullptr && modal != FLast) {
            FLast = modal;
            FAct(modal);
        }
    });
    FTimer.start();
}

} // namespace guitest
