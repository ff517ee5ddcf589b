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
    QString FText;
    Qt::Alignment FAlign = Qt::AlignLeft | Qt::AlignVCenter;
    bool FBold = false;
    bool FItalic = false;
    int FFontSize = 0;
    QColor FFontColor;
    QColor FColor;
    Qt::Edges FBorders;
    QColor FBorderColor;
    QString FHint;
    bool FRotated = false;
    QPixmap FImage;
    Qt::Alignment FImageAlign = Qt::AlignCenter;
    QVariant FData;
    bool FHasCheck = false;
    bool FChecked = false;
    bool FHasButton = false;
    QString FButtonCaption;
    QColor FButtonColor;
    bool FButtonBold = true;
    std::optional<TKJVGridBar> FBar;
    // Spans: the base cell holds the extent, covered cells point at their base.
    int FSpanRows = 1;
    int FSpanCols = 1;
    int FBaseRow = -1; // -1: not covered
    int FBaseCol = -1;
};

struct TKJVGridRowInfo {
    int FNodeSpan = 0; // 0: not a node
    int FNodeLevel = 0;
    bool FCollapsed = false;
};

class TKJVGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit TKJVGridModel(QObject* AParent = nullptr);

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;
    bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

    void Reset(int ARows, int ACols, int AFixedRows, int AFixedCols);
    void SetRowCount(int ARows);
    int Rows() const { return FRows; }
    int Cols() const { return FCols; }
    int FixedRows() const { return FFixedRows; }
    int FixedCols() const { return FFixedCols; }
    bool Valid(int ARow, int ACol) const { return ARow >= 0 && ACol >= 0 && ARow < FRows && ACol < FCols; }
    bool IsFixed(int ARow, int ACol) const { return ARow < FFixedRows || ACol < FFixedCols; }

    // nullptr outside the grid.
    const TKJVGridCell* Cell(int ARow, int ACol) const;
    // Mutable access; nullptr outside the grid. Call Changed afterwards.
    TKJVGridCell* CellForEdit(int ARow, int ACol);
    void Changed(int ARow, int ACol);
    // Reports every cell as changed once (after an update bracket).
    void ChangedAll();
    void SetQuiet(bool AQuiet) { FQuiet = AQuiet; }

    TKJVGridRowInfo* Row(int ARow);
    const TKJVGridRowInfo* Row(int ARow) const;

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
