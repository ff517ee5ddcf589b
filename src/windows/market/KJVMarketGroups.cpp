// The product groups page of the market data window: the group tree with the item counts, the
// assignment of every brand to an item of every group, and the group commands.

#include <algorithm>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/data/KJConj.h"
#include "model/data/KJGroup.h"
#include "model/files/KJProject.h"
#include "windows/common/KJVDialogs.h"
#include "windows/common/KJVText.h"
#include "windows/grid/KJVGrid.h"
#include "windows/market/KJVMarket_Form.h"
#include "xr/XRDialogs.h"
#include "yac/YACLangStr.h"

namespace kjv {

namespace {

// Side of each command icon in pixels; the drawing coordinates below assume this 20 by 20 square.
constexpr int kIconSize = 20;
// Green fills the plus badge of the add commands and red (next line) the minus badge of the delete
// commands.
const QColor kAddColor(0x00, 0x99, 0x33);
const QColor kDelColor(0xCC, 0x00, 0x00);

// The icons of the group commands: a folder (a group) or a list (an item), with a plus or a minus; a
// pencil; arrows up and down.
enum class TIcon { AddGroup, DelGroup, AddItem, DelItem, Rename, Up, Down };

// Paints on a transparent pixmap with antialiasing, so the shapes have smooth edges over any
// button background.
QIcon CommandIcon(TIcon AIcon) {
    QPixmap image(kIconSize, kIconSize);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x40, 0x40, 0x40);
    // The round badge in the lower right corner: a filled circle with a white horizontal bar, plus
    // a vertical bar when APlus is set.
    const auto sign = [&painter](const QColor& AColor, bool APlus) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AColor);
        painter.drawEllipse(QRectF(10, 10, 9.5, 9.5));
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(12, 14, 5.5, 1.6));
        if (APlus) {
            painter.drawRect(QRectF(14, 12, 1.6, 5.5));
        }
    };
    switch (AIcon) {
    // Both group icons share one folder drawing and differ only in the badge.
    case TIcon::AddGroup:
    case TIcon::DelGroup:
        painter.setPen(QPen(QColor(0x99, 0x73, 0x00), 1));
        painter.setBrush(QColor(0xFF, 0xCC, 0x4D));
        painter.drawRect(QRectF(1.5, 4.5, 14, 10));
        painter.drawRect(QRectF(1.5, 2.5, 6, 2));
        sign(AIcon == TIcon::AddGroup ? kAddColor : kDelColor, AIcon == TIcon::AddGroup);
        break;
    case TIcon::AddItem:
    case TIcon::DelItem:
        painter.setPen(QPen(ink, 1.6));
        // Three rows of a dot and a line, 4 px apart, starting at y 4.5.
        for (int line = 0; line < 3; ++line) {
            painter.drawPoint(QPointF(3, 4.5 + line * 4));
            painter.drawLine(QPointF(6, 4.5 + line * 4), QPointF(14, 4.5 + line * 4));
        }
        sign(AIcon == TIcon::AddItem ? kAddColor : kDelColor, AIcon == TIcon::AddItem);
        break;
    case TIcon::Rename:
        painter.setPen(QPen(ink, 1.2));
        painter.setBrush(QColor(0xFF, 0xB3, 0x47));
        // The pencil body is a slanted quadrilateral; the dark triangle drawn next is its tip at
        // the lower left.
        painter.drawPolygon(QPolygonF({QPointF(4, 14), QPointF(14, 4), QPointF(17, 7), QPointF(7, 17)}));
        painter.setBrush(ink);
        painter.drawPolygon(QPolygonF({QPointF(4, 14), QPointF(7, 17), QPointF(2.5, 18.5)}));
        break;
    case TIcon::Up:
    case TIcon::Down:
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x33, 0x66, 0x99));
        // Up puts the triangle's apex at the top (y 3), Down at the bottom (y 17).
        if (AIcon == TIcon::Up) {
            painter.drawPolygon(QPolygonF({QPointF(10, 3), QPointF(18, 15), QPointF(2, 15)}));
        } else {
            painter.drawPolygon(QPolygonF({QPointF(10, 17), QPointF(18, 5), QPointF(2, 5)}));
        }
        break;
    }
    return QIcon(image);
}

