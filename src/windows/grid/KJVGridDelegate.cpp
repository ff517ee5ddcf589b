/*
 * Paints and edits the cells of a TKJVGrid. paint takes each cell's TKJVGridCell from the model
 * and draws it in layers, in this order: background, borders, refusal frame, node button, image,
 * check box. It then draws one of a button, a bar or text, stopping after the first it finds.
 * createEditor asks the grid's FEditorProvider how a cell is edited and builds a combo box, a spin
 * box or a line edit, wired to the grid's editor signals. setModelData writes the result back. For
 * a spin box it judges the text the user typed, and it records a refused edit in FCommitRejected
 * and FRejectReason and an accepted one in FCommittedValue. CheckBoxRect and NodeButtonRect are
 * static, so the same geometry can be computed outside painting.
 */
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
// Pixel sizes: kTextPad is the gap before and after text, kNodeBox is the side of the node button,
// kNodeIndent is the shift per tree level, and kCheckSize is the side of the check box.
constexpr int kTextPad = 3;
constexpr int kNodeBox = 9;
constexpr int kNodeIndent = 10;
constexpr int kCheckSize = 13;

// One formatter for shown values, range bounds in messages and committed text, so all three show
// the same number of decimals.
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
        // textEdited fires only for user edits, not for setValue or steps, so FTyped holds only
        // what was really typed.
        connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& AText) { FTyped = AText; });
    }

    // What the user typed last; the shown text after a step or when nothing was typed.
    QString TypedText() const { return FTyped ? FTyped->trimmed() : cleanText().trimmed(); }

    void stepBy(int ASteps) override {
        // After an arrow step the shown value is what counts, so the earlier typed text is
        // dropped.
        FTyped.reset();
        QDoubleSpinBox::stepBy(ASteps);
    }

    QString textFromValue(double AValue) const override { return NumberText(AValue, decimals()); }
    double valueFromText(const QString& AText) const override {
        // Unparsable text keeps the current value instead of turning it into 0.
        return TKJVGridDelegate::ParseNumber(AText).value_or(value());
    }
    QValidator::State validate(QString& AText, int&) const override {
        const std::optional<double> number = TKJVGridDelegate::ParseNumber(AText);
        // Never Invalid: unparsable or out-of-range text is Intermediate, so typing is never
        // blocked. Decimals are not checked here; setModelData checks them.
        return number && *number >= minimum() && *number <= maximum() ? QValidator::Acceptable
                                                                      : QValidator::Intermediate;
    }
    // An empty fixup leaves the text as typed, so the spin box does not correct it behind the
    // user's back.
    void fixup(QString&) const override {}

private:
    std::optional<QString> FTyped;
};
// Why a typed text was not taken, with the range and decimals the editor allows.
QString RangeRefusal(const QString& ATyped, bool ANumber, double AMin, double AMax, int ADecimals) {
    // Both bounds are shown with the editor's decimals. With 0 decimals the message speaks of
    // whole numbers; otherwise it also names the decimal limit.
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

std::optional<double> TKJVGridDelegate::ParseNumber(const QString& AText) {
    double value = 0;
    // Surrounding spaces are trimmed, and yac::ParseFloatAnySep accepts either decimal mark. Text
    // it cannot parse gives nullopt.
    if (!yac::ParseFloatAnySep(AText.trimmed().toStdString(), value)) {
        return std::nullopt;
    }
    return value;
}

// The grid is the delegate's QObject parent, so the delegate is destroyed with the grid.
TKJVGridDelegate::TKJVGridDelegate(TKJVGrid* AGrid) : QStyledItemDelegate(AGrid), FGrid(AGrid) {}

QRect TKJVGridDelegate::CheckBoxRect(const QRect& ACell, bool AHasText) {
    // The box is centred vertically. With text beside it, it sits kTextPad from the left;
    // otherwise it is centred. Example: a 100x20 cell with no text puts it at left+43, top+3.
    const int y = ACell.top() + (ACell.height() - kCheckSize) / 2;
    if (AHasText) {
        return {ACell.left() + kTextPad, y, kCheckSize, kCheckSize};
    }
    return {ACell.left() + (ACell.width() - kCheckSize) / 2, y, kCheckSize, kCheckSize};
}

QRect TKJVGridDelegate::NodeButtonRect(const QRect& ACell, int ALevel) {
    const int y = ACell.top() + (ACell.height() - kNodeBox) / 2;
    // Each level moves the box kNodeIndent to the right. Example: level 2 puts it at left+22.
    return {ACell.left() + 2 + ALevel * kNodeIndent, y, kNodeBox, kNodeBox};
}

QFont TKJVGridDelegate::CellFont(const TKJVGridCell& ACell) const {
    QFont font = FGrid->font();
    font.setBold(ACell.FBold);
    font.setItalic(ACell.FItalic);
    // A font size of 0 or less keeps the grid's own size.
    if (ACell.FFontSize > 0) {
        font.setPointSize(ACell.FFontSize);
    }
    return font;
}

// Lines are filled greedily. A '\n' always starts a new paragraph. Splitting at spaces with
// SkipEmptyParts collapses runs of spaces. Every paragraph adds at least one line, which is empty
// for an empty paragraph. A width below 1 is treated as 1.
QStringList TKJVGridDelegate::WrapLines(const QString& AText, const QFontMetrics& AMetrics, int AWidth) {
    QStringList lines;
    AWidth = std::max(AWidth, 1);
    const QStringList paragraphs = AText.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        QString line;
        const QStringList words = paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString word : words) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (AMetrics.horizontalAdvance(candidate) <= AWidth) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty()) {
                lines << line;
                line.clear();
            }
            // A word longer than a line is split with a hyphen.
            while (word.size() > 1 && AMetrics.horizontalAdvance(word) > AWidth) {
                int keep = static_cast<int>(word.size()) - 1;
                // keep shrinks until the piece plus its hyphen fits, but never below one
                // character. Each pass therefore shortens the word, and the loop ends.
                while (keep > 1 && AMetrics.horizontalAdvance(word.left(keep) + QLatin1Char('-')) > AWidth) {
                    --keep;
                }
                lines << word.left(keep) + QLatin1Char('-');
                word = word.mid(keep);
            }
            // The rest of a split word, or a word that fits alone, starts the next line.
            line = word;
        }
        lines << line;
    }
    return lines;
}

