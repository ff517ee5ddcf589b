/*
 * Modal dialog for choosing a project to open. One list shows recently opened projects, another
 * shows projects found in the program folder and in the installed projects folder, and Browse
 * reaches any file. Each list item stores its index into the vector it was filled from, which maps
 * a selection back to a full path. Only one item is selected across both lists. Every choice goes
 * through Take, which accepts the dialog only after the file's identifier checks out, leaving the
 * path in FBinFileName. The lists are filled on the first show, not in the constructor.
 */
#include "windows/main/KJVBinFiles_Form.h"

#include <exception>
#include <filesystem>

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "model/files/KJFileKinds.h"
#include "model/files/KJProjectFiles.h"
#include "model/settings/KJUser.h"
#include "windows/common/KJVDialogs.h"
#include "xr/XRDialogs.h"
#include "xr/XRFilesID.h"
#include "yac/YACClasses.h"
#include "yac/YACLangStr.h"

namespace kjv {
namespace {

// Builds a flat one-column list with no header, no expand decorations and at most one selected
// row; its text colour is set to black whatever the style gives.
QTreeWidget* MakeList(QWidget* AParent, const char* AName) {
    auto* tree = new QTreeWidget(AParent);
    tree->setObjectName(QString::fromLatin1(AName));
    tree->setColumnCount(1);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    QPalette palette = tree->palette();
    palette.setColor(QPalette::Text, Qt::black);
    tree->setPalette(palette);
    return tree;
}

// Each project by its name and its whole folder, the full path in its tooltip.
void FillList(QTreeWidget* ATree, const std::vector<std::string>& APaths) {
    // The list is rebuilt from scratch. Qt::UserRole holds i, so that FilesAccept_ButtonClick can
    // find the path again even though the shown name differs from it.
    ATree->clear();
    for (std::size_t i = 0; i < APaths.size(); ++i) {
        const std::string shown = kj::ProjectDisplayName(APaths[i], QDir::homePath().toStdString());
        auto* item = new QTreeWidgetItem(ATree, QStringList{QString::fromStdString(shown)});
        item->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
        item->setToolTip(0, QString::fromStdString(APaths[i]));
    }
}

void Describe(QWidget* AWidget, const QString& AName, const QString& ATip) {
    AWidget->setAccessibleName(AName);
    AWidget->setToolTip(ATip);
}

} // namespace

TBinFiles_Form::TBinFiles_Form(std::string AProgramFolder, std::string AProjectFileID, kj::TKJVUser* AUser,
                               QWidget* AParent)
    : QDialog(AParent), FProgramFolder(std::move(AProgramFolder)), FProjectFileID(std::move(AProjectFileID)),
      FUser(AUser) {
    setObjectName(QStringLiteral("BinFiles_Form"));
    setModal(true);
    // With the customize hint and only the title hint, the title bar shows none of the usual
    // window buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(560, 420);

    auto* column = new QVBoxLayout(this);
    Recent_Label = new QLabel(this);
    Recent_Label->setObjectName(QStringLiteral("Recent_Label"));
    column->addWidget(Recent_Label);
    Recent_Tree = MakeList(this, "Recent_Tree");
    Recent_Tree->setMaximumHeight(160);
    column->addWidget(Recent_Tree);
    BinFiles_Label = new QLabel(this);
    BinFiles_Label->setObjectName(QStringLiteral("BinFiles_Label"));
    column->addWidget(BinFiles_Label);
    BinFiles_Tree = MakeList(this, "BinFiles_Tree");
    column->addWidget(BinFiles_Tree, 1);

    auto* buttons = new QHBoxLayout();
    Browse_Button = new QPushButton(this);
    Browse_Button->setObjectName(QStringLiteral("Browse_Button"));
    // Browse is kept from becoming the default button, so Enter acts on Open.
    Browse_Button->setAutoDefault(false);
    buttons->addWidget(Browse_Button);
    buttons->addStretch(1);
    Accept_Button = new QPushButton(this);
    Accept_Button->setObjectName(QStringLiteral("Accept_Button"));
    Accept_Button->setDefault(true);
    // Open stays disabled until a project is selected in either list.
    Accept_Button->setEnabled(false);
    Cancel_Button = new QPushButton(this);
    Cancel_Button->setObjectName(QStringLiteral("Cancel_Button"));
    buttons->addWidget(Accept_Button);
    buttons->addWidget(Cancel_Button);
    column->addLayout(buttons);

    connect(Accept_Button, &QPushButton::clicked, this, &TBinFiles_Form::FilesAccept_ButtonClick);
    connect(Cancel_Button, &QPushButton::clicked, this, &QDialog::reject);
    connect(Browse_Button, &QPushButton::clicked, this, &TBinFiles_Form::Browse_ButtonClick);
    for (QTreeWidget* tree : {Recent_Tree, BinFiles_Tree}) {
        // A double-click on a node opens it as OK would; one on empty space does nothing.
        connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* AItem, int) {
            if (AItem != nullptr) {
                FilesAccept_ButtonClick();
            }
        });
        // Each lambda captures its own tree, so the handler knows which list changed.
        connect(tree, &QTreeWidget::itemSelectionChanged, this, [this, tree] { TreeSelectionChanged(tree); });
    }
}

