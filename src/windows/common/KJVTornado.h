#pragma once

// A tornado chart: one horizontal bar per row, from the row's lowest to its highest value, drawn around a
// vertical line at the centre value, the rows in the order given (widest first, as a tornado is read);
// the labels of the two ends stand beside the bar's ends and the row's name on the left. An end that
// carries an interval gets a thin whisker across it (low to high), its figures in the bar's tooltip.

#include <cmath>
#include <limits>
#include <vector>

#include <QString>
#include <QWidget>

namespace kjv {

class TKJVTornado final : public QWidget {
    Q_OBJECT

public:
    struct TBar {
        QString FName;
        double FLow = 0;
        double FHigh = 0;
        QString FLowLabel;
        QString FHighLabel;
        // The intervals of the two ends (low, high); invalid (NaN): none.
        double FLowFrom = std::numeric_limits<double>::quiet_NaN();
        double FLowTo = std::numeric_limits<double>::quiet_NaN();
        double FHighFrom = std::numeric_limits<double>::quiet_NaN();
        double FHighTo = std::numeric_limits<double>::quiet_NaN();
        bool HasIntervals() const { return std::isfinite(FLowFrom) && std::isfinite(FHighFrom); }
    };

    explicit TKJVTornado(QWidget* AParent = nullptr);

    // Values are shares (proportions); they are drawn as percentages.
    void SetBars(double ACenter, std::vector<TBar> ABars);
    void SetMessage(const QString& AMessage);
    const std::vector<TBar>& Bars() const { return FBars; }
    double Center() const { return FCenter; }
    // The horizontal extent of bar ABar in widget coordinates (read by tests).
    QRectF BarRect(int ABar) const;
    // The tooltip of bar ABar: its ends with their shares and, where they carry them, their intervals.
    QString BarTip(int ABar) const;

    QSize sizeHint() const override { return {480, 260}; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    bool event(QEvent* AEvent) override;

private:
    struct TLayout {
        double FLeft = 0;  // x of the axis's lowest value
        double FRight = 0; // x of its highest
        double FMin = 0;
        double FMax = 1;
        double FTop = 0;
        double FRowHeight = 0;
        double X(double AValue) const {
            return FMax > FMin ? FLeft + (AValue - FMin) / (FMax - FMin) * (FRight - FLeft) : FLeft;
        }
    };
    TLayout Layout() const;

    double FCenter = 0;
    std::vector<TBar> FBars;
    QString FMessage;
};

} // namespace kjv