void TKJVGridDelegate::PaintBar(QPainter* APainter, const QRect& ARect, const TKJVGridCell& ACell) const {
    const TKJVGridBar& bar = *ACell.FBar;
    const QRect area = ARect.adjusted(2, 2, -2, -2);
    if (area.width() <= 0 || area.height() <= 0) {
        return;
    }
    // The filled part is the fraction times the width, rounded. Example: 0.25 of 96 pixels gives
    // 24, and the back part covers the other 72.
    const int filled = static_cast<int>(std::lround(bar.FillFraction() * area.width()));
    const QRect fillRect(area.left(), area.top(), filled, area.height());
    const QRect backRect(area.left() + filled, area.top(), area.width() - filled, area.height());
    APainter->fillRect(backRect, bar.FBackColor);
    APainter->fillRect(fillRect, bar.FFillColor);
    const QString label = bar.Label();
    if (label.isEmpty()) {
        return;
    }
    APainter->setFont(CellFont(ACell));
    APainter->save();
    // The label is drawn twice, each time clipped to one part. Text over the fill uses FTextOnFill
    // and text over the back uses FTextOnBack, even inside a glyph that crosses the edge.
    APainter->setClipRect(fillRect);
    APainter->setPen(bar.FTextOnFill);
    APainter->drawText(area, Qt::AlignCenter, label);
    APainter->setClipRect(backRect);
    APainter->setPen(bar.FTextOnBack);
    APainter->drawText(area, Qt::AlignCenter, label);
    APainter->restore();
}

int TKJVGridDelegate::RotatedLineHeight(const QFontMetrics& AMetrics) {
    // The height of "Yy" covers both ascender and descender and serves as the spacing between
    // rotated lines.
    return AMetrics.boundingRect(QStringLiteral("Yy")).height();
}