// FShown makes the search run on the first show only; later shows keep the lists and the
// selection.
void TBinFiles_Form::showEvent(QShowEvent* AEvent) {
    if (!FShown) {
        FShown = true;
        FormShow();
    }
    QDialog::showEvent(AEvent);
}

void TBinFiles_Form::FormShow() {
    FShown = true;
    FBinFileList.clear();
    // The program folder is searched first, so its projects lead the found list.
    kj::FindFiles(FProgramFolder, kj::FileExtension(kj::TFileKind::Project), FBinFileList, true);
    // An installed program lives in <prefix>/bin; its projects (the demo among them) in <prefix>/share.
    if (const std::string installed = InstalledProjectsFolder(FProgramFolder);
        !installed.empty() && installed.rfind(FProgramFolder, 0) != 0) {
        kj::FindFiles(installed, kj::FileExtension(kj::TFileKind::Project), FBinFileList, false);
    }
    // Without a user there is no recent list, and its label and tree are hidden below.
    FRecentFileList = FUser != nullptr ? FUser->PruneRecentFiles() : std::vector<std::string>{};

    // SetLangSet runs after the search because the found label counts FBinFileList.
    SetLangSet();
    FillList(Recent_Tree, FRecentFileList);
    FillList(BinFiles_Tree, FBinFileList);
    Recent_Label->setVisible(!FRecentFileList.empty());
    Recent_Tree->setVisible(!FRecentFileList.empty());
    // The project opened last is the likeliest choice; without one, the first found.
    QTreeWidget* first = Recent_Tree->topLevelItemCount() > 0 ? Recent_Tree : BinFiles_Tree;
    if (first->topLevelItemCount() > 0) {
        // Both the current item and the selection are set, because Open is enabled from the
        // selection just below.
        first->setCurrentItem(first->topLevelItem(0));
        first->topLevelItem(0)->setSelected(true);
    }
    Accept_Button->setEnabled(!Recent_Tree->selectedItems().isEmpty() || !BinFiles_Tree->selectedItems().isEmpty());
}

void TBinFiles_Form::SetLangSet() {
    setWindowTitle(LangText("Wybierz projekt...", "Select project..."));
    // CountedNoun picks one of three noun forms by the count; the Polish and the English forms are
    // each given in full.
    const auto count = static_cast<int>(FBinFileList.size());
    const std::string projects =
        yac::CountedNoun(count, {"projekt", "projekty", "projektów"}, {"project", "projects", "projects"});
    BinFiles_Label->setText(LangText("znaleziono %1", "%1 found").arg(LangQStr(projects)));
    Recent_Label->setText(LangText("Ostatnio otwierane:", "Recently opened:"));
    Accept_Button->setText(LangText("Otwórz", "Open"));
    Cancel_Button->setText(LangText("Anuluj", "Cancel"));
    Browse_Button->setText(LangText("Przeglądaj...", "Browse..."));
    Describe(Recent_Tree, LangText("Ostatnio otwierane projekty", "Recently opened projects"),
             LangText("Projekty otwierane ostatnio, od najnowszego", "Projects opened lately, the latest first"));
    Describe(BinFiles_Tree, LangText("Znalezione projekty", "Projects found"),
             LangText("Projekty w folderze programu i w folderze projektów instalacji",
                      "Projects in the program folder and in the installed projects folder"));
    Describe(
        Browse_Button, LangText("Przeglądaj...", "Browse..."),
        LangText("Wybierz plik projektu (*.ztw) z dowolnego folderu", "Choose a project file (*.ztw) in any folder"));
    Describe(Accept_Button, LangText("Otwórz", "Open"),
             LangText("Otwórz wybrany projekt", "Open the selected project"));
    Describe(Cancel_Button, LangText("Anuluj", "Cancel"),
             LangText("Zamknij bez otwierania projektu", "Close without opening a project"));
}