// A flat auto-raise tool button with the drawn icon at full size; its object name is set from
// AName.
QToolButton* CommandButton(QWidget* AParent, const char* AName, TIcon AIcon) {
    auto* button = new QToolButton(AParent);
    button->setObjectName(QString::fromLatin1(AName));
    button->setIcon(CommandIcon(AIcon));
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setAutoRaise(true);
    return button;
}

// The text of a confirmation with the name of what is removed.
std::string NamedQuestion(const char* ATagged, const std::string& AName) {
    // The tagged text is translated first, and then only the first %s is replaced by AName; a text
    // without %s is returned unchanged.
    std::string text = yac::LangStr(ATagged);
    if (const auto at = text.find("%s"); at != std::string::npos) {
        text.replace(at, 2, AName);
    }
    return text;
}

} // namespace

// Builds the page once: the command row on top, then the group tree on the left, kept between 280
// and 360 px wide, and the assignment grid taking the rest of the width.
void TKJVMarketMain_Form::BuildGroupPage() {
    User_Page = new QWidget(Market_PageControl);
    User_Page->setObjectName(QStringLiteral("User_Page"));
    Market_PageControl->addTab(User_Page, QString());
    auto* pageLayout = new QVBoxLayout(User_Page);
    GroupBy_Group = new QGroupBox(User_Page);
    GroupBy_Group->setObjectName(QStringLiteral("GroupBy_Group"));
    pageLayout->addWidget(GroupBy_Group);
    auto* groupLayout = new QVBoxLayout(GroupBy_Group);
    auto* buttons = new QHBoxLayout();
    AddGroup_Button = CommandButton(GroupBy_Group, "AddGroup_Button", TIcon::AddGroup);
    DelGroup_Button = CommandButton(GroupBy_Group, "DelGroup_Button", TIcon::DelGroup);
    AddGroupItem_Button = CommandButton(GroupBy_Group, "AddGroupItem_Button", TIcon::AddItem);
    DelGroupItem_Button = CommandButton(GroupBy_Group, "DelGroupItem_Button", TIcon::DelItem);
    RenGroup_Button = CommandButton(GroupBy_Group, "RenGroup_Button", TIcon::Rename);
    MoveU_Button = CommandButton(GroupBy_Group, "MoveU_Button", TIcon::Up);
    MoveD_Button = CommandButton(GroupBy_Group, "MoveD_Button", TIcon::Down);
    // The buttons appear in the row in this order.
    for (QToolButton* button : {AddGroup_Button, DelGroup_Button, AddGroupItem_Button, DelGroupItem_Button,
                                RenGroup_Button, MoveU_Button, MoveD_Button}) {
        buttons->addWidget(button);
    }
    // The stretch keeps the buttons packed at the left.
    buttons->addStretch(1);
    groupLayout->addLayout(buttons);
    auto* grids = new QHBoxLayout();
    AttrGroup_Grid = new TKJVGrid(GroupBy_Group);
    AttrGroup_Grid->setObjectName(QStringLiteral("AttrGroup_Grid"));
    AttrGroup_Grid->setMinimumWidth(280);
    AttrGroup_Grid->setMaximumWidth(360);
    AttrGroupBy_Grid = new TKJVGrid(GroupBy_Group);
    AttrGroupBy_Grid->setObjectName(QStringLiteral("AttrGroupBy_Grid"));
    grids->addWidget(AttrGroup_Grid);
    grids->addWidget(AttrGroupBy_Grid, 1);
    groupLayout->addLayout(grids, 1);

    connect(AddGroup_Button, &QToolButton::clicked, this, &TKJVMarketMain_Form::AddGroup_ButtonClick);
    connect(DelGroup_Button, &QToolButton::clicked, this, &TKJVMarketMain_Form::DelGroup_ButtonClick);
    connect(AddGroupItem_Button, &QToolButton::clicked, this, &TKJVMarketMain_Form::AddGroupItem_ButtonClick);
    connect(DelGroupItem_Button, &QToolButton::clicked, this, &TKJVMarketMain_Form::DelGroupItem_ButtonClick);
    connect(RenGroup_Button, &QToolButton::clicked, this, &TKJVMarketMain_Form::RenGroup_ButtonClick);
    connect(MoveU_Button, &QToolButton::clicked, this, &TKJVMarketMain_Form::MoveU_ButtonClick);
    connect(MoveD_Button, &QToolButton::clicked, this, &TKJVMarketMain_Form::MoveD_ButtonClick);
    // Each change of the tree's current row re-evaluates which commands apply.
    connect(AttrGroup_Grid, &TKJVGrid::CurrentRowChanged, this, [this](int ARow, int) { UpdateGroupButtons(ARow); });
    // Remembers a group's folded state by group index so FillGroupTree can restore it after
    // rebuilding; item rows and groups outside the flag list are ignored.
    connect(AttrGroup_Grid, &TKJVGrid::NodeToggled, this, [this](int ARow, bool AExpanded) {
        const TGroupTreeRow row = GroupTreeRow(ARow);
        if (row.FItem < 0 && row.FGroup >= 0 && static_cast<std::size_t>(row.FGroup) < FGroupCollapsed.size()) {
            FGroupCollapsed[static_cast<std::size_t>(row.FGroup)] = !AExpanded;
        }
    });
    // The assignment grid asks for an editor per cell, and AttrGroupBy_GridGetEditorType decides
    // which cells can be edited.
    AttrGroupBy_Grid->SetEditorProvider(
        [this](int ARow, int ACol) { return AttrGroupBy_GridGetEditorType(ARow, ACol); });
    connect(AttrGroupBy_Grid, &TKJVGrid::EditDone, this, &TKJVMarketMain_Form::AttrGroupBy_GridEditCellDone);
    connect(AttrGroupBy_Grid, &TKJVGrid::CellClicked, this, [this](int ARow, int ACol) {
        // A click on a brand's number or label selects its row.
        if (ARow >= 1 && ACol < AttrGroupBy_Grid->FixedCols() && AttrGroupBy_Grid->ColCount() > 2) {
            // Only for body rows and only when at least one group column exists beyond the two
            // fixed columns.
            AttrGroupBy_Grid->SelectRow(ARow);
        }
    });
}

