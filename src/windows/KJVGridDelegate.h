#pragma once

// Draws the cells of a KJVGrid and creates its in-place editors. Only KJVGrid uses it.

#include <QStyledItemDelegate>

namespace kjv {

class KJVGrid;
struct KJVGridCell;

class KJVGridDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit KJVGridDelegate(KJVGrid* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The cell of the editor created last (-1 when none was created).
    int EditRow() const { return fEditRow; }
    int EditCol() const { return fEditCol; }

    // Splits a text into lines no wider than `width` (breaking at blanks and line feeds, splitting a
    // longer word with a hyphen). Used for rotated header cells.
    static QStringList WrapLines(const QString& text, const class QFontMetrics& metrics, int width);

    // Rotated text: the inset from the cell's edges and the distance between two lines.
    static constexpr int RotatedInset = 2;
    static int RotatedLineHeight(const class QFontMetrics& metrics);
    // The font a cell's text is drawn in (the grid's, with the cell's style and size).
    QFont CellFont(const KJVGridCell& cell) const;

    // Geometry shared with the grid's mouse handling.
    static QRect CheckBoxRect(const QRect& cell, bool hasText);
    static QRect NodeButtonRect(const QRect& cell, int level);

private:
    void PaintBar(QPainter* painter, const QRect& rect, const KJVGridCell& cell) const;
    void PaintRotated(QPainter* painter, const QRect& rect, const KJVGridCell& cell) const;

    KJVGrid* fGrid;
    mutable int fEditRow = -1;
    mutable int fEditCol = -1;
};

} // namespace kjv
