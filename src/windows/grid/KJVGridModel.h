#pragma once

// Cell store behind TKJVGrid. Only the grid and its delegate use it; windows talk to TKJVGrid.

#include <optional>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QPixmap>
#include <QString>
#include <QVariant>

#include "windows/grid/KJVGrid.h"

namespace kjv {

struct TKJVGridCell {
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
    std::optional<TKJVGridBar> Bar;
    // Spans: the base cell holds the extent, covered cells point at their base.
    int SpanRows = 1;
    int SpanCols = 1;
    int BaseRow = -1; // -1: not covered
    int BaseCol = -1;
};

struct TKJVGridRowInfo {
    int NodeSpan = 0; // 0: not a node
    int NodeLevel = 0;
    bool Collapsed = false;
};

class TKJVGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit TKJVGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void Reset(int rows, int cols, int fixedRows, int fixedCols);
    void SetRowCount(int rows);
    int Rows() const { return FRows; }
    int Cols() const { return FCols; }
    int FixedRows() const { return FFixedRows; }
    int FixedCols() const { return FFixedCols; }
    bool Valid(int row, int col) const { return row >= 0 && col >= 0 && row < FRows && col < FCols; }
    bool IsFixed(int row, int col) const { return row < FFixedRows || col < FFixedCols; }

    // nullptr outside the grid.
    const TKJVGridCell* Cell(int row, int col) const;
    // Mutable access; nullptr outside the grid. Call Changed afterwards.
    TKJVGridCell* CellForEdit(int row, int col);
    void Changed(int row, int col);
    // Reports every cell as changed once (after an update bracket).
    void ChangedAll();
    void SetQuiet(bool quiet) { FQuiet = quiet; }

    TKJVGridRowInfo* Row(int row);
    const TKJVGridRowInfo* Row(int row) const;

private:
    int FRows = 0;
    int FCols = 0;
    int FFixedRows = 0;
    int FFixedCols = 0;
    bool FQuiet = false;
    bool FDirty = false;
    std::vector<TKJVGridCell> FCells;
    std::vector<TKJVGridRowInfo> FRowInfo;
};

} // namespace kjv