// Sets the texts in the current language on widgets that BuildGroupPage creates with empty texts,
// so it must run after BuildGroupPage.
void TKJVMarketMain_Form::SetGroupCaptions() {
    Market_PageControl->setTabText(Market_PageControl->indexOf(User_Page),
                                   LangText("Grupy produktów", "Product groups"));
    GroupBy_Group->setTitle(LangText("Edycja grup produktów", "Edit product groups"));
    const std::pair<QToolButton*, QString> hints[] = {
        {AddGroup_Button, LangText("Dodaj grupę", "Add group")},
        {DelGroup_Button, LangText("Usuń grupę", "Delete group")},
        {AddGroupItem_Button, LangText("Dodaj element grupy", "Add group item")},
        {DelGroupItem_Button, LangText("Usuń element grupy", "Delete group item")},
        {RenGroup_Button, LangText("Zmień nazwę grupy / elementu grupy", "Rename group / group item")},
        {MoveU_Button, LangText("Przesuń grupę / element grupy w górę", "Move group / group item up")},
        {MoveD_Button, LangText("Przesuń grupę / element grupy w dół", "Move group / group item down")},
    };
    // Each hint serves both as the tooltip and as the accessible name.
    for (const auto& [button, hint] : hints) {
        button->setToolTip(hint);
        button->setAccessibleName(hint);
    }
    AttrGroup_Grid->setAccessibleName(LangText("Grupy produktów i ich elementy", "Product groups and their items"));
    AttrGroupBy_Grid->setAccessibleName(
        LangText("Przypisanie marek do elementów grup", "Assignment of brands to group items"));
}

// ---- Group tree -----------------------------------------------------------------------------------

TKJVMarketMain_Form::TGroupTreeRow TKJVMarketMain_Form::GroupTreeRow(int ARow) const {
    // Rows outside the map, including -1 for no current row, give a default-constructed row.
    if (ARow < 0 || static_cast<std::size_t>(ARow) >= FGroupTreeRows.size()) {
        return {};
    }
    return FGroupTreeRows[static_cast<std::size_t>(ARow)];
}

// Linear search for the tree row that shows group AGroup and item AItem, where item -1 is the
// group's own row; -1 when no row matches.
int TKJVMarketMain_Form::GroupTreeRowOf(int AGroup, int AItem) const {
    for (std::size_t r = 0; r < FGroupTreeRows.size(); ++r) {
        if (FGroupTreeRows[r].FGroup == AGroup && FGroupTreeRows[r].FItem == AItem) {
            return static_cast<int>(r);
        }
    }
    return -1;
}

