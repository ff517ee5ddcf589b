/*
 * Draws a tornado chart and shows tooltips over its bars. SetBars and SetMessage replace the
 * widget's state (bars around a centre value, or a message shown on its own) and schedule a
 * repaint. Each paint, bar rectangle and tooltip hit test recomputes the layout from the current
 * bars and widget size through Layout, so resizing needs no extra bookkeeping. BarRect is used
 * both for painting and for the tooltip hit test, so both agree on where each bar sits.
 */
#include "windows/common/KJVTornado.h"

#include <algorithm>
#include <cmath>

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace kjv {

namespace {

constexpr double kNameWidth = 0.16;   // of the width, for the rows' names
constexpr double kEndLabelRoom = 130; // pixels beside the bars' ends for their labels
constexpr double kAxisRoom = 22;      // below the rows, for the axis's figures

// A share of 0.1234 becomes "12.3 %"; shares are proportions, so 1.0 is "100.0 %".
QString Percent(double AShare) {
    return QString::number(AShare * 100, 'f', 1) + QStringLiteral(" %");
}

} // namespace

TKJVTornado::TKJVTornado(QWidget* AParent) : QWidget(AParent) {
    setMinimumHeight(120);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Clearing the message makes paintEvent take the bar path; with an empty ABars it takes the
// message path instead, and shows the now empty message on a white background.
void TKJVTornado::SetBars(double ACenter, std::vector<TBar> ABars) {
    FCenter = ACenter;
    FBars = std::move(ABars);
    FMessage.clear();
    update();
}

// Clearing the bars makes paintEvent draw only the message and leaves tooltips with no bar to
// find.
void TKJVTornado::SetMessage(const QString& AMessage) {
    FBars.clear();
    FMessage = AMessage;
    update();
}

// The axis spans the centre, every bar's ends and, for bars whose low and high starts are finite,
// their interval ends, so no whisker falls outside the axis.
TKJVTornado::TLayout TKJVTornado::Layout() const {
    TLayout l;
    l.FMin = FCenter;
    l.FMax = FCenter;
    for (const TBar& bar : FBars) {
        l.FMin = std::min(l.FMin, bar.FLow);
        l.FMax = std::max(l.FMax, bar.FHigh);
        if (bar.HasIntervals()) {
            l.FMin = std::min({l.FMin, bar.FLowFrom, bar.FHighFrom});
            l.FMax = std::max({l.FMax, bar.FLowTo, bar.FHighTo});
        }
    }
    // The padding is 5 % of the span but at least 0.005, clamped to [0, 1]. For example, centre
    // 0.30 and bars from 0.20 to 0.50 give a pad of 0.015 and an axis from 0.185 to 0.515.
    const double pad = std::max((l.FMax - l.FMin) * 0.05, 0.005);
    l.FMin = std::max(0.0, l.FMin - pad);
    l.FMax = std::min(1.0, l.FMax + pad);
    l.FLeft = width() * kNameWidth + kEndLabelRoom;
    // This keeps the axis at least 20 px wide on narrow widgets, so X never divides by a
    // non-positive width.
    l.FRight = std::max(l.FLeft + 20, width() - kEndLabelRoom);
    l.FTop = 8;
    // Dividing by at least one row avoids dividing by zero with no bars; rows are never taller
    // than 36 px.
    const double rows = static_cast<double>(std::max<std::size_t>(FBars.size(), 1));
    l.FRowHeight = std::min(36.0, (height() - l.FTop - kAxisRoom) / rows);
    return l;
}

// An out-of-range index gives an empty rectangle. The bar takes the middle 60 % of its row, and it
// is at least 1 px wide, so a bar whose low equals its high is still drawn and can still be
// hovered.
QRectF TKJVTornado::BarRect(int ABar) const {
    if (ABar < 0 || static_cast<std::size_t>(ABar) >= FBars.size()) {
        return {};
    }
    const TLayout l = Layout();
    const TBar& bar = FBars[static_cast<std::size_t>(ABar)];
    const double y = l.FTop + ABar * l.FRowHeight + l.FRowHeight * 0.2;
    return {QPointF(l.X(bar.FLow), y), QPointF(std::max(l.X(bar.FHigh), l.X(bar.FLow) + 1), y + l.FRowHeight * 0.6)};
}

// For example: "Price: 10 zł 23.0 % [20.1 % – 25.9 %] … 8 zł 31.5 % [...]"; the bracketed
// intervals appear only when the bar has them.
QString TKJVTornado::BarTip(int ABar) const {
    if (ABar < 0 || static_cast<std::size_t>(ABar) >= FBars.size()) {
        return {};
    }
    const TBar& bar = FBars[static_cast<std::size_t>(ABar)];
    const auto end = [&](const QString& ALabel, double AShare, double AFrom, double ATo) {
        QString text = ALabel + QStringLiteral(" ") + Percent(AShare);
        if (bar.HasIntervals()) {
            text += QStringLiteral(" [") + Percent(AFrom) + QStringLiteral(" – ") + Percent(ATo) + QStringLiteral("]");
        }
        return text;
    };
    return bar.FName + QStringLiteral(": ") + end(bar.FLowLabel, bar.FLow, bar.FLowFrom, bar.FLowTo) +
           QStringLiteral(" … ") + end(bar.FHighLabel, bar.FHigh, bar.FHighFrom, bar.FHighTo);
}

void TKJVTornado::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    if (FBars.empty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, FMessage);
        return;
    }
    const TLayout l = Layout();
    const QFontMetrics fm(font());
    for (std::size_t i = 0; i < FBars.size(); ++i) {
        const TBar& bar = FBars[i];
        const QRectF r = BarRect(static_cast<int>(i));
        const double rowY = l.FTop + static_cast<double>(i) * l.FRowHeight;
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRectF(4, rowY, width() * kNameWidth - 8, l.FRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   fm.elidedText(bar.FName, Qt::ElideRight, static_cast<int>(width() * kNameWidth - 8)));
        // Below the current share in one colour, above it in another.
        const double cx = l.X(FCenter);
        // The bar is split at the centre line: the part below the current share is drawn red and
        // the part above it blue. A bar lying wholly on one side leaves the other part with zero
        // width, and that part is skipped.
        QRectF down = r;
        down.setRight(std::min(r.right(), cx));
        QRectF up = r;
        up.setLeft(std::max(r.left(), cx));
        p.setPen(Qt::NoPen);
        if (down.width() > 0) {
            p.setBrush(QColor(0xD0, 0x50, 0x40));
            p.drawRect(down);
        }
        if (up.width() > 0) {
            p.setBrush(QColor(0x30, 0x80, 0xC0));
            p.drawRect(up);
        }
        // Each end's interval: a thin whisker with caps across the end.
        if (bar.HasIntervals()) {
            p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.2));
            const double my = r.center().y();
            const double cap = r.height() * 0.3;
            for (const auto& [from, to] :
                 {std::pair(bar.FLowFrom, bar.FLowTo), std::pair(bar.FHighFrom, bar.FHighTo)}) {
                const double x0 = l.X(from);
                const double x1 = l.X(to);
                p.drawLine(QPointF(x0, my), QPointF(x1, my));
                p.drawLine(QPointF(x0, my - cap), QPointF(x0, my + cap));
                p.drawLine(QPointF(x1, my - cap), QPointF(x1, my + cap));
            }
        }
        p.setPen(palette().color(QPalette::WindowText));
        const QString low = bar.FLowLabel + QStringLiteral(" ") + Percent(bar.FLow);
        const QString high = bar.FHighLabel + QStringLiteral(" ") + Percent(bar.FHigh);
        // The end labels stand beyond the whiskers when these reach past the bar, so a label never
        // overlaps an interval.
        const double lowX = bar.HasIntervals() ? std::min(r.left(), l.X(bar.FLowFrom)) : r.left();
        const double highX = bar.HasIntervals() ? std::max(r.right(), l.X(bar.FHighTo)) : r.right();
        // The low label is elided on the left, which keeps its percentage at the right end visible
        // next to the bar.
        p.drawText(QRectF(lowX - kEndLabelRoom - 4, rowY, kEndLabelRoom, l.FRowHeight),
                   Qt::AlignVCenter | Qt::AlignRight,
                   fm.elidedText(low, Qt::ElideLeft, static_cast<int>(kEndLabelRoom)));
        p.drawText(QRectF(highX + 4, rowY, kEndLabelRoom, l.FRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   fm.elidedText(high, Qt::ElideRight, static_cast<int>(kEndLabelRoom)));
    }
    // The current share, and the axis's ends.
    const double bottom = l.FTop + static_cast<double>(FBars.size()) * l.FRowHeight;
    p.setPen(QPen(Qt::black, 1.5, Qt::DashLine));
    p.drawLine(QPointF(l.X(FCenter), l.FTop - 4), QPointF(l.X(FCenter), bottom + 2));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawLine(QPointF(l.FLeft, bottom + 2), QPointF(l.FRight, bottom + 2));
    const QString centre = Percent(FCenter);
    p.drawText(QRectF(l.X(FCenter) - 60, bottom + 4, 120, kAxisRoom - 4), Qt::AlignHCenter | Qt::AlignTop, centre);
    // The axis's ends where they do not run into the current share's figure.
    if (l.X(FCenter) - l.FLeft > 70) {
        p.drawText(QRectF(l.FLeft - 30, bottom + 4, 60, kAxisRoom - 4), Qt::AlignHCenter | Qt::AlignTop,
                   Percent(l.FMin));
    }
    if (l.FRight - l.X(FCenter) > 70) {
        p.drawText(QRectF(l.FRight - 30, bottom + 4, 60, kAxisRoom - 4), Qt::AlignHCenter | Qt::AlignTop,
                   Percent(l.FMax));
    }
}

// Only the first bar whose rectangle, enlarged by 4 px on every side, holds the pointer shows a
// tooltip. Other events, and tooltips away from any bar, go to QWidget::event.
bool TKJVTornado::event(QEvent* AEvent) {
    if (AEvent->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(AEvent);
        for (std::size_t i = 0; i < FBars.size(); ++i) {
            if (BarRect(static_cast<int>(i)).adjusted(-4, -4, 4, 4).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), BarTip(static_cast<int>(i)), this);
                return true;
            }
        }
    }
    return QWidget::event(AEvent);
}

} // namespace kjv
