#pragma once

#include <functional>

#include <QSpinBox>

// A whole-number box that takes a typed number exactly or refuses it visibly. A plain spin box eats the
// keys that would leave its range and, on leaving the box, puts back the previous value without a word;
// this one keeps whatever was typed, marks a text that is not a whole number within the range (red
// frame, the reason as its tooltip) and says why on Enter. Problem() tells the form's OK the same.
namespace kjv {

class TKJVCheckedSpin : public QSpinBox {
public:
    explicit TKJVCheckedSpin(QWidget* AParent = nullptr);

    // Empty when the text is a whole number within the range (or the special value's text); else why not,
    // in the current language, naming the box by its accessible name.
    QString Problem() const;
    // Shows Problem() as an error message and puts the focus back into the box; false when there is one.
    bool CheckOrComplain();

protected:
    QValidator::State validate(QString& AText, int& APos) const override;
    void fixup(QString& AText) const override;
    void focusOutEvent(QFocusEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;

private:
    void UpdateMark();
    void KeepRefusedText(const std::function<void()>& AEvent);

    QString FPlainToolTip;
    bool FMarked = false;
};

} // namespace kjv