void TKJVMarketMain_Form::FillGroupTree() {
    TKJVGrid& grid = *AttrGroup_Grid;
    const kj::TKJAttrGroupList& groups = FProject.FGroups;
    const TGroupTreeRow selected = GroupTreeRow(grid.CurrentRow());
    const int selectedRow = grid.CurrentRow();
    // Keeps one collapsed flag per group: new groups get false (expanded), and a shorter list
    // drops the trailing flags.
    FGroupCollapsed.resize(static_cast<std::size_t>(groups.Count()), false);
    {
        TKJVGridUpdate lock(grid);
        // One header row, then for each group its own row and one row per item. Example: groups
        // with 2 and 3 items give 1 + 3 + 4 = 8 rows.
        int rows = 1;
        for (const kj::TKJAttrGroup& group : groups.FGroups) {
            rows += 1 + group.Count();
        }
        // At least two rows, so an empty list still has one body row below the header. Column 0 is
        // hidden with width 0, and column 1 carries the tree nodes.
        grid.Reset(std::max(rows, 2), 3, 1, 0);
        grid.SetNodeColumn(1);
        grid.SetColWidth(0, 0);
        grid.SetColWidth(1, 120);
        grid.SetColWidth(2, 60);
        grid.SetStretchCol(1);
        grid.SetText(0, 1, LangQStr("[PL]Grupa[EN]Group"));
        grid.SetText(0, 2, LangQStr("[PL]Liczba[EN]Count"));
        for (int c = 1; c <= 2; ++c) {
            grid.SetBold(0, c, true);
            grid.SetAlign(0, c, Qt::AlignCenter);
        }
        // The row map is rebuilt alongside the grid; rows not filled below (the header, and the
        // spare row of an empty list) keep the default entry.
        FGroupTreeRows.assign(static_cast<std::size_t>(grid.RowCount()), TGroupTreeRow{});
        int row = 1;
        for (int g = 0; g < groups.Count(); ++g) {
            const kj::TKJAttrGroup& group = *groups.At(g);
            FGroupTreeRows[static_cast<std::size_t>(row)] = {g, -1};
            grid.SetText(row, 1, Q(group.GetName()));
            grid.SetBold(row, 1, true);
            // The group name spans the name and count columns, since a group row has no count.
            grid.Merge(row, 1, 1, 2);
            // The node covers the group row and its items, so folding hides exactly those rows.
            grid.AddNode(row, 1 + group.Count());
            grid.SetCollapsed(row, FGroupCollapsed[static_cast<std::size_t>(g)]);
            for (int i = 0; i < group.Count(); ++i) {
                const int r = row + 1 + i;
                FGroupTreeRows[static_cast<std::size_t>(r)] = {g, i};
                // Items are indented by four spaces under their group, and the count column shows
                // the size of the item's FAttrArr.
                grid.SetText(r, 1, QStringLiteral("    ") + Q(group.At(i)->GetName()));
                grid.SetText(r, 2, QString::number(group.At(i)->FAttrArr.size()));
                grid.SetAlign(r, 2, Qt::AlignCenter);
            }
            row += 1 + group.Count();
        }
    }
    // The same group or item stays selected; otherwise the row at the same place.
    int row = selected.FGroup >= 0 ? GroupTreeRowOf(selected.FGroup, selected.FItem) : -1;
    // Example: if row 7 was current and the rebuilt tree has 5 rows, row 4 is selected.
    if (row < 0 && selectedRow >= 1) {
        row = std::min(selectedRow, grid.RowCount() - 1);
    }
    SelectGroupTreeRow(row);
}

// A row inside a folded group unfolds that group first so the selection is visible. The buttons
// are then updated for whatever row is current, even when ARow was out of range.
void TKJVMarketMain_Form::SelectGroupTreeRow(int ARow) {
    TKJVGrid& grid = *AttrGroup_Grid;
    if (ARow >= 1 && ARow < grid.RowCount()) {
        const int node = grid.NodeOf(ARow);
        if (node >= 0 && node != ARow && grid.IsCollapsed(node)) {
            grid.SetCollapsed(node, false, true);
        }
        grid.SelectCell(ARow, 1);
    }
    UpdateGroupButtons(grid.CurrentRow());
}

