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

} // namespace guitest
