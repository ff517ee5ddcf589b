#include "windows/grid/KJVGridDelegate.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionButton>

#include "windows/common/KJVDialogs.h"
#include "windows/grid/KJVGrid.h"
#include "windows/grid/KJVGridModel.h"
#include "xr/XRStrings.h"
#include "yac/YACStrings.h"

namespace kjv {

namespace {
constexpr int TextPad = 3;
constexpr int NodeBox = 9;
constexpr int NodeIndent = 10;
constexpr int CheckSize = 13;

QString NumberText(double AValue, int ADecimals) {
    return QString::fromStdString(xr::FloatToFixedStr(AValue, ADecimals));
}

// The spin editor: numbers in the locale's form, either decimal mark accepted, and any text may be
// typed (the grid decides at the end of the edit whether it is applied). The text as the user typed
// it is kept apart: on Enter the spin box puts its last valid value back in place of a text outside
// the range (so "120" would end as "12.00"), and the grid must judge what was typed.
class TKJVGridSpinBox : public QDoubleSpinBox {
public:
    explicit TKJVGridSpinBox(QWidget* AParent) : QDoubleSpinBox(AParent) {
        connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& AText) { FTyped = AText; });
    }

    // What the user typed last; the shown text after a step or when nothing was typed.
    QString TypedText() const { return FTyped ? FTyped->trimmed() : cleanText().trimmed(); }

    void stepBy(int ASteps) override {
        FTyped.reset();
        QDoubleSpinBox::stepBy(ASteps);
    }

    QString textFromValue(double AValue) const override { return NumberText(AValue, decimals()); }
    double valueFromText(const QString& AText) const override {
        return TKJVGridDelegate::ParseNumber(AText).value_or(value());
    }
    QValidator::State validate(QString& AText, int&) const override {
        const std::optional<double> number = TKJVGridDelegate::ParseNumber(AText);
        return number && *number >= minimum() && *number <= maximum() ? QValidator::Acceptable
                                                                      : QValidator::Intermediate;
    }
    void fixup(QString&) const override {}

private:
    std::optional<QString> FTyped;
};
// Why a typed text was not taken, with the range and decimals the editor allows.
QString RangeRefusal(const QString& ATyped, bool ANumber, double AMin, double AMax, int ADecimals) {
    const QString low = NumberText(AMin, ADecimals);
    const QString high = NumberText(AMax, ADecimals);
    QString why;
    if (!ANumber) {
        why = LangText("„%1” nie jest liczbą", "\"%1\" is not a number").arg(ATyped);
    } else {
        why = LangText("Nie przyjęto „%1”", "\"%1\" was not taken").arg(ATyped);
    }
    const QString range = ADecimals == 0 ? LangText("dozwolone są liczby całkowite od %1 do %2",
                                                    "allowed are whole numbers from %1 to %2")
                                               .arg(low, high)
                                         : LangText("dozwolone są liczby od %1 do %2, najwyżej %3 miejsca po przecinku",
                                                    "allowed are numbers from %1 to %2 with at most %3 decimals")
                                               .arg(low, high)
                                               .arg(ADecimals);
    return why + QStringLiteral(": ") + range + QStringLiteral(".");
}
} // namespace

std::optional<double> TKJVGridDelegate::ParseNumber(const QString& text) {
    double value = 0;
    if (!yac::ParseFloatAnySep(text.trimmed().toStdString(), value)) {
        return std::nullopt;
    }
    return value;
}

