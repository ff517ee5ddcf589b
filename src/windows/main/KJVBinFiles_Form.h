#pragma once

#include <string>
#include <vector>

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kj {
struct TKJVUser;
}

namespace kjv {

// The project picker: offers the recently opened projects, lists every project container under the
// program folder (a folder's own before those of its subfolders) and under the projects folder of an
// installed tree, and browses for one anywhere else. It returns the chosen one's full path once its
// file identifier passed.
class TBinFiles_Form : public QDialog {
    Q_OBJECT

public:
    // AProgramFolder with a trailing separator; AProjectFileID the identifier a container must carry.
    // AUser, when given, holds the recently opened projects; those no longer there are pruned from it.
    TBinFiles_Form(std::string AProgramFolder, std::string AProjectFileID, kj::TKJVUser* AUser = nullptr,
                   QWidget* AParent = nullptr);

    // Full paths of the containers found, in the order found (node i shows entry i).
    const std::vector<std::string>& BinFileList() const { return FBinFileList; }
    // The recently opened projects offered, most recent first (node i of RecentTree shows entry i).
    const std::vector<std::string>& RecentFileList() const { return FRecentFileList; }
    // The chosen container's full path; valid when the window returned Accepted.
    const std::string& BinFileName() const { return FBinFileName; }

    // Searches, labels and fills the lists (also run when the window is first shown).
    void FormShow();
    // Takes the selected container when its identifier passes; otherwise the window stays open.
    void FilesAccept_ButtonClick();
    // Asks for a container anywhere (an open-file dialog of the dialogs service) and takes it when its
    // identifier passes; otherwise the window stays open.
    void Browse_ButtonClick();

    QTreeWidget* Tree() const { return BinFiles_Tree; }
    QTreeWidget* RecentTree() const { return Recent_Tree; }

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void SetLangSet();
    void TreeSelectionChanged(QTreeWidget* ATree);
    void Take(const std::string& AFileName);

    std::string FProgramFolder;
    std::string FProjectFileID;
    kj::TKJVUser* FUser = nullptr;
    std::vector<std::string> FBinFileList;
    std::vector<std::string> FRecentFileList;
    std::string FBinFileName;
    bool FShown = false;

    QLabel* Recent_Label = nullptr;
    QTreeWidget* Recent_Tree = nullptr;
    QLabel* BinFiles_Label = nullptr;
    QTreeWidget* BinFiles_Tree = nullptr;
    QPushButton* Browse_Button = nullptr;
    QPushButton* Accept_Button = nullptr;
    QPushButton* Cancel_Button = nullptr;
};

// Where an installed tree keeps its projects: "<prefix>/share/quantello/projects/" for the program
// folder "<prefix>/bin/" (as the build's install directories place them), with a trailing separator;
// empty when that folder does not exist.
std::string InstalledProjectsFolder(const std::string& AProgramFolder);

// Tests that APath is a project container as the picker does before taking it: a file that cannot be
// read or carries another identifier is refused with a message naming it (dialogs service).
bool CheckProjectFile(const std::string& APath, const std::string& AProjectFileID);

} // namespace kjv