void TBinFiles_Form::TreeSelectionChanged(QTreeWidget* ATree) {
    // One choice across both lists: selecting in one clears the other.
    if (!ATree->selectedItems().isEmpty()) {
        QTreeWidget* other = ATree == Recent_Tree ? BinFiles_Tree : Recent_Tree;
        // The blocker stops the other tree's selection signal, so clearing that tree does not call
        // back into this method.
        const QSignalBlocker block(other);
        other->clearSelection();
    }
    Accept_Button->setEnabled(!Recent_Tree->selectedItems().isEmpty() || !BinFiles_Tree->selectedItems().isEmpty());
}

void TBinFiles_Form::FilesAccept_ButtonClick() {
    // The recent list is tried first, and the first list with a selection decides. An index
    // outside its vector takes nothing but still ends the loop.
    for (const auto& [tree, list] :
         {std::pair{Recent_Tree, &FRecentFileList}, std::pair{BinFiles_Tree, &FBinFileList}}) {
        const QList<QTreeWidgetItem*> selected = tree->selectedItems();
        if (selected.isEmpty()) {
            continue;
        }
        const auto index = static_cast<std::size_t>(selected.front()->data(0, Qt::UserRole).toULongLong());
        if (index < list->size()) {
            Take((*list)[index]);
        }
        return;
    }
}

void TBinFiles_Form::Browse_ButtonClick() {
    // The dialog starts where the last project was, else among the installed projects, else in the
    // program folder.
    std::string folder = FProgramFolder;
    if (!FRecentFileList.empty()) {
        folder = std::filesystem::path(FRecentFileList.front()).parent_path().string();
    } else if (const std::string installed = InstalledProjectsFolder(FProgramFolder); !installed.empty()) {
        folder = installed;
    }
    const std::optional<std::string> chosen = xr::AskOpenFileName(
        LangText("Otwórz projekt", "Open project").toStdString(), folder,
        LangText("Projekty", "Projects").toStdString(), std::string(kj::FileExtension(kj::TFileKind::Project)));
    // A cancelled or empty choice does nothing. Otherwise the path is made absolute, and the text
    // as chosen is used if that fails.
    if (chosen && !chosen->empty()) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(*chosen, error);
        Take(error ? *chosen : absolute.string());
    }
}

void TBinFiles_Form::Take(const std::string& AFileName) {
    // The name is stored before the check, so after a refusal FBinFileName still holds the refused
    // path.
    FBinFileName = AFileName;
    // A file that fails the test has had its message; the picker stays open so that another project
    // can be chosen.
    if (CheckProjectFile(FBinFileName, FProjectFileID)) {
        accept();
    }
}

// Returns the installed projects folder at a fixed relative path from the program folder,
// normalized and ending in '/'. It is empty when there is no program folder or that path is not an
// existing directory. A failing directory test reports through the error code and counts as
// absent.
std::string InstalledProjectsFolder(const std::string& AProgramFolder) {
    namespace fs = std::filesystem;
    if (AProgramFolder.empty()) {
        return {};
    }
    const fs::path folder = (fs::path(AProgramFolder) / QUANTELLO_INSTALLED_PROJECTS).lexically_normal();
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return {};
    }
    std::string text = folder.string();
    if (text.back() != '/') {
        text += '/';
    }
    return text;
}

// Returns true only when the file's identifier matches AProjectFileID. Every other outcome shows
// one error box and returns false.
bool CheckProjectFile(const std::string& APath, const std::string& AProjectFileID) {
    try {
        if (xr::CheckFileIDOfFile(APath, AProjectFileID, false)) {
            return true;
        }
        // A file read without error but holding another identifier gets the invalid-identifier
        // message with the path.
        xr::ShowErrorBox(yac::EYAC(std::string(xr::InvalidFileIDText()), APath).Text());
    } catch (const yac::EYAC& e) {
        // Missing, unreadable or too short to hold an identifier: the message names the file.
        xr::ShowErrorBox(e.Text());
    } catch (const std::exception& e) {
        // Any other exception shows the path and the exception's own text.
        xr::ShowErrorBox(LangText("Nie można odczytać pliku: ", "The file cannot be read: ").toStdString() + APath +
                         "\n\n" + e.what());
    }
    return false;
}

} // namespace kjv
