#pragma once

// Draws the cells of a TKJVGrid and creates its in-place editors. Only TKJVGrid uses it.

#include <optional>

#include <QStyledItemDelegate>

namespace kjv {

class TKJVGrid;
struct TKJVGridCell;

class TKJVGridDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit TKJVGridDelegate(TKJVGrid* AGrid);

    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
    QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption,
                          const QModelIndex& AIndex) const override;
    void setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const override;
    void setModelData(QWidget* AEditor, QAbstractItemModel* AModel, const QModelIndex& AIndex) const override;
    void updateEditorGeometry(QWidget* AEditor, const QStyleOptionViewItem& AOption,
                              const QModelIndex& AIndex) const override;

    // The cell of the editor created last (-1 when none was created).
    int EditRow() const { return FEditRow; }
    int EditCol() const { return FEditCol; }

    // What the last setModelData did: a spin editor's text was refused (not a number or out of its
    // range; nothing written), or the number it wrote. BeginCommit clears both.
    void BeginCommit() const {
        FCommitRejected = false;
        FCommittedValue.reset();
        FRejectReason.clear();
    }
    bool CommitRejected() const { return FCommitRejected; }
    // Why the last commit was refused (current language), with the editor's allowed range.
    QString RejectReason() const { return FRejectReason; }
    std::optional<double> CommittedValue() const { return FCommittedValue; }
    // A number as a spin editor reads it: the locale's decimal mark, or the other mark where that is
    // unambiguous; nothing for a text that is not a number.
    static std::optional<double> ParseNumber(const QString& AText);

    // Splits a text into lines no wider than `width` (breaking at blanks and line feeds, splitting a
    // longer word with a hyphen). Used for rotated header cells.
    static QStringList WrapLines(const QString& AText, const class QFontMetrics& AMetrics, int AWidth);

    // Rotated text: the inset from the cell's edges and the distance between two lines.
    static constexpr int kRotatedInset = 2;
    static int RotatedLineHeight(const class QFontMetrics& AMetrics);
    // The font a cell's text is drawn in (the grid's, with the cell's style and size).
    QFont CellFont(const TKJVGridCell& ACell) const;

    // Geometry shared with the grid's mouse handling.
    static QRect CheckBoxRect(const QRect& ACell, bool AHasText);
    static QRect NodeButtonRect(const QRect& ACell, int ALevel);

private:
    void PaintBar(QPainter* APainter, const QRect& ARect, const TKJVGridCell& ACell) const;
    void PaintRotated(QPainter* APainter, const QRect& ARect, const TKJVGridCell& ACell) const;

    TKJVGrid* FGrid;
    mutable int FEditRow = -1;
    mutable int FEditCol = -1;
    mutable bool FCommitRejected = false;
    mutable std::optional<double> FCommittedValue;
    mutable QString FRejectReason;
};

} // namespace kjv
