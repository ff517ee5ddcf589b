#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QTimer>

#include "model/settings/KJUser.h"
#include "windows/common/KJVDialogs.h"
#include "windows/conjoint/KJVConj_Form.h"
#include "windows/main/KJVCommandLine.h"
#include "windows/main/KJVUserIni.h"
#include "windows/main/KJV_Form.h"
#include "windows/main/KJV_FormProject.h"
#include "windows/market/KJVMarket_Form.h"
#include "xr/XRAppVersion.h"
#include "xr/XRLocale.h"
#include "yac/YACLangStr.h"

namespace {

// The folder of the running program with a trailing separator, known before the application object
// exists: the link the system keeps to the executable, else the folder of argv[0].
std::string ExecutableFolder(const char* AArgv0) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path exe = fs::canonical("/proc/self/exe", error);
    if (error) {
        exe = fs::absolute(fs::path(AArgv0 != nullptr ? AArgv0 : ""), error);
    }
    std::string folder = exe.parent_path().string();
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// The language of the terminal answers: the one the user chose in the viewer, English without one.
std::uint8_t SavedLanguage(const std::string& AProgramFolder) {
    kj::TKJVUser saved;
    kjv::LoadUserINI(saved, QString::fromStdString(AProgramFolder));
    return saved.FLangSet == yac::LangPL ? yac::LangPL : yac::LangEN;
}

} // namespace

int main(int argc, char** argv) {
    const std::string programFolder = ExecutableFolder(argc > 0 ? argv[0] : nullptr);

    // The command line is answered before any window (and any display) exists.
    yac::SetCurrentLang(SavedLanguage(programFolder));
    const kjv::TKJVCommandLine command = kjv::ParseCommandLine(std::vector<std::string>(argv, argv + argc));
    switch (command.FAction) {
    case kjv::TKJVCommandLine::TAction::Help:
        std::cout << kjv::CommandLineHelp();
        return 0;
    case kjv::TKJVCommandLine::TAction::Version:
        std::cout << xr::TXRAppVersion::Viewer().GetFullAppName() << '\n';
        return 0;
    case kjv::TKJVCommandLine::TAction::Error:
        std::cerr << command.FMessage << '\n';
        return kjv::kCommandLineErrorExit;
    case kjv::TKJVCommandLine::TAction::Run:
        break;
    }
    std::string startProject;
    if (!command.FProjectPath.empty()) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(command.FProjectPath, error);
        startProject = error ? command.FProjectPath : absolute.lexically_normal().string();
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quantello"));
    QApplication::setOrganizationName(QStringLiteral("ORVA Software"));
    // Installed, the desktop entry and the icon theme carry this name.
    QApplication::setDesktopFileName(QStringLiteral("quantello-viewer"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("quantello-viewer")));

    // Program-wide state before any window: English until the settings are read, the locale's
    // decimal mark, the dialogs on Qt.
    yac::SetCurrentLang(yac::LangEN);
    const QString mark = QLocale::system().decimalPoint();
    xr::SetDecimalMark(mark == QStringLiteral(",") ? ',' : '.');
    kjv::InstallQtDialogs();

    kjv::TKJVProjectSession session;
    kjv::TKJVMain_Form form(programFolder, session.Hooks());
    session.InstallChildFactories(form);
    // The market window's report preview is calculated for the scenario the conjoint window shows.
    form.SetChildFactory(kjv::TKJVChildKind::Market,
                         kjv::MarketFormFactory(session, kj::ViewerUser(), kjv::ConjShownScenarioOf(form)));
    kjv::InstallConjForm(form, session);
    form.ShowAtSavedPlace();
    // The first idle moment: open the project named on the command line, or pick one.
    QTimer::singleShot(0, &form, [&form, startProject] { form.FirstIdle(startProject); });
    return QApplication::exec();
}
