#include <QApplication>
#include <QLocale>
#include <QTimer>

#include "windows/KJVConj_Form.h"
#include "windows/KJVDialogs.h"
#include "windows/KJV_Form.h"
#include "windows/KJV_FormProject.h"
#include "xr/XRLocale.h"
#include "yac/YACLangStr.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quantello"));
    QApplication::setOrganizationName(QStringLiteral("ORVA Software"));

    // Program-wide state before any window: English until the settings are read, the locale's
    // decimal mark, the dialogs on Qt.
    yac::SetCurrentLang(yac::LangEN);
    const QString mark = QLocale::system().decimalPoint();
    xr::SetDecimalMark(mark == QStringLiteral(",") ? ',' : '.');
    kjv::InstallQtDialogs();

    std::string programFolder = QCoreApplication::applicationDirPath().toStdString();
    if (programFolder.empty() || programFolder.back() != '/') {
        programFolder += '/';
    }

    kjv::TKJVProjectSession session;
    kjv::TKJVMain_Form form(programFolder, session.Hooks());
    session.InstallChildFactories(form);
    kjv::InstallConjForm(form, session);
    form.show();
    // The first idle moment: pick and open the project.
    QTimer::singleShot(0, &form, &kjv::TKJVMain_Form::FirstIdle);
    return QApplication::exec();
}
