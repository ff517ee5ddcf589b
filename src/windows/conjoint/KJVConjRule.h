#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QString>
#include <QWidget>

#include "model/analysis/KJFitScale.h"
#include "model/engine/KJSimInput.h"

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QSpinBox;
class QToolButton;

namespace kj {
class TKJProject;
struct TKJVUser;
} // namespace kj

// The share rule of the conjoint window: the selector, the rule's parameters and the fit of its scale to
// the current shares entered in the market window. The rule is the project's (every tab simulates with
// it) and the user's settings keep it.
namespace kjv {

// The rule the project's simulations use.
kj::TKJShareRule ProjectRule(const kj::TKJProject& AProject);

// The rule's name in the current language ("Randomized first choice (RFC)").
QString ShareRuleCaption(kj::TKJShareRuleKind AKind);

// A typed number taken exactly: the whole text (spaces around it aside) one finite number, with the
// locale's decimal mark or a dot; nothing otherwise.
std::optional<double> ParseTypedNumber(const QString& AText);

// The parameters of a share rule. Each typed value is taken exactly or refused: a refused field has a red
// frame, its tooltip says what it takes, and OK waits until every field is taken.
class TKJVConjRuleDialog final : public QDialog {
    Q_OBJECT

public:
    TKJVConjRuleDialog(const kj::TKJShareRule& ARule, QWidget* AParent);

    // The rule as typed; nothing while a field is refused.
    std::optional<kj::TKJShareRule> Rule() const;

    QComboBox* RuleKind_ComboBox = nullptr;
    QLineEdit* Scale_Edit = nullptr;
    QSpinBox* Draws_Spin = nullptr;
    QLineEdit* AttrError_Edit = nullptr;
    QLineEdit* ProductError_Edit = nullptr;
    QLineEdit* Seed_Edit = nullptr;
    QDialogButtonBox* FButtons = nullptr;

private:
    // Marks the refused fields and enables OK when none is.
    void Check();

    kj::TKJShareRule FRule;
};

// The conjoint window's controls of the rule: the selector, "…" for the parameters and "Fit to market
// shares". AChanged runs after the rule changed (the window then simulates again).
class TKJVConjRulePanel final : public QWidget {
    Q_OBJECT

public:
    TKJVConjRulePanel(kj::TKJProject& AProject, kj::TKJVUser& AUser, std::function<void()> AChanged, QWidget* AParent);

    void SetLangSet();
    // The selector and the buttons as the project's rule stands.
    void ShowRule();
    // ARule for the project and the user settings, then AChanged.
    void Apply(const kj::TKJShareRule& ARule);
    // The parameters' dialog; OK applies what it holds.
    void EditParameters();
    // Fits the scale of the rule in use (logit: λ; randomized first choice: one factor on both error
    // magnitudes) to the current shares of the market's active offers, off the window's thread, then shows
    // the fitted value with the remaining mean absolute difference in percentage points and applies it when
    // the user keeps it. The fit (FOk false: nothing to fit, or cancelled).
    kj::TKJScaleFit FitToMarket();

    QComboBox* ConjRule_ComboBox = nullptr;
    QToolButton* ConjRuleParams_Button = nullptr;
    QToolButton* ConjRuleFit_Button = nullptr;

private:
    kj::TKJProject& FProject;
    kj::TKJVUser& FUser;
    std::function<void()> FChanged;
    bool FShowing = false;
};

} // namespace kjv