void TKJVMarketMain_Form::UpdateGroupButtons(int ARow) {
    // A negative ARow means the grid's current row.
    if (ARow < 0) {
        ARow = AttrGroup_Grid->CurrentRow();
    }
    const TGroupTreeRow row = GroupTreeRow(ARow);
    const kj::TKJAttrGroup* group = FProject.FGroups.At(row.FGroup);
    const bool groupRow = group != nullptr && row.FItem < 0;
    const bool itemRow = group != nullptr && row.FItem >= 0;
    AddGroup_Button->setEnabled(true);
    DelGroup_Button->setEnabled(groupRow);
    AddGroupItem_Button->setEnabled(group != nullptr);
    RenGroup_Button->setEnabled(group != nullptr);
    DelGroupItem_Button->setEnabled(itemRow);
    // place is the index among siblings: the group's index for a group row, the item's index for
    // an item row. Example: the last of 3 items has place 2 and count 3, so Down is disabled and
    // Up is enabled.
    const int place = groupRow ? row.FGroup : row.FItem;
    const int count = groupRow ? FProject.FGroups.Count() : (group != nullptr ? group->Count() : 0);
    MoveU_Button->setEnabled(group != nullptr && place > 0);
    MoveD_Button->setEnabled(group != nullptr && place < count - 1);
}

// ---- Group commands --------------------------------------------------------------------------------

std::string TKJVMarketMain_Form::AskName(TGroupInputKind AKind, const std::string& ACurrentName) {
    // Names come from the FAskName callback; without one, every command that needs a name gets an
    // empty name and stops, as it does when the user cancels.
    return FAskName ? FAskName(AKind, ACurrentName) : std::string();
}

void TKJVMarketMain_Form::AddGroup_ButtonClick() {
    const std::string name = AskName(TGroupInputKind::gikAddGroup, {});
    // An empty name cancels the command.
    if (name.empty()) {
        return;
    }
    FProject.FGroups.Add(kj::TKJAttrGroup(name, 0));
    // The new flag keeps FGroupCollapsed in step with the group list before the tree is rebuilt.
    FGroupCollapsed.push_back(false);
    FillGroupTree();
    FillGroupAssignGrid();
    // The new group comes last and has no items, so its row is the last tree row.
    SelectGroupTreeRow(AttrGroup_Grid->RowCount() - 1);
}

void TKJVMarketMain_Form::DelGroup_ButtonClick() {
    const int current = AttrGroup_Grid->CurrentRow();
    const TGroupTreeRow row = GroupTreeRow(current);
    const kj::TKJAttrGroup* group = FProject.FGroups.At(row.FGroup);
    // Only a group row can be deleted, and only after the user confirms.
    if (group == nullptr || row.FItem >= 0 ||
        !xr::AskYesNo(NamedQuestion("[PL]Czy na pewno usunąć grupę „%s”?[EN]Remove group - %s... Are you sure?",
                                    group->GetName()))) {
        return;
    }
    FProject.FGroups.Delete(row.FGroup);
    // The collapsed flag is erased at the same index so the later groups keep their own flags.
    FGroupCollapsed.erase(FGroupCollapsed.begin() + row.FGroup);
    FillGroupTree();
    FillGroupAssignGrid();
    // The same row position stays selected, clamped to the shorter tree.
    SelectGroupTreeRow(std::min(current, AttrGroup_Grid->RowCount() - 1));
}

void TKJVMarketMain_Form::AddGroupItem_ButtonClick() {
    const TGroupTreeRow row = GroupTreeRow(AttrGroup_Grid->CurrentRow());
    kj::TKJAttrGroup* group = FProject.FGroups.At(row.FGroup);
    if (group == nullptr) {
        return;
    }
    const std::string name = AskName(TGroupInputKind::gikAddGroupItem, {});
    if (name.empty()) {
        return;
    }
    group->Add(kj::TKJAttrGroupItem(name));
    FillGroupTree();
    // The new item is the last of its group and is selected.
    SelectGroupTreeRow(GroupTreeRowOf(row.FGroup, group->Count() - 1));
}