TKJVGridDelegate::TKJVGridDelegate(TKJVGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

QRect TKJVGridDelegate::CheckBoxRect(const QRect& cell, bool hasText) {
    const int y = cell.top() + (cell.height() - CheckSize) / 2;
    if (hasText) {
        return {cell.left() + TextPad, y, CheckSize, CheckSize};
    }
    return {cell.left() + (cell.width() - CheckSize) / 2, y, CheckSize, CheckSize};
}

QRect TKJVGridDelegate::NodeButtonRect(const QRect& cell, int level) {
    const int y = cell.top() + (cell.height() - NodeBox) / 2;
    return {cell.left() + 2 + level * NodeIndent, y, NodeBox, NodeBox};
}

QFont TKJVGridDelegate::CellFont(const TKJVGridCell& cell) const {
    QFont font = FGrid->font();
    font.setBold(cell.Bold);
    font.setItalic(cell.Italic);
    if (cell.FontSize > 0) {
        font.setPointSize(cell.FontSize);
    }
    return font;
}

QStringList TKJVGridDelegate::WrapLines(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    width = std::max(width, 1);
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        QString line;
        const QStringList words = paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString word : words) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (metrics.horizontalAdvance(candidate) <= width) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty()) {
                lines << line;
                line.clear();
            }
            // A word longer than a line is split with a hyphen.
            while (word.size() > 1 && metrics.horizontalAdvance(word) > width) {
                int keep = static_cast<int>(word.size()) - 1;
                while (keep > 1 && metrics.horizontalAdvance(word.left(keep) + QLatin1Char('-')) > width) {
                    --keep;
                }
                lines << word.left(keep) + QLatin1Char('-');
                word = word.mid(keep);
            }
            line = word;
        }
        lines << line;
    }
    return lines;
}

void TKJVGridDelegate::PaintBar(QPainter* painter, const QRect& rect, const TKJVGridCell& cell) const {
    const TKJVGridBar& bar = *cell.Bar;
    const QRect area = rect.adjusted(2, 2, -2, -2);
    if (area.width() <= 0 || area.height() <= 0) {
        return;
    }
    const int filled = static_cast<int>(std::lround(bar.FillFraction() * area.width()));
    const QRect fillRect(area.left(), area.top(), filled, area.height());
    const QRect backRect(area.left() + filled, area.top(), area.width() - filled, area.height());
    painter->fillRect(backRect, bar.BackColor);
    painter->fillRect(fillRect, bar.FillColor);
    const QString label = bar.Label();
    if (label.isEmpty()) {
        return;
    }
    painter->setFont(CellFont(cell));
    painter->save();
    painter->setClipRect(fillRect);
    painter->setPen(bar.TextOnFill);
    painter->drawText(area, Qt::AlignCenter, label);
    painter->setClipRect(backRect);
    painter->setPen(bar.TextOnBack);
    painter->drawText(area, Qt::AlignCenter, label);
    painter->restore();
}

int TKJVGridDelegate::RotatedLineHeight(const QFontMetrics& metrics) {
    return metrics.boundingRect(QStringLiteral("Yy")).height();
}

