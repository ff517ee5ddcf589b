#pragma once

#include <string>
#include <vector>

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kjv {

// The project picker: lists every project container under the program folder (a folder's own before
// those of its subfolders) and returns the chosen one's full path once its file identifier passed.
class TBinFiles_Form : public QDialog {
    Q_OBJECT

public:
    // AProgramFolder with a trailing separator; AProjectFileID the identifier a container must carry.
    TBinFiles_Form(std::string AProgramFolder, std::string AProjectFileID, QWidget* AParent = nullptr);

    // Full paths of the containers found, in the order found (node i shows entry i).
    const std::vector<std::string>& BinFileList() const { return FBinFileList; }
    // The chosen container's full path; valid when the window returned Accepted.
    const std::string& BinFileName() const { return FBinFileName; }

    // Searches, labels and fills the list (also run when the window is first shown).
    void FormShow();
    // Takes the selected container when its identifier passes; otherwise the window stays open.
    void FilesAccept_ButtonClick();

    QTreeWidget* Tree() const { return BinFiles_Tree; }

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void BinFiles_TreeDblClick(QTreeWidgetItem* AItem);

    std::string FProgramFolder;
    std::string FProjectFileID;
    std::vector<std::string> FBinFileList;
    std::string FBinFileName;
    bool FShown = false;

    QLabel* BinFiles_Label = nullptr;
    QTreeWidget* BinFiles_Tree = nullptr;
    QPushButton* Accept_Button = nullptr;
    QPushButton* Cancel_Button = nullptr;
};

} // namespace kjv