void TKJVMarketMain_Form::DelGroupItem_ButtonClick() {
    const int current = AttrGroup_Grid->CurrentRow();
    const TGroupTreeRow row = GroupTreeRow(current);
    kj::TKJAttrGroup* group = FProject.FGroups.At(row.FGroup);
    const kj::TKJAttrGroupItem* item = group != nullptr ? group->At(row.FItem) : nullptr;
    // Nothing happens without a current item or when the user declines.
    if (item == nullptr || !xr::AskYesNo(NamedQuestion(
                               "[PL]Czy na pewno usunąć element grupy „%s”?[EN]Remove group item - %s... Are you sure?",
                               item->GetName()))) {
        return;
    }
    // The brands shown with the item belong to no item of the group afterwards; the others keep theirs.
    std::vector<int> levelItems = AssignColumnItems(row.FGroup);
    // The column is read from the grid while it still shows the old indexes. Example: deleting
    // item 1 of items 0 to 2 turns a column 0, 1, 2, -1 into 0, -1, 1, -1, so the deleted item's
    // brands lose their item and higher indexes shift down by one.
    for (int& itemIdx : levelItems) {
        itemIdx = itemIdx == row.FItem ? -1 : (itemIdx > row.FItem ? itemIdx - 1 : itemIdx);
    }
    group->Delete(row.FItem);
    // The remapped column is set only after the delete, so its indexes match the shortened item
    // list.
    group->SetLevelItems(levelItems);
    FillGroupTree();
    FillGroupAssignGrid();
    SelectGroupTreeRow(std::min(current, AttrGroup_Grid->RowCount() - 1));
}

void TKJVMarketMain_Form::RenGroup_ButtonClick() {
    const TGroupTreeRow row = GroupTreeRow(AttrGroup_Grid->CurrentRow());
    kj::TKJAttrGroup* group = FProject.FGroups.At(row.FGroup);
    if (group == nullptr) {
        return;
    }
    kj::TKJAttrGroupItem* item = group->At(row.FItem);
    // An item row renames the item and a group row renames the group; each gets its own dialog
    // kind and the current name.
    const std::string name = item != nullptr ? AskName(TGroupInputKind::gikRenGroupItem, item->FName)
                                             : AskName(TGroupInputKind::gikRenGroup, group->FName);
    if (name.empty()) {
        return;
    }
    (item != nullptr ? item->FName : group->FName) = name;
    FillGroupTree();
    FillGroupAssignGrid();
}

// ADelta is the step by which the group or item moves. Move and MoveItem report whether the move
// happened, and nothing is refreshed when they refuse.
void TKJVMarketMain_Form::MoveGroupOrItem(int ADelta) {
    const TGroupTreeRow row = GroupTreeRow(AttrGroup_Grid->CurrentRow());
    kj::TKJAttrGroup* group = FProject.FGroups.At(row.FGroup);
    if (group == nullptr) {
        return;
    }
    if (row.FItem < 0) {
        if (!FProject.FGroups.Move(row.FGroup, ADelta)) {
            return;
        }
        // The collapsed flags move with the group. std::vector<bool>::swap is the static overload
        // that swaps two bit references, which a vector<bool> needs.
        std::vector<bool>::swap(FGroupCollapsed[static_cast<std::size_t>(row.FGroup)],
                                FGroupCollapsed[static_cast<std::size_t>(row.FGroup + ADelta)]);
        FillGroupTree();
        FillGroupAssignGrid();
        SelectGroupTreeRow(GroupTreeRowOf(row.FGroup + ADelta));
        return;
    }
    if (!group->MoveItem(row.FItem, ADelta)) {
        return;
    }
    FillGroupTree();
    FillGroupAssignGrid();
    // The moved item is selected at its new place.
    SelectGroupTreeRow(GroupTreeRowOf(row.FGroup, row.FItem + ADelta));
}

// ---- Assignment grid -------------------------------------------------------------------------------

