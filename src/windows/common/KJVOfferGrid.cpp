/*
 * Draws the small icons and fills the cells that the offer tables share: the "-", "+" and active
 * controls, the brand cell, the cost cell and the attribute column widths. Each icon is painted
 * when it is asked for, into a transparent 14-pixel pixmap through DrawImage. The same two colours
 * serve the header icons and the row buttons. Callers pass one ADelCol to both
 * SetOfferButtonHeaders and SetOfferRowControls so that the three columns line up, and they get
 * ACanDel from CanDelOffer. The cost cell's tooltip compares two OfferPriceRange results, one
 * limited to the cost range and one not.
 */
#include "windows/common/KJVOfferGrid.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QPainter>
#include <QPainterPath>

#include "model/data/KJConj.h"
#include "model/data/KJConjOffer.h"
#include "model/data/KJConjScenario.h"
#include "windows/common/KJVDialogs.h"
#include "windows/grid/KJVGrid.h"
#include "xr/XRStrings.h"

namespace kjv {

namespace {

// Width and height of every icon in pixels. The badge and the star scale with it, but the tick's
// coordinates are fixed for 14.
constexpr int kImageSize = 14;
// These two colours are used by both the header icons and the row buttons, so a column's header
// and its buttons match.
const QColor kDelColor(0xCC, 0x00, 0x00);
const QColor kAddColor(0x00, 0x99, 0x33);

// A transparent square image drawn by APaint.
template <typename F>
QPixmap DrawImage(F&& APaint) {
    // The image is filled with transparency first, so everything outside the painted shape shows
    // the grid behind it, such as the corners around the round badge.
    QPixmap image(kImageSize, kImageSize);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    APaint(painter);
    return image;
}

// A round badge with a horizontal bar, and a vertical one too for "+".
QPixmap SignImage(const QColor& AColor, bool APlus) {
    return DrawImage([&](QPainter& APainter) {
        APainter.setPen(Qt::NoPen);
        APainter.setBrush(AColor);
        // With kImageSize 14 the circle spans 0.5..13.5. The white bar is 8 by 2 pixels at x
        // 3..11, y 6..8. The vertical bar is the same bar turned upright, and the two cross in the
        // middle.
        APainter.drawEllipse(QRectF(0.5, 0.5, kImageSize - 1, kImageSize - 1));
        APainter.setBrush(Qt::white);
        APainter.drawRect(QRectF(3, kImageSize / 2.0 - 1, kImageSize - 6, 2));
        if (APlus) {
            APainter.drawRect(QRectF(kImageSize / 2.0 - 1, 3, 2, kImageSize - 6));
        }
    });
}

} // namespace

QPixmap OfferDelImage() {
    return SignImage(kDelColor, false);
}

QPixmap OfferAddImage() {
    return SignImage(kAddColor, true);
}

QPixmap OfferActiveImage() {
    return DrawImage([](QPainter& APainter) {
        APainter.setPen(QPen(QColor(0x33, 0x33, 0x33), 1));
        APainter.setBrush(Qt::white);
        // An 11-pixel box is outlined at half-pixel coordinates, so the 1-pixel pen falls on whole
        // pixels. The tick's points below assume a 14-pixel image.
        APainter.drawRect(QRectF(1.5, 1.5, kImageSize - 3, kImageSize - 3));
        APainter.setPen(QPen(kAddColor, 2));
        QPainterPath tick;
        tick.moveTo(3.5, 7);
        tick.lineTo(6, 10);
        tick.lineTo(10.5, 3.5);
        APainter.drawPath(tick);
    });
}

QPixmap OfferNotOnMarketImage() {
    // A small orange star: a brand still to be launched.
    return DrawImage([](QPainter& APainter) {
        APainter.setPen(QPen(QColor(0xB3, 0x59, 0x00), 1));
        APainter.setBrush(QColor(0xFF, 0x99, 0x00));
        QPolygonF star;
        const QPointF centre(kImageSize / 2.0, kImageSize / 2.0 + 0.5);
        // Ten points alternate between an outer radius of 6.5 and an inner radius of 2.8. They
        // start at the top (-pi/2) and turn 36 degrees each step, which gives a five-pointed star
        // centred half a pixel below the middle.
        for (int i = 0; i < 10; ++i) {
            const double radius = i % 2 == 0 ? kImageSize / 2.0 - 0.5 : kImageSize / 5.0;
            const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
            star << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        }
        APainter.drawPolygon(star);
    });
}

// Only the direct neighbours are compared, so offers of the same brand that are separated by
// another brand don't count. Example with brands 1, 1, 2 at indexes 0..2: index 0 sees brand 1 at
// index 1, so it may go. Index 2 sees brand 1 before it and no offer after it, so it may not. A
// null neighbour is simply not a match.
bool CanDelOffer(const kj::TKJConjScenario& AScenario, int AIdx) {
    const kj::TKJConjOffer* offer = AScenario.Offer(AIdx);
    if (offer == nullptr) {
        return false;
    }
    const int brand = offer->GetBrandLvl();
    for (const int other : {AIdx - 1, AIdx + 1}) {
        if (const kj::TKJConjOffer* neighbour = AScenario.Offer(other);
            neighbour && neighbour->GetBrandLvl() == brand) {
            return true;
        }
    }
    return false;
}

void SetOfferButtonHeaders(TKJVGrid& AGrid, int ARow, int ADelCol) {
    // The images and hints follow the order of SetOfferRowControls: ADelCol is "-", ADelCol + 1 is
    // "+" and ADelCol + 2 is the check box.
    const QPixmap images[] = {OfferDelImage(), OfferAddImage(), OfferActiveImage()};
    const QString hints[] = {LangText("Usuń ofertę", "Remove offer"), LangText("Dodaj kopię oferty", "Add offer copy"),
                             LangText("Oferta aktywna", "Offer active")};
    for (int i = 0; i < 3; ++i) {
        AGrid.SetImage(ARow, ADelCol + i, images[i]);
        AGrid.SetHint(ARow, ADelCol + i, hints[i]);
    }
}

void SetOfferRowControls(TKJVGrid& AGrid, int ARow, int ADelCol, bool ACanDel, bool AActive) {
    // Without ACanDel the "-" cell gets neither a button nor a hint. The "+" button and the check
    // box are always added.
    if (ACanDel) {
        AGrid.AddButton(ARow, ADelCol, QStringLiteral("-"), kDelColor);
        AGrid.SetHint(ARow, ADelCol, LangText("Usuń ofertę", "Remove offer"));
    }
    AGrid.AddButton(ARow, ADelCol + 1, QStringLiteral("+"), kAddColor);
    AGrid.SetHint(ARow, ADelCol + 1, LangText("Dodaj kopię oferty", "Add offer copy"));
    AGrid.AddCheckBox(ARow, ADelCol + 2, AActive);
    AGrid.SetHint(ARow, ADelCol + 2, LangText("Oferta aktywna", "Offer active"));
}

QString OfferValueLabel(const kj::TKJConjOffer& AOffer, int AAttrIdx) {
    // Attribute 0 gives the brand label used by SetOfferBrandCell. An unknown attribute, or an
    // index past the offer's stored levels, gives an empty label instead of reading out of range.
    const kj::TKJConjAttr* attr = AOffer.Conj().At(AAttrIdx);
    const auto a = static_cast<std::size_t>(AAttrIdx);
    if (attr == nullptr || a >= AOffer.FAttrLvl.size()) {
        return {};
    }
    return QString::fromStdString(attr->GetLvlLabel(AOffer.FAttrLvl[a]));
}

// The bounds are the brand's allowed level indexes, with negatives raised to 0, read from the
// numeric levels' values. E.g. values {9.99, 12.99, 14.99} with allowed levels 0..2 give (9.99,
// 14.99). With AWithinCost and a cost range of 11..20 this becomes (11, 14.99). A cost range of
// 15..20 gives (15, 14.99), first above second, which SetOfferCostCell reports as no tested price.
// A maximum index past the values, or a minimum above the maximum, gives nothing.
std::optional<std::pair<double, double>> OfferPriceRange(kj::TKJConjOffer& AOffer, bool AWithinCost) {
    const kj::TKJConj& conj = AOffer.Conj();
    const kj::TKJConjAttr* attr = conj.GetCostRepAttr();
    const kj::TKJConjAttrNUM* num = attr != nullptr ? attr->AsNUM() : nullptr;
    if (num == nullptr || num->FLvlValue.empty()) {
        return std::nullopt;
    }
    const int brand = AOffer.GetBrandLvl();
    const auto lo = static_cast<std::size_t>(std::max(attr->GetMinAllowed(brand), 0));
    const auto hi = static_cast<std::size_t>(std::max(attr->GetMaxAllowed(brand), 0));
    if (hi >= num->FLvlValue.size() || lo > hi) {
        return std::nullopt;
    }
    std::pair<double, double> range{num->FLvlValue[lo], num->FLvlValue[hi]};
    if (AWithinCost) {
        // GetOfferCost runs before FCostMinInt and FCostMaxInt are read, and its return value is
        // not used. This call is why AOffer is not const.
        AOffer.GetOfferCost();
        range.first = std::max(range.first, static_cast<double>(AOffer.FCostMinInt));
        range.second = std::min(range.second, static_cast<double>(AOffer.FCostMaxInt));
    }
    return range;
}

// The two texts differ only in their last sentence. Within cost, the price cell is limited to the
// range; otherwise a price outside the range is moved into it when another attribute changes.
QString OfferCostHeaderHint(bool AWithinCost) {
    return AWithinCost ? LangText("Zakres ceny wynikający z kosztów poziomów oferty (od kosztu pomniejszonego do "
                                  "powiększonego o procent projektu). Komórka ceny przyjmuje cenę z badanych poziomów "
                                  "ceny marki, leżącą zarazem w tym zakresie.",
                                  "The price range from the costs of the offer's levels (the cost less and plus the "
                                  "project's percentages). The price cell takes a price within the brand's tested "
                                  "price levels that also lies in this range.")
                       : LangText("Zakres ceny wynikający z kosztów poziomów oferty (od kosztu pomniejszonego do "
                                  "powiększonego o procent projektu). Komórka ceny przyjmuje cenę z badanych poziomów "
                                  "ceny marki; cena spoza tego zakresu jest do niego dosuwana przy zmianie innego "
                                  "atrybutu.",
                                  "The price range from the costs of the offer's levels (the cost less and plus the "
                                  "project's percentages). The price cell takes a price within the brand's tested "
                                  "price levels; a price outside this range is moved into it when another attribute "
                                  "changes.");
}

void SetOfferCostCell(TKJVGrid& AGrid, int ARow, int ACol, kj::TKJConjOffer& AOffer, bool AWithinCost) {
    // This call comes first, so the cost text and the cost bounds are read only after it has run.
    AOffer.GetOfferCost();
    const QString cost = QString::fromStdString(AOffer.GetOfferCostText());
    AGrid.SetText(ARow, ACol, cost);
    const kj::TKJConjAttr* attr = AOffer.Conj().GetCostRepAttr();
    const auto* num = attr != nullptr ? attr->AsNUM() : nullptr;
    // Prices are shown with the price attribute's decimals, held to 0..10, or with 2 decimals when
    // there is no numeric price attribute.
    const int decimals = num != nullptr ? std::clamp(num->FDecimals, 0, 10) : 2;
    const auto levels = OfferPriceRange(AOffer, false);
    const auto taken = OfferPriceRange(AOffer, AWithinCost);
    QString hint = LangText("Zakres kosztowy oferty: %1.", "The offer's cost range: %1.").arg(cost);
    // The price sentences are added only when both ranges exist; otherwise the tooltip holds just
    // the cost range.
    if (levels && taken) {
        const auto number = [decimals](double AValue) {
            return QString::fromStdString(xr::FloatToFixedStr(AValue, decimals));
        };
        hint += QLatin1Char(' ') + LangText("Badane poziomy ceny marki: %1 - %2.", "The brand's tested price levels: "
                                                                                   "%1 - %2.")
                                       .arg(number(levels->first), number(levels->second));
        if (taken->first > taken->second) {
            hint += QLatin1Char(' ') + LangText("Żadna badana cena nie leży w zakresie kosztowym.",
                                                "No tested price lies in the cost range.");
        } else {
            hint += QLatin1Char(' ') + LangText("Komórka ceny przyjmuje %1 - %2.", "The price cell takes %1 - %2.")
                                           .arg(number(taken->first), number(taken->second));
        }
    }
    AGrid.SetHint(ARow, ACol, hint);
}

void SetOfferBrandCell(TKJVGrid& AGrid, int ARow, int ACol, const kj::TKJConjOffer& AOffer) {
    // An inactive offer counts as not on the market.
    SetOfferBrandCell(AGrid, ARow, ACol, AOffer, !AOffer.FActive);
}

void SetOfferBrandCell(TKJVGrid& AGrid, int ARow, int ACol, const kj::TKJConjOffer& AOffer, bool ANotOnMarket) {
    const QString label = OfferValueLabel(AOffer, 0);
    // The plain case also clears the image and the hint, so a cell that showed the marker before
    // loses it when it is redrawn.
    if (!ANotOnMarket) {
        AGrid.SetText(ARow, ACol, label);
        AGrid.SetImage(ARow, ACol, QPixmap());
        AGrid.SetHint(ARow, ACol, QString());
    } else {
        // The label gets a leading blank, and the marker sits at the cell's bottom left.
        AGrid.SetText(ARow, ACol, QStringLiteral(" ") + label);
        AGrid.SetImage(ARow, ACol, OfferNotOnMarketImage(), Qt::AlignLeft | Qt::AlignBottom);
        AGrid.SetHint(ARow, ACol, LangText("Marki nie ma na rynku", "The brand is not on the market"));
    }
}

int OfferAttrColWidth(const TKJVGrid& AGrid, const kj::TKJConjAttr& AAttr, bool AHeaderBold, int APad) {
    // Only the name is measured bold (when AHeaderBold). E.g. a name 60 pixels wide and level
    // labels of 45 and 80 give 80 + 30 = 110 with the default pad.
    int width = AGrid.TextWidth(QString::fromStdString(AAttr.GetName()), AHeaderBold);
    for (int l = 0; l < AAttr.FLvlCount; ++l) {
        width = std::max(width, AGrid.TextWidth(QString::fromStdString(AAttr.GetLvlLabelEx(l))));
    }
    return width + APad;
}

} // namespace kjv
