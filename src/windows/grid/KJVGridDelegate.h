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
    explicit TKJVGridDelegate(TKJVGrid* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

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
    static std::optional<double> ParseNumber(const QString& text);

    // Splits a text into lines no wider than `width` (breaking at blanks and line feeds, splitting a
    // longer word with a hyphen). Used for rotated header cells.
    static QStringList WrapLines(const QString& text, const class QFontMetrics& metrics, int width);

    // Rotated text: the inset from the cell's edges and the distance between two lines.
    static constexpr int RotatedInset = 2;
    static int RotatedLineHeight(const class QFontMetrics& metrics);
    // The font a cell's text is drawn in (the grid's, with the cell's style and size).
    QFont CellFont(const TKJVGridCell& cell) const;

    // Geometry shared with the grid's mouse handling.
    static QRect CheckBoxRect(const QRect& cell, bool hasText);
    static QRect NodeButtonRect(const QRect& cell, int level);

private:
    void PaintBar(QPainter* painter, const QRect& rect, const TKJVGridCell& cell) const;
    void PaintRotated(QPainter* painter, const QRect& rect, const TKJVGridCell& cell) const;

    TKJVGrid* FGrid;
    mutable int FEditRow = -1;
    mutable int FEditCol = -1;
    mutable bool FCommitRejected = false;
    mutable std::optional<double> FCommittedValue;
    mutable QString FRejectReason;
};

} // namespace kjv