void TKJVGridDelegate::PaintRotated(QPainter* APainter, const QRect& ARect, const TKJVGridCell& ACell) const {
    const QRect inset = ARect.adjusted(kRotatedInset, kRotatedInset, -kRotatedInset, -kRotatedInset);
    if (inset.width() <= 0 || inset.height() <= 0) {
        return;
    }
    const QFont font = CellFont(ACell);
    const QFontMetrics metrics(font);
    // After the rotation a line runs from bottom to top, so the wrap width is the inset height.
    const QStringList lines = WrapLines(ACell.FText, metrics, inset.height());
    const int lineHeight = RotatedLineHeight(metrics);
    // The lines stand side by side, so the block is lines × lineHeight wide. FAlign places that
    // block across the cell.
    const int blockWidth = lineHeight * static_cast<int>(lines.size());
    int x = inset.left();
    if (ACell.FAlign & Qt::AlignHCenter) {
        x += (inset.width() - blockWidth) / 2;
    } else if (ACell.FAlign & Qt::AlignRight) {
        x += inset.width() - blockWidth;
    }
    APainter->save();
    APainter->setClipRect(inset);
    APainter->setFont(font);
    // Moving to the bottom-left corner and rotating by -90 degrees makes the new x axis point up
    // and the new y axis point right. Line i then lies in band i*lineHeight to the right of the
    // previous line.
    APainter->translate(x, inset.bottom());
    APainter->rotate(-90);
    for (int i = 0; i < lines.size(); ++i) {
        APainter->drawText(QRect(0, i * lineHeight, inset.height(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                           lines[i]);
    }
    APainter->restore();
}

void TKJVGridDelegate::paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const {
    const TKJVGridModel* model = qobject_cast<const TKJVGridModel*>(AIndex.model());
    const TKJVGridCell* cellPtr = model != nullptr ? model->Cell(AIndex.row(), AIndex.column()) : nullptr;
    // A cell without a model entry draws nothing, not even a background.
    if (cellPtr == nullptr) {
        return;
    }
    const TKJVGridCell& cell = *cellPtr;
    const int row = AIndex.row();
    const int col = AIndex.column();
    const bool fixed = model->IsFixed(row, col);
    QRect rect = AOption.rect;

    APainter->save();
    APainter->setClipRect(rect);
    // Background.
    QColor back = Qt::white;
    // A fixed cell takes the fixed colour. A data cell in the active row, when the grid shows the
    // active row, takes the active-row colour, which wins over the cell's own colour. Otherwise
    // the cell's colour is used, and white is the default.
    if (fixed) {
        back = ToQColor(FGrid->Look().FFixedColor);
    } else if (FGrid->FShowActiveRow && row == FGrid->CurrentRow()) {
        back = ToQColor(FGrid->Look().FActiveRowColor);
    } else if (cell.FColor.isValid()) {
        back = cell.FColor;
    }
    // A fixed cell's own colour overrides the fixed colour.
    if (fixed && cell.FColor.isValid()) {
        back = cell.FColor;
    }
    APainter->fillRect(rect, back);

    // Borders.
    if (cell.FBorders != Qt::Edges() && cell.FBorderColor.isValid()) {
        APainter->setPen(cell.FBorderColor);
        if (cell.FBorders & Qt::LeftEdge) {
            APainter->drawLine(rect.topLeft(), rect.bottomLeft());
        }
        if (cell.FBorders & Qt::RightEdge) {
            APainter->drawLine(rect.topRight(), rect.bottomRight());
        }
        if (cell.FBorders & Qt::TopEdge) {
            APainter->drawLine(rect.topLeft(), rect.topRight());
        }
        if (cell.FBorders & Qt::BottomEdge) {
            APainter->drawLine(rect.bottomLeft(), rect.bottomRight());
        }
    }

    // A cell whose typed text was refused.
    if (FGrid->IsRefused(row, col)) {
        APainter->setPen(QPen(QColor(0xD0, 0x00, 0x00), 2));
        APainter->setBrush(Qt::NoBrush);
        APainter->drawRect(rect.adjusted(1, 1, -1, -1));
    }

    // Node button.
    const TKJVGridRowInfo* info = model->Row(row);
    // Drawn only in the node column, and only on rows that head a node (FNodeSpan > 0). The minus
    // bar is always drawn; the vertical bar that makes a plus appears only when the node is
    // collapsed.
    if (info != nullptr && info->FNodeSpan > 0 && col == FGrid->NodeColumn()) {
        const QRect box = NodeButtonRect(rect, info->FNodeLevel);
        APainter->setPen(QColor(0x80, 0x80, 0x80));
        APainter->setBrush(Qt::white);
        APainter->drawRect(box.adjusted(0, 0, -1, -1));
        APainter->setPen(Qt::black);
        const int midY = box.top() + box.height() / 2;
        const int midX = box.left() + box.width() / 2;
        APainter->drawLine(box.left() + 2, midY, box.right() - 2, midY);
        if (info->FCollapsed) {
            APainter->drawLine(midX, box.top() + 2, midX, box.bottom() - 2);
        }
        // Everything drawn later starts to the right of the node button.
        rect.setLeft(box.right() + 3);
    }

    QColor textColor = cell.FFontColor.isValid() ? cell.FFontColor : QColor(Qt::black);
    QRect textRect = rect.adjusted(kTextPad, 0, -kTextPad, 0);

    // Image.
    if (!cell.FImage.isNull()) {
        QSize size = cell.FImage.size();
        QRect imageRect(QPoint(), size);
        if (cell.FImageAlign & Qt::AlignLeft) {
            imageRect.moveLeft(rect.left() + 1);
            textRect.setLeft(imageRect.right() + kTextPad);
        } else if (cell.FImageAlign & Qt::AlignRight) {
            imageRect.moveRight(rect.right() - 1);
        } else {
            imageRect.moveLeft(rect.left() + (rect.width() - size.width()) / 2);
        }
        if (cell.FImageAlign & Qt::AlignBottom) {
            imageRect.moveBottom(rect.bottom() - 1);
        } else if (cell.FImageAlign & Qt::AlignTop) {
            imageRect.moveTop(rect.top() + 1);
        } else {
            imageRect.moveTop(rect.top() + (rect.height() - size.height()) / 2);
        }
        APainter->drawPixmap(imageRect, cell.FImage);
    }

    // Check box.
    if (cell.FHasCheck) {
        const bool hasText = !cell.FText.isEmpty();
        QStyleOptionButton box;
        box.rect = CheckBoxRect(rect, hasText);
        box.state = QStyle::State_Enabled | (cell.FChecked ? QStyle::State_On : QStyle::State_Off);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, APainter, FGrid);
        if (hasText) {
            // Text beside a check box starts right after the box.
            textRect.setLeft(box.rect.right() + kTextPad);
        }
    }

    // Button.
    if (cell.FHasButton) {
        QStyleOptionButton button;
        button.rect = rect.adjusted(1, 1, -1, -1);
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        QApplication::style()->drawControl(QStyle::CE_PushButtonBevel, &button, APainter, FGrid);
        QFont font = FGrid->font();
        font.setBold(cell.FButtonBold);
        APainter->setFont(font);
        APainter->setPen(cell.FButtonColor.isValid() ? cell.FButtonColor : QColor(Qt::black));
        APainter->drawText(button.rect, Qt::AlignCenter, cell.FButtonCaption);
        APainter->restore();
        return;
    }

    // A bar takes the place of the cell's text.
    if (cell.FBar) {
        PaintBar(APainter, rect, cell);
        APainter->restore();
        return;
    }

    if (!cell.FText.isEmpty()) {
        APainter->setPen(textColor);
        // Rotated text uses the whole rect, not textRect, so it ignores the padding and any shift
        // for an image or check box.
        if (cell.FRotated) {
            PaintRotated(APainter, rect, cell);
        } else {
            APainter->setFont(CellFont(cell));
            Qt::Alignment align = cell.FAlign;
            // With no vertical flag the text is centred vertically. Example: AlignRight becomes
            // AlignRight | AlignVCenter.
            if (!(align & Qt::AlignVertical_Mask)) {
                align |= Qt::AlignVCenter;
            }
            APainter->drawText(textRect, static_cast<int>(align), cell.FText);
        }
    }
    APainter->restore();
}

QWidget* TKJVGridDelegate::createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption,
                                        const QModelIndex& AIndex) const {
    const int row = AIndex.row();
    const int col = AIndex.column();
    const TKJVGridModel* model = qobject_cast<const TKJVGridModel*>(AIndex.model());
    // There is no editor for invalid or fixed cells, or when the grid has no provider. The
    // provider can also refuse a cell by returning nullopt.
    if (model == nullptr || !model->Valid(row, col) || model->IsFixed(row, col) || !FGrid->FEditorProvider) {
        return nullptr;
    }
    const std::optional<TKJVGridEditor> spec = FGrid->FEditorProvider(row, col);
    if (!spec) {
        return nullptr;
    }
    // Remembers which cell is being edited. They are set inside a const method.
    FEditRow = row;
    FEditCol = col;
    TKJVGrid* grid = FGrid;
    switch (spec->FEditKind) {
    case TKJVGridEditor::TKind::Combo: {
        auto* combo = new QComboBox(AParent);
        combo->addItems(spec->FItems);
        // The visible entries are clamped between 1 and the item count. Example: a limit of 20
        // with 5 items gives 5; an empty list gives 1.
        combo->setMaxVisibleItems(std::max(1, std::min(spec->FMaxVisibleItems, static_cast<int>(spec->FItems.size()))));
        connect(combo, &QComboBox::currentTextChanged, grid,
                [grid, row, col](const QString& AText) { emit grid->EditorTextChanged(row, col, AText); });
        connect(combo, &QComboBox::currentIndexChanged, grid, [grid, row, col](int AEntry) {
            // An index of -1 means the combo was cleared, and it is not forwarded.
            if (AEntry >= 0) {
                emit grid->EditorIndexChanged(row, col, AEntry);
            }
        });
        // Picking an entry is the whole edit.
        auto* self = const_cast<TKJVGridDelegate*>(this);
        // activated fires only when the user picks an entry, so the edit is committed and closed
        // at once.
        connect(combo, &QComboBox::activated, self, [self, combo] {
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
        return combo;
    }
    case TKJVGridEditor::TKind::Spin: {
        auto* spin = new TKJVGridSpinBox(AParent);
        // Decimals are kept within 0..10. A maximum below the minimum is raised to the minimum so
        // the range is never inverted. A step of 0 or less becomes 1.
        spin->setDecimals(std::clamp(spec->FDecimals, 0, 10));
        spin->setRange(spec->FMin, std::max(spec->FMin, spec->FMax));
        spin->setSingleStep(spec->FStep > 0 ? spec->FStep : 1);
        spin->setValue(spec->FValue);
        spin->setProperty("kjvSpin", true);
        connect(spin, &QDoubleSpinBox::textChanged, grid,
                [grid, row, col](const QString& AText) { emit grid->EditorTextChanged(row, col, AText); });
        connect(spin, &QDoubleSpinBox::valueChanged, grid,
                [grid, row, col](double AValue) { emit grid->EditorValueChanged(row, col, AValue); });
        return spin;
    }
    case TKJVGridEditor::TKind::Text:
    default: {
        auto* edit = new QLineEdit(AParent);
        connect(edit, &QLineEdit::textEdited, grid,
                [grid, row, col](const QString& AText) { emit grid->EditorTextChanged(row, col, AText); });
        return edit;
    }
    }
    (void)AOption;
}

void TKJVGridDelegate::setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const {
    const QString text = AIndex.data(Qt::EditRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(AEditor)) {
        const QSignalBlocker block(combo);
        // Signals are blocked so that showing the stored text does not reach the grid as an edit.
        // findText returns -1 for an unknown text, which leaves no entry selected. The popup opens
        // through the event queue, after the editor is in place.
        combo->setCurrentIndex(combo->findText(text));
        QMetaObject::invokeMethod(combo, &QComboBox::showPopup, Qt::QueuedConnection);
    } else if (auto* edit = qobject_cast<QLineEdit*>(AEditor)) {
        edit->setText(text);
    }
    // A spin editor starts at the value its provider gave.
}

void TKJVGridDelegate::setModelData(QWidget* AEditor, QAbstractItemModel* AModel, const QModelIndex& AIndex) const {
    if (auto* combo = qobject_cast<QComboBox*>(AEditor)) {
        AModel->setData(AIndex, combo->currentText(), Qt::EditRole);
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(AEditor)) {
        // The text as typed: a number outside the range, or with more decimals than the cell keeps, is
        // refused, not moved to the nearest bound or rounded.
        const auto* typedSpin = dynamic_cast<const TKJVGridSpinBox*>(spin);
        const QString text = typedSpin != nullptr ? typedSpin->TypedText() : spin->cleanText().trimmed();
        const std::optional<double> typed = ParseNumber(text);
        // The number is rounded to the spin's decimals and must equal what was typed. Example:
        // with 2 decimals, 3.1 is kept, but 3.14159 rounds to 3.14 and is refused. The 1e-9
        // tolerance is relative for large values.
        const double scale = std::pow(10.0, spin->decimals());
        const double value = typed ? std::round(*typed * scale) / scale : 0.0;
        const bool exact =
            typed && std::isfinite(value) && std::fabs(value - *typed) <= 1e-9 * std::max(1.0, std::fabs(*typed));
        if (!exact || value < spin->minimum() || value > spin->maximum()) {
            // The model is left untouched, and the reason is recorded instead. Example: "120" with
            // a maximum of 100 is refused with the range in the message.
            FCommitRejected = true;
            FRejectReason = RangeRefusal(text, typed.has_value(), spin->minimum(), spin->maximum(), spin->decimals());
            return;
        }
        FCommittedValue = value;
        // An accepted value is written as text with exactly the editor's decimals.
        AModel->setData(AIndex, NumberText(value, spin->decimals()), Qt::EditRole);
    } else if (auto* edit = qobject_cast<QLineEdit*>(AEditor)) {
        AModel->setData(AIndex, edit->text(), Qt::EditRole);
    }
}

void TKJVGridDelegate::updateEditorGeometry(QWidget* AEditor, const QStyleOptionViewItem& AOption,
                                            const QModelIndex& AIndex) const {
    (void)AIndex;
    // The editor covers exactly the cell rectangle the view passes in.
    AEditor->setGeometry(AOption.rect);
}

} // namespace kjv
