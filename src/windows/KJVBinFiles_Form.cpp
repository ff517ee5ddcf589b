/*
 * A modal picker for project containers. The constructor only builds the widgets and wires them
 * up; the first showEvent runs FormShow. FormShow searches the program folder for "ztw" files into
 * FBinFileList and puts one tree node per path, each carrying its list index. Open, Enter or a
 * double-click all go through FilesAccept_ButtonClick. It maps the selected node back to a path
 * and closes with Accepted only when the file identifier check returns true. After exec the caller
 * reads BinFileName.
 */
#include "windows/KJVBinFiles_Form.h"

#include <exception>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "model/KJProjectFiles.h"
#include "windows/KJVDialogs.h"
#include "xr/XRDialogs.h"
#include "xr/XRFilesID.h"
#include "yac/YACClasses.h"

namespace kjv {
TBinFiles_Form::TBinFiles_Form(std::string AProgramFolder, std::string AProjectFileID, QWidget* AParent)
    : QDialog(AParent), FProgramFolder(std::move(AProgramFolder)), FProjectFileID(std::move(AProjectFileID)) {
    setObjectName(QStringLiteral("BinFiles_Form"));
    setModal(true);
    // Customising the hints keeps the title but drops the default window buttons, so the window is
    // left through Cancel or through QDialog's Escape handling.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(520, 360);

    auto* column = new QVBoxLayout(this);
    BinFiles_Label = new QLabel(this);
    BinFiles_Label->setObjectName(QStringLiteral("BinFiles_Label"));
    column->addWidget(BinFiles_Label);
    BinFiles_Tree = new QTreeWidget(this);
    BinFiles_Tree->setObjectName(QStringLiteral("BinFiles_Tree"));
    BinFiles_Tree->setColumnCount(1);
    BinFiles_Tree->setHeaderHidden(true);
    BinFiles_Tree->setRootIsDecorated(false);
    BinFiles_Tree->setSelectionMode(QAbstractItemView::SingleSelection);
    BinFiles_Tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The item text is pinned to black so the list reads the same whatever colours the style would
    // give it.
    QPalette palette = BinFiles_Tree->palette();
    palette.setColor(QPalette::Text, Qt::black);
    BinFiles_Tree->setPalette(palette);
    column->addWidget(BinFiles_Tree, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    Accept_Button = new QPushButton(this);
    Accept_Button->setObjectName(QStringLiteral("Accept_Button"));
    Accept_Button->setDefault(true);
    // Open stays disabled until something is selected; the selection-change handler wired below
    // keeps it in step with the tree.
    Accept_Button->setEnabled(false);
    Cancel_Button = new QPushButton(this);
    Cancel_Button->setObjectName(QStringLiteral("Cancel_Button"));
    buttons->addWidget(Accept_Button);
    buttons->addWidget(Cancel_Button);
    column->addLayout(buttons);

    connect(Accept_Button, &QPushButton::clicked, this, &TBinFiles_Form::FilesAccept_ButtonClick);
    connect(Cancel_Button, &QPushButton::clicked, this, &QDialog::reject);
    connect(BinFiles_Tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* AItem, int) { BinFiles_TreeDblClick(AItem); });
    connect(BinFiles_Tree, &QTreeWidget::itemSelectionChanged, this,
            [this] { Accept_Button->setEnabled(!BinFiles_Tree->selectedItems().isEmpty()); });
}

void TBinFiles_Form::showEvent(QShowEvent* AEvent) {
    // FormShow sets FShown itself, so a direct call made before the window appears also stops the
    // search from running again on show.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
    QDialog::showEvent(AEvent);
}

void TBinFiles_Form::FormShow() {
    FShown = true;
    // The list is rebuilt on every call, and the tree is cleared below, so node i and entry i
    // always refer to the same file.
    FBinFileList.clear();
    kj::FindFiles(FProgramFolder, "ztw", FBinFileList, true);

    setWindowTitle(LangText("Wybierz projekt...", "Select project..."));
    const auto count = static_cast<int>(FBinFileList.size());
    BinFiles_Label->setText(LangText("znaleziono %1 projektów", "%1 projects found").arg(count));
    Accept_Button->setText(LangText("Otwórz", "Open"));
    Cancel_Button->setText(LangText("Anuluj", "Cancel"));

    BinFiles_Tree->clear();
    for (std::size_t i = 0; i < FBinFileList.size(); ++i) {
        const std::string& path = FBinFileList[i];
        const std::string shown = kj::ProjectDisplayName(path, FProgramFolder);
        auto* item = new QTreeWidgetItem(BinFiles_Tree, QStringList{QString::fromStdString(shown)});
        // The node keeps its list index, so accepting does not depend on where the node stands in
        // the tree; the node for entry 3 maps back to FBinFileList[3].
        item->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
    }
    // The first project is preselected so Enter or Open works straight away; with no files found
    // nothing is selected and Open stays disabled.
    if (BinFiles_Tree->topLevelItemCount() > 0) {
        BinFiles_Tree->setCurrentItem(BinFiles_Tree->topLevelItem(0));
        BinFiles_Tree->topLevelItem(0)->setSelected(true);
    }
    Accept_Button->setEnabled(!BinFiles_Tree->selectedItems().isEmpty());
}

void TBinFiles_Form::BinFiles_TreeDblClick(QTreeWidgetItem* AItem) {
    if (AItem != nullptr) {
        FilesAccept_ButtonClick();
    }
}

void TBinFiles_Form::FilesAccept_ButtonClick() {
    const QList<QTreeWidgetItem*> selected = BinFiles_Tree->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    // An index outside the current list is ignored instead of indexing past its end.
    const auto index = static_cast<std::size_t>(selected.front()->data(0, Qt::UserRole).toULongLong());
    if (index >= FBinFileList.size()) {
        return;
    }
    // The path is stored before the check so the error message below can name it; it is only
    // meaningful to the caller when the window returned Accepted.
    FBinFileName = FBinFileList[index];
    // A file that fails the identifier test has had its message; the picker stays open so that another
    // project can be chosen. Read errors (a file too short or unreadable) are reported the same way.
    try {
        if (xr::CheckFileIDOfFile(FBinFileName, FProjectFileID, true)) {
            accept();
        }
    } catch (const yac::EYAC& e) {
        // Toolkit errors carry their own text; any other exception is reported with the path and
        // its what() text.
        xr::ShowErrorBox(e.Text());
    } catch (const std::exception& e) {
        xr::ShowErrorBox(LangText("Nie można odczytać pliku: ", "The file cannot be read: ").toStdString() +
                         FBinFileName + "\n\n" + e.what());
    }
}

} // namespace kjv