void TKJVGridDelegate::PaintRotated(QPainter* painter, const QRect& rect, const TKJVGridCell& cell) const {
    const QRect inset = rect.adjusted(RotatedInset, RotatedInset, -RotatedInset, -RotatedInset);
    if (inset.width() <= 0 || inset.height() <= 0) {
        return;
    }
    const QFont font = CellFont(cell);
    const QFontMetrics metrics(font);
    const QStringList lines = WrapLines(cell.Text, metrics, inset.height());
    const int lineHeight = RotatedLineHeight(metrics);
    const int blockWidth = lineHeight * static_cast<int>(lines.size());
    int x = inset.left();
    if (cell.Align & Qt::AlignHCenter) {
        x += (inset.width() - blockWidth) / 2;
    } else if (cell.Align & Qt::AlignRight) {
        x += inset.width() - blockWidth;
    }
    painter->save();
    painter->setClipRect(inset);
    painter->setFont(font);
    painter->translate(x, inset.bottom());
    painter->rotate(-90);
    for (int i = 0; i < lines.size(); ++i) {
        painter->drawText(QRect(0, i * lineHeight, inset.height(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          lines[i]);
    }
    painter->restore();
}

void TKJVGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const TKJVGridModel* model = qobject_cast<const TKJVGridModel*>(index.model());
    const TKJVGridCell* cellPtr = model != nullptr ? model->Cell(index.row(), index.column()) : nullptr;
    if (cellPtr == nullptr) {
        return;
    }
    const TKJVGridCell& cell = *cellPtr;
    const int row = index.row();
    const int col = index.column();
    const bool fixed = model->IsFixed(row, col);
    QRect rect = option.rect;

    painter->save();
    painter->setClipRect(rect);
    // Background.
    QColor back = Qt::white;
    if (fixed) {
        back = ToQColor(FGrid->Look().FFixedColor);
    } else if (FGrid->FShowActiveRow && row == FGrid->CurrentRow()) {
        back = ToQColor(FGrid->Look().FActiveRowColor);
    } else if (cell.Color.isValid()) {
        back = cell.Color;
    }
    if (fixed && cell.Color.isValid()) {
        back = cell.Color;
    }
    painter->fillRect(rect, back);

    // Borders.
    if (cell.Borders != Qt::Edges() && cell.BorderColor.isValid()) {
        painter->setPen(cell.BorderColor);
        if (cell.Borders & Qt::LeftEdge) {
            painter->drawLine(rect.topLeft(), rect.bottomLeft());
        }
        if (cell.Borders & Qt::RightEdge) {
            painter->drawLine(rect.topRight(), rect.bottomRight());
        }
        if (cell.Borders & Qt::TopEdge) {
            painter->drawLine(rect.topLeft(), rect.topRight());
        }
        if (cell.Borders & Qt::BottomEdge) {
            painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        }
    }

    // A cell whose typed text was refused.
    if (FGrid->IsRefused(row, col)) {
        painter->setPen(QPen(QColor(0xD0, 0x00, 0x00), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect.adjusted(1, 1, -1, -1));
    }

    // Node button.
    const TKJVGridRowInfo* info = model->Row(row);
    if (info != nullptr && info->NodeSpan > 0 && col == FGrid->NodeColumn()) {
        const QRect box = NodeButtonRect(rect, info->NodeLevel);
        painter->setPen(QColor(0x80, 0x80, 0x80));
        painter->setBrush(Qt::white);
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        painter->setPen(Qt::black);
        const int midY = box.top() + box.height() / 2;
        const int midX = box.left() + box.width() / 2;
        painter->drawLine(box.left() + 2, midY, box.right() - 2, midY);
        if (info->Collapsed) {
            painter->drawLine(midX, box.top() + 2, midX, box.bottom() - 2);
        }
        rect.setLeft(box.right() + 3);
    }

    QColor textColor = cell.FontColor.isValid() ? cell.FontColor : QColor(Qt::black);
    QRect textRect = rect.adjusted(TextPad, 0, -TextPad, 0);

    // Image.
    if (!cell.Image.isNull()) {
        QSize size = cell.Image.size();
        QRect imageRect(QPoint(), size);
        if (cell.ImageAlign & Qt::AlignLeft) {
            imageRect.moveLeft(rect.left() + 1);
            textRect.setLeft(imageRect.right() + TextPad);
        } else if (cell.ImageAlign & Qt::AlignRight) {
            imageRect.moveRight(rect.right() - 1);
        } else {
            imageRect.moveLeft(rect.left() + (rect.width() - size.width()) / 2);
        }
        if (cell.ImageAlign & Qt::AlignBottom) {
            imageRect.moveBottom(rect.bottom() - 1);
        } else if (cell.ImageAlign & Qt::AlignTop) {
            imageRect.moveTop(rect.top() + 1);
        } else {
            imageRect.moveTop(rect.top() + (rect.height() - size.height()) / 2);
        }
        painter->drawPixmap(imageRect, cell.Image);
    }

    // Check box.
    if (cell.HasCheck) {
        const bool hasText = !cell.Text.isEmpty();
        QStyleOptionButton box;
        box.rect = CheckBoxRect(rect, hasText);
        box.state = QStyle::State_Enabled | (cell.Checked ? QStyle::State_On : QStyle::State_Off);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, FGrid);
        if (hasText) {
            textRect.setLeft(box.rect.right() + TextPad);
        }
    }

    // Button.
    if (cell.HasButton) {
        QStyleOptionButton button;
        button.rect = rect.adjusted(1, 1, -1, -1);
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        QApplication::style()->drawControl(QStyle::CE_PushButtonBevel, &button, painter, FGrid);
        QFont font = FGrid->font();
        font.setBold(cell.ButtonBold);
        painter->setFont(font);
        painter->setPen(cell.ButtonColor.isValid() ? cell.ButtonColor : QColor(Qt::black));
        painter->drawText(button.rect, Qt::AlignCenter, cell.ButtonCaption);
        painter->restore();
        return;
    }

    if (cell.Bar) {
        PaintBar(painter, rect, cell);
        painter->restore();
        return;
    }

    if (!cell.Text.isEmpty()) {
        painter->setPen(textColor);
        if (cell.Rotated) {
            PaintRotated(painter, rect, cell);
        } else {
            painter->setFont(CellFont(cell));
            Qt::Alignment align = cell.Align;
            if (!(align & Qt::AlignVertical_Mask)) {
                align |= Qt::AlignVCenter;
            }
            painter->drawText(textRect, static_cast<int>(align), cell.Text);
        }
    }
    painter->restore();
}

QWidget* TKJVGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    const int row = index.row();
    const int col = index.column();
    const TKJVGridModel* model = qobject_cast<const TKJVGridModel*>(index.model());
    if (model == nullptr || !model->Valid(row, col) || model->IsFixed(row, col) || !FGrid->FEditorProvider) {
        return nullptr;
    }
    const std::optional<TKJVGridEditor> spec = FGrid->FEditorProvider(row, col);
    if (!spec) {
        return nullptr;
    }
    FEditRow = row;
    FEditCol = col;
    TKJVGrid* grid = FGrid;
    switch (spec->EditKind) {
    case TKJVGridEditor::Kind::Combo: {
        auto* combo = new QComboBox(parent);
        combo->addItems(spec->Items);
        combo->setMaxVisibleItems(std::max(1, std::min(spec->MaxVisibleItems, static_cast<int>(spec->Items.size()))));
        connect(combo, &QComboBox::currentTextChanged, grid,
                [grid, row, col](const QString& text) { emit grid->EditorTextChanged(row, col, text); });
        connect(combo, &QComboBox::currentIndexChanged, grid, [grid, row, col](int entry) {
            if (entry >= 0) {
                emit grid->EditorIndexChanged(row, col, entry);
            }
        });
        // Picking an entry is the whole edit.
        auto* self = const_cast<TKJVGridDelegate*>(this);
        connect(combo, &QComboBox::activated, self, [self, combo] {
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
        return combo;
    }
    case TKJVGridEditor::Kind::Spin: {
        auto* spin = new TKJVGridSpinBox(parent);
        spin->setDecimals(std::clamp(spec->Decimals, 0, 10));
        spin->setRange(spec->Min, std::max(spec->Min, spec->Max));
        spin->setSingleStep(spec->Step > 0 ? spec->Step : 1);
        spin->setValue(spec->Value);
        spin->setProperty("kjvSpin", true);
        connect(spin, &QDoubleSpinBox::textChanged, grid,
                [grid, row, col](const QString& text) { emit grid->EditorTextChanged(row, col, text); });
        connect(spin, &QDoubleSpinBox::valueChanged, grid,
                [grid, row, col](double value) { emit grid->EditorValueChanged(row, col, value); });
        return spin;
    }
    case TKJVGridEditor::Kind::Text:
    default: {
        auto* edit = new QLineEdit(parent);
        connect(edit, &QLineEdit::textEdited, grid,
                [grid, row, col](const QString& text) { emit grid->EditorTextChanged(row, col, text); });
        return edit;
    }
    }
    (void)option;
}

void TKJVGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(combo->findText(text));
        QMetaObject::invokeMethod(combo, &QComboBox::showPopup, Qt::QueuedConnection);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(text);
    }
    // A spin editor starts at the value its provider gave.
}

void TKJVGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        model->setData(index, combo->currentText(), Qt::EditRole);
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor)) {
        // The text as typed: a number outside the range, or with more decimals than the cell keeps, is
        // refused, not moved to the nearest bound or rounded.
        const auto* typedSpin = dynamic_cast<const TKJVGridSpinBox*>(spin);
        const QString text = typedSpin != nullptr ? typedSpin->TypedText() : spin->cleanText().trimmed();
        const std::optional<double> typed = ParseNumber(text);
        const double scale = std::pow(10.0, spin->decimals());
        const double value = typed ? std::round(*typed * scale) / scale : 0.0;
        const bool exact =
            typed && std::isfinite(value) && std::fabs(value - *typed) <= 1e-9 * std::max(1.0, std::fabs(*typed));
        if (!exact || value < spin->minimum() || value > spin->maximum()) {
            FCommitRejected = true;
            FRejectReason = RangeRefusal(text, typed.has_value(), spin->minimum(), spin->maximum(), spin->decimals());
            return;
        }
        FCommittedValue = value;
        model->setData(index, NumberText(value, spin->decimals()), Qt::EditRole);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        model->setData(index, edit->text(), Qt::EditRole);
    }
}

void TKJVGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    (void)index;
    editor->setGeometry(option.rect);
}

} // namespace kjv
