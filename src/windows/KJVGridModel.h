#pragma once

// Cell store behind KJVGrid. Only the grid and its delegate use it; windows talk to KJVGrid.

#include <optional>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QPixmap>
#include <QString>
#include <QVariant>

#include "windows/KJVGrid.h"

namespace kjv {

struct KJVGridCell {
    QString Text;
    Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter;
    bool Bold = false;
    bool Italic = false;
    int FontSize = 0;
    QColor FontColor;
    QColor Color;
    Qt::Edges Borders;
    QColor BorderColor;
    QString Hint;
    bool Rotated = false;
    QPixmap Image;
    Qt::Alignment ImageAlign = Qt::AlignCenter;
    QVariant Data;
    bool HasCheck = false;
    bool Checked = false;
    bool HasButton = false;
    QString ButtonCaption;
    QColor ButtonColor;
    bool ButtonBold = true;
    std::optional<KJVGridBar> Bar;
    // Spans: the base cell holds the extent, covered cells point at their base.
    int SpanRows = 1;
    int SpanCols = 1;
    int BaseRow = -1; // -1: not covered
    int BaseCol = -1;
};

struct KJVGridRowInfo {
    int NodeSpan = 0; // 0: not a node
    int NodeLevel = 0;
    bool Collapsed = false;
};

class KJVGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit KJVGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void Reset(int rows, int cols, int fixedRows, int fixedCols);
    void SetRowCount(int rows);
    int Rows() const { return fRows; }
    int Cols() const { return fCols; }
    int FixedRows() const { return fFixedRows; }
    int FixedCols() const { return fFixedCols; }
    bool Valid(int row, int col) const { return row >= 0 && col >= 0 && row < fRows && col < fCols; }
    bool IsFixed(int row, int col) const { return row < fFixedRows || col < fFixedCols; }

    // nullptr outside the grid.
    const KJVGridCell* Cell(int row, int col) const;
    // Mutable access; nullptr outside the grid. Call Changed afterwards.
    KJVGridCell* CellForEdit(int row, int col);
    void Changed(int row, int col);
    // Reports every cell as changed once (after an update bracket).
    void ChangedAll();
    void SetQuiet(bool quiet) { fQuiet = quiet; }

    KJVGridRowInfo* Row(int row);
    const KJVGridRowInfo* Row(int row) const;

private:
    int fRows = 0;
    int fCols = 0;
    int fFixedRows = 0;
    int fFixedCols = 0;
    bool fQuiet = false;
    bool fDirty = false;
    std::vector<KJVGridCell> fCells;
    std::vector<KJVGridRowInfo> fRowInfo;
};

} // namespace kjv