void TKJVMarketMain_Form::FillGroupAssignGrid() {
    TKJVGrid& grid = *AttrGroupBy_Grid;
    // The rows come from the conjoint data's first attribute; without conjoint data, or without
    // that attribute, the grid is left as it is.
    const kj::TKJConjAttr* brand = FProject.FConj ? FProject.FConj->At(0) : nullptr;
    if (brand == nullptr) {
        return;
    }
    const kj::TKJAttrGroupList& groups = FProject.FGroups;
    // The current row is kept so the same brand stays selected after the rebuild.
    const int current = grid.CurrentRow();
    TKJVGridUpdate lock(grid);
    // One row per level plus the header, and two fixed columns (number and label) followed by one
    // column per group, so group g is in column g + 2.
    grid.Reset(brand->FLvlCount + 1, groups.Count() + 2, 1, 2);
    grid.SetColWidth(0, 25);
    grid.SetText(0, 1, Q(brand->GetName()));
    grid.SetBold(0, 1, true);
    grid.SetAlign(0, 1, Qt::AlignCenter);
    for (int b = 0; b < brand->FLvlCount; ++b) {
        grid.SetText(b + 1, 0, QString::number(b + 1));
        grid.SetBold(b + 1, 0, true);
        grid.SetAlign(b + 1, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid.SetText(b + 1, 1, Q(brand->GetLvlLabelEx(b)));
        grid.SetCellColor(b + 1, 1, Qt::white);
    }
    // The labels plus the cell's own padding.
    grid.SetColWidth(1, std::max(grid.ColTextWidth(1), grid.TextWidth(grid.Text(0, 1), true)) + 10);
    for (int g = 0; g < groups.Count(); ++g) {
        const kj::TKJAttrGroup& group = *groups.At(g);
        const int col = g + 2;
        grid.SetText(0, col, Q(group.GetName()));
        grid.SetBold(0, col, true);
        grid.SetAlign(0, col, Qt::AlignCenter);
        // The column fits the widest of the bold group name and its item names, plus 30.
        int width = grid.TextWidth(grid.Text(0, col), true);
        for (int i = 0; i < group.Count(); ++i) {
            width = std::max(width, grid.TextWidth(Q(group.At(i)->GetName())));
        }
        for (int b = 0; b < brand->FLvlCount; ++b) {
            // A group of another attribute (only in files written by hand) shows no brand.
            const int item = group.FAttrIdx == 0 ? group.LastItemWith(b) : -1;
            grid.SetText(b + 1, col, item >= 0 ? Q(group.At(item)->GetName()) : QString());
            // The cell's data holds the item index found by LastItemWith, or -1 for none, and
            // AssignColumnItems reads that data back; the text only shows the name.
            grid.SetCellData(b + 1, col, item);
            grid.SetAlign(b + 1, col, Qt::AlignCenter);
        }
        grid.SetColWidth(col, width + 30);
    }
    // The kept row is selected again only if it still exists.
    if (current >= 1 && current < grid.RowCount()) {
        grid.SelectRow(current);
    }
}

// One entry per brand row, taken from the cell's data, with -1 where the cell has no data. Because
// the grid is read rather than the group, the result includes the cell changed last.
std::vector<int> TKJVMarketMain_Form::AssignColumnItems(int AGroup) const {
    const TKJVGrid& grid = *AttrGroupBy_Grid;
    std::vector<int> items;
    for (int row = 1; row < grid.RowCount(); ++row) {
        const QVariant item = grid.CellData(row, AGroup + 2);
        items.push_back(item.isValid() ? item.toInt() : -1);
    }
    return items;
}

// Only body rows of a group whose FAttrIdx is 0 get an editor: a combo with an empty first entry
// for no item, followed by the item names in order, with at most 16 entries visible at once.
std::optional<TKJVGridEditor> TKJVMarketMain_Form::AttrGroupBy_GridGetEditorType(int ARow, int ACol) {
    const kj::TKJAttrGroup* group = FProject.FGroups.At(ACol - 2);
    if (group == nullptr || group->FAttrIdx != 0 || ARow < 1) {
        return std::nullopt;
    }
    TKJVGridEditor editor;
    editor.FEditKind = TKJVGridEditor::TKind::Combo;
    editor.FMaxVisibleItems = 16;
    editor.FItems << QString();
    for (int i = 0; i < group->Count(); ++i) {
        editor.FItems << Q(group->At(i)->GetName());
    }
    return editor;
}

void TKJVMarketMain_Form::AttrGroupBy_GridEditCellDone(int ARow, int ACol) {
    kj::TKJAttrGroup* group = FProject.FGroups.At(ACol - 2);
    if (group == nullptr) {
        return;
    }
    // The chosen entry names the item (the empty entry none); the group's items are then rebuilt from
    // the whole column.
    const QString chosen = AttrGroupBy_Grid->Text(ARow, ACol);
    int item = -1;
    // Matches by the shown name, so when two items share a name the first one is chosen; an empty
    // choice stays -1.
    for (int i = 0; i < group->Count() && !chosen.isEmpty(); ++i) {
        if (Q(group->At(i)->GetName()) == chosen) {
            item = i;
            break;
        }
    }
    AttrGroupBy_Grid->SetCellData(ARow, ACol, item);
    group->SetLevelItems(AssignColumnItems(ACol - 2));
    // Only the tree is refilled, for the changed item counts; the assignment grid already shows
    // the edit.
    FillGroupTree();
}

} // namespace kjv
