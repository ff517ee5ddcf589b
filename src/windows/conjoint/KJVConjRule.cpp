/*
 * Provides the conjoint window's share-rule controls: a panel holding a rule combo box, a
 * parameters button and a fit button, and a modal dialog for the rule's numbers. The panel reads
 * the project's rule through ProjectRule. Each accepted change (a combo pick, an accepted dialog,
 * a kept fit) goes through Apply, which writes the project and the user settings, redraws the
 * panel and calls the change callback. The dialog parses typed text with the locale's decimal
 * mark, marks refused fields and enables OK only while Rule() yields a complete rule. FitToMarket
 * runs the scale fit in the background on its own copy of the sample and then asks whether to keep
 * the result.
 */
#include "windows/conjoint/KJVConjRule.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/files/KJProject.h"
#include "model/settings/KJUser.h"
#include "windows/common/KJVBackgroundWork.h"
#include "windows/common/KJVCheckedSpin.h"
#include "windows/common/KJVDialogs.h"
#include "xr/XRDialogs.h"
#include "xr/XRLocale.h"

namespace kjv {

namespace {

// Both combo boxes list the kinds in this order and pick their current item by casting a kind to
// int, so a kind's position here must equal its enum value.
constexpr kj::TKJShareRuleKind kKinds[] = {kj::TKJShareRuleKind::FirstChoice, kj::TKJShareRuleKind::Logit,
                                           kj::TKJShareRuleKind::Rfc};

// The shortest text that reads back as AValue, with the locale's decimal mark.
QString NumberText(double AValue) {
    // With no format argument, to_chars writes the shortest text that reads back exactly, e.g. 0.5
    // gives "0.5" (then "0,5" under a comma mark). If it fails, the length is 0 and the result is
    // empty.
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, AValue);
    QString text = QString::fromLatin1(buffer, ec == std::errc() ? static_cast<int>(end - buffer) : 0);
    return text.replace(QLatin1Char('.'), QLatin1Char(xr::DecimalMark()));
}

// A seed: the whole text one whole number from 0 to 2^64 - 1.
std::optional<std::uint64_t> ParseSeed(const QString& AText) {
    // The text is trimmed first. from_chars accepts neither a sign nor a fraction, so "-1", "+3"
    // and "2.0" are refused. A value above 2^64 - 1 reports out of range, and trailing text such
    // as "12a" fails the end check.
    const std::string text = AText.trimmed().toStdString();
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Marks AEdit as refused (red frame, AWhy as its tooltip) or taken (AHint as its tooltip).
void MarkEdit(QLineEdit* AEdit, bool ATaken, const QString& AHint, const QString& AWhy) {
    // An empty style sheet returns the edit to its normal look.
    AEdit->setStyleSheet(ATaken ? QString() : QStringLiteral("QLineEdit { border: 2px solid #d00000; }"));
    AEdit->setToolTip(ATaken ? AHint : AWhy);
}

} // namespace

// Only the kind, epsilon, scale and RFC parameters are copied from the project. Any other rule
// field keeps its default.
kj::TKJShareRule ProjectRule(const kj::TKJProject& AProject) {
    kj::TKJShareRule rule;
    rule.FKind = AProject.FShareRule;
    rule.FCalcEpsilon = AProject.FCalcEpsilon;
    rule.FScale = AProject.FShareScale;
    rule.FRfc = AProject.FShareRfc;
    return rule;
}

// FirstChoice breaks out to the final return, so a value outside the three cases also reads as
// "First choice".
QString ShareRuleCaption(kj::TKJShareRuleKind AKind) {
    switch (AKind) {
    case kj::TKJShareRuleKind::Logit:
        return LangText("Udział preferencji (logit)", "Share of preference (logit)");
    case kj::TKJShareRuleKind::Rfc:
        return LangText("Losowy pierwszy wybór (RFC)", "Randomized first choice (RFC)");
    case kj::TKJShareRuleKind::FirstChoice:
        break;
    }
    return LangText("Pierwszy wybór", "First choice");
}

// The locale's mark becomes '.' before parsing, so under a comma mark both "1,5" and "1.5" give
// 1.5. A leading '+' is refused, "1e3" gives 1000, and "inf" or "nan" parse but fail the
// finiteness test.
std::optional<double> ParseTypedNumber(const QString& AText) {
    QString text = AText.trimmed();
    text.replace(QLatin1Char(xr::DecimalMark()), QLatin1Char('.'));
    const std::string bytes = text.toStdString();
    double value = 0;
    const auto [end, ec] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
    if (bytes.empty() || ec != std::errc() || end != bytes.data() + bytes.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// ---- the parameters' dialog -------------------------------------------------------------------------

TKJVConjRuleDialog::TKJVConjRuleDialog(const kj::TKJShareRule& ARule, QWidget* AParent)
    : QDialog(AParent), FRule(ARule) {
    setObjectName(QStringLiteral("ConjRule_Dialog"));
    setWindowTitle(LangText("Reguła udziałów", "Share rule"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    column->addLayout(form);
    RuleKind_ComboBox = new QComboBox(this);
    RuleKind_ComboBox->setObjectName(QStringLiteral("RuleKind_ComboBox"));
    for (const kj::TKJShareRuleKind kind : kKinds) {
        RuleKind_ComboBox->addItem(ShareRuleCaption(kind));
    }
    // The current item is set by the kind's enum value, which relies on the kKinds ordering.
    RuleKind_ComboBox->setCurrentIndex(static_cast<int>(ARule.FKind));
    Scale_Edit = new QLineEdit(NumberText(ARule.FScale), this);
    Scale_Edit->setObjectName(QStringLiteral("Scale_Edit"));
    Draws_Spin = new TKJVCheckedSpin(this);
    Draws_Spin->setObjectName(QStringLiteral("Draws_Spin"));
    Draws_Spin->setRange(1, kj::TKJRfcParams::kMaxDraws);
    Draws_Spin->setValue(ARule.FRfc.FDraws);
    AttrError_Edit = new QLineEdit(NumberText(ARule.FRfc.FAttrError), this);
    AttrError_Edit->setObjectName(QStringLiteral("AttrError_Edit"));
    ProductError_Edit = new QLineEdit(NumberText(ARule.FRfc.FProductError), this);
    ProductError_Edit->setObjectName(QStringLiteral("ProductError_Edit"));
    // The seed is shown in plain decimal, the same form ParseSeed reads back.
    Seed_Edit = new QLineEdit(QString::number(ARule.FRfc.FSeed), this);
    Seed_Edit->setObjectName(QStringLiteral("Seed_Edit"));
    struct TRow {
        QWidget* FField;
        QString FLabel;
        QString FHint;
    };
    const TRow rows[] = {
        {RuleKind_ComboBox, LangText("Reguła:", "Rule:"),
         LangText("Jak waga respondenta dzieli się między oferty",
                  "How a respondent's weight is shared among the offers")},
        {Scale_Edit, LangText("Skala λ (logit):", "Scale λ (logit):"),
         LangText("Skala użyteczności reguły logit: liczba większa od 0",
                  "Scale of the utilities under logit: a number above 0")},
        {Draws_Spin, LangText("Losowania (RFC):", "Draws (RFC):"),
         LangText("Losowania na respondenta: od 1 do 100000", "Draws per respondent: 1 to 100000")},
        {AttrError_Edit, LangText("Błąd atrybutów (RFC):", "Attribute error (RFC):"),
         LangText("Wielkość błędu każdego poziomu atrybutu: liczba nie mniejsza niż 0",
                  "Magnitude of every attribute level's error: a number of at least 0")},
        {ProductError_Edit, LangText("Błąd produktu (RFC):", "Product error (RFC):"),
         LangText("Wielkość błędu każdej oferty: liczba nie mniejsza niż 0",
                  "Magnitude of every offer's error: a number of at least 0")},
        {Seed_Edit, LangText("Ziarno (RFC):", "Seed (RFC):"),
         LangText("Ziarno losowań: liczba całkowita od 0 do 18446744073709551615",
                  "Seed of the draws: a whole number from 0 to 18446744073709551615")},
    };
    // The label is the field's buddy, so its mnemonic focuses the field. The hint is also kept as
    // a property so Check can restore it as the tooltip after a refusal has been cleared.
    for (const TRow& row : rows) {
        auto* label = new QLabel(row.FLabel, this);
        label->setBuddy(row.FField);
        form->addRow(label, row.FField);
        SetControlHint(row.FField, QString(row.FLabel).remove(QLatin1Char(':')), row.FHint);
        row.FField->setProperty("hint", row.FHint);
    }
    FButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    FButtons->setObjectName(QStringLiteral("ConjRule_Buttons"));
    // The OK and Cancel captions come from the application's own dialog captions rather than Qt's
    // translations.
    FButtons->button(QDialogButtonBox::Ok)->setText(DialogButtonCaption(xr::mbOK));
    FButtons->button(QDialogButtonBox::Cancel)->setText(DialogButtonCaption(xr::mbCancel));
    column->addWidget(FButtons);
    connect(FButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(FButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (QLineEdit* edit : {Scale_Edit, AttrError_Edit, ProductError_Edit, Seed_Edit}) {
        connect(edit, &QLineEdit::textChanged, this, &TKJVConjRuleDialog::Check);
    }
    // Typed text (even out of range) and values set by the arrows both check the dialog again.
    connect(Draws_Spin, &QSpinBox::valueChanged, this, &TKJVConjRuleDialog::Check);
    // The spin box's inner edit reports typing that leaves the value unchanged (such as an
    // out-of-range number), so OK can be disabled while such text stands.
    connect(Draws_Spin->findChild<QLineEdit*>(), &QLineEdit::textChanged, this, &TKJVConjRuleDialog::Check);
    connect(RuleKind_ComboBox, &QComboBox::currentIndexChanged, this, &TKJVConjRuleDialog::Check);
    // Runs once at construction, so fields arriving with unusable values are marked and OK starts
    // in the right state.
    Check();
}

// Starts from the rule the dialog was opened with, so fields it does not show, such as the
// epsilon, pass through unchanged. The index is clamped, so -1 (no current item) maps to
// FirstChoice.
std::optional<kj::TKJShareRule> TKJVConjRuleDialog::Rule() const {
    kj::TKJShareRule rule = FRule;
    rule.FKind = kKinds[std::clamp(RuleKind_ComboBox->currentIndex(), 0, 2)];
    const std::optional<double> scale = ParseTypedNumber(Scale_Edit->text());
    const std::optional<double> attr = ParseTypedNumber(AttrError_Edit->text());
    const std::optional<double> product = ParseTypedNumber(ProductError_Edit->text());
    const std::optional<std::uint64_t> seed = ParseSeed(Seed_Edit->text());
    // A number of draws typed outside 1..100000 stays as typed and marked (TKJVCheckedSpin); OK waits.
    if (!scale || !(*scale > 0) || !attr || !(*attr >= 0) || !product || !(*product >= 0) || !seed ||
        !static_cast<const TKJVCheckedSpin*>(Draws_Spin)->Problem().isEmpty()) {
        return std::nullopt;
    }
    rule.FScale = *scale;
    // The members are given in order: draws, attribute error, product error, seed.
    rule.FRfc = {Draws_Spin->value(), *attr, *product, *seed};
    return rule;
}

// Marks each line edit as taken or refused with its own message. The draws spin marks itself. OK
// is then enabled by the same test that Rule() applies.
void TKJVConjRuleDialog::Check() {
    const auto hint = [](QWidget* AField) { return AField->property("hint").toString(); };
    const std::optional<double> scale = ParseTypedNumber(Scale_Edit->text());
    MarkEdit(
        Scale_Edit, scale && *scale > 0, hint(Scale_Edit),
        LangText("Nie przyjęto: skala musi być liczbą większą od 0", "Not taken: the scale must be a number above 0"));
    for (QLineEdit* edit : {AttrError_Edit, ProductError_Edit}) {
        const std::optional<double> value = ParseTypedNumber(edit->text());
        MarkEdit(edit, value && *value >= 0, hint(edit),
                 LangText("Nie przyjęto: wielkość błędu musi być liczbą nie mniejszą niż 0",
                          "Not taken: the error magnitude must be a number of at least 0"));
    }
    MarkEdit(Seed_Edit, ParseSeed(Seed_Edit->text()).has_value(), hint(Seed_Edit),
             LangText("Nie przyjęto: ziarno musi być liczbą całkowitą od 0 do 18446744073709551615",
                      "Not taken: the seed must be a whole number from 0 to 18446744073709551615"));
    FButtons->button(QDialogButtonBox::Ok)->setEnabled(Rule().has_value());
}

// ---- the panel --------------------------------------------------------------------------------------

TKJVConjRulePanel::TKJVConjRulePanel(kj::TKJProject& AProject, kj::TKJVUser& AUser, std::function<void()> AChanged,
                                     QWidget* AParent)
    : QWidget(AParent), FProject(AProject), FUser(AUser), FChanged(std::move(AChanged)) {
    setObjectName(QStringLiteral("ConjRule_Panel"));
    auto* row = new QHBoxLayout(this);
    // Only a left margin, which separates the panel from the controls before it.
    row->setContentsMargins(8, 0, 0, 0);
    ConjRule_ComboBox = new QComboBox(this);
    ConjRule_ComboBox->setObjectName(QStringLiteral("ConjRule_ComboBox"));
    ConjRule_ComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The three items start empty. SetLangSet gives them captions in the current language.
    for (int i = 0; i < 3; ++i) {
        ConjRule_ComboBox->addItem(QString());
    }
    ConjRuleParams_Button = new QToolButton(this);
    ConjRuleParams_Button->setObjectName(QStringLiteral("ConjRuleParams_Button"));
    ConjRuleParams_Button->setText(QStringLiteral("…"));
    ConjRuleParams_Button->setAutoRaise(true);
    ConjRuleFit_Button = new QToolButton(this);
    ConjRuleFit_Button->setObjectName(QStringLiteral("ConjRuleFit_Button"));
    ConjRuleFit_Button->setAutoRaise(true);
    row->addWidget(ConjRule_ComboBox);
    row->addWidget(ConjRuleParams_Button);
    row->addWidget(ConjRuleFit_Button);
    connect(ConjRule_ComboBox, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        // FShowing is set while SetLangSet or ShowRule changes the combo in code, so those changes
        // are not treated as the user's choice.
        if (FShowing || AIndex < 0 || AIndex > 2) {
            return;
        }
        // A combo pick changes only the kind and keeps the project's scale and RFC parameters.
        kj::TKJShareRule rule = ProjectRule(FProject);
        rule.FKind = kKinds[AIndex];
        Apply(rule);
    });
    connect(ConjRuleParams_Button, &QToolButton::clicked, this, &TKJVConjRulePanel::EditParameters);
    // The fit's result is not used here. Its messages are all the user sees.
    connect(ConjRuleFit_Button, &QToolButton::clicked, this, [this] { FitToMarket(); });
    SetLangSet();
}

void TKJVConjRulePanel::SetLangSet() {
    // Guards the caption updates in case they move the current index.
    FShowing = true;
    for (int i = 0; i < 3; ++i) {
        ConjRule_ComboBox->setItemText(i, ShareRuleCaption(kKinds[i]));
    }
    FShowing = false;
    SetControlHint(ConjRule_ComboBox, LangText("Reguła udziałów", "Share rule"),
                   LangText("Reguła udziałów wszystkich zakładek: jak waga respondenta dzieli się między oferty",
                            "Share rule of every tab: how a respondent's weight is shared among the offers"));
    SetControlHint(ConjRuleParams_Button, LangText("Parametry reguły udziałów", "Share rule parameters"),
                   LangText("Skala logit; losowania, błędy atrybutów i produktu oraz ziarno RFC",
                            "Logit scale; the draws, attribute and product errors and seed of RFC"));
    ConjRuleFit_Button->setText(LangText("Dopasuj do udziałów rynkowych", "Fit to market shares"));
    SetControlHint(ConjRuleFit_Button, ConjRuleFit_Button->text(),
                   LangText("Dopasowuje skalę reguły tak, by symulowany aktualny rynek był najbliżej udziałów "
                            "wpisanych w oknie rynku",
                            "Fits the rule's scale so that the simulated current market comes closest to the shares "
                            "entered in the market window"));
    // Sets the combo to the project's rule now that it has captions, and updates the fit button.
    ShowRule();
}

void TKJVConjRulePanel::ShowRule() {
    FShowing = true;
    // Setting the index does not reach Apply, because the handler returns while FShowing is set.
    ConjRule_ComboBox->setCurrentIndex(static_cast<int>(FProject.FShareRule));
    FShowing = false;
    // Fitting needs a scaled rule (logit or RFC) and a market whose shares can be matched.
    const bool scaled = FProject.FShareRule != kj::TKJShareRuleKind::FirstChoice;
    ConjRuleFit_Button->setEnabled(scaled && FProject.FMarket != nullptr);
}

void TKJVConjRulePanel::Apply(const kj::TKJShareRule& ARule) {
    // The project and the user settings get the same kind, scale and RFC parameters. The epsilon
    // is not written.
    FProject.FShareRule = ARule.FKind;
    FProject.FShareScale = ARule.FScale;
    FProject.FShareRfc = ARule.FRfc;
    FUser.FShareRule = ARule.FKind;
    FUser.FLogitScale = ARule.FScale;
    FUser.FRfc = ARule.FRfc;
    ShowRule();
    // The callback may be empty, so it is tested before the call.
    if (FChanged) {
        FChanged();
    }
}

void TKJVConjRulePanel::EditParameters() {
    TKJVConjRuleDialog dialog(ProjectRule(FProject), this);
    // Rule() is asked again after acceptance. A rule only comes back when every field parses,
    // which matches the condition under which OK was enabled.
    if (dialog.exec() == QDialog::Accepted) {
        if (const std::optional<kj::TKJShareRule> rule = dialog.Rule()) {
            Apply(*rule);
        }
    }
}

kj::TKJScaleFit TKJVConjRulePanel::FitToMarket() {
    const kj::TKJShareRule rule = ProjectRule(FProject);
    // A default-built fit is returned whenever no fit is attempted.
    if (FProject.FMarket == nullptr || rule.FKind == kj::TKJShareRuleKind::FirstChoice) {
        return {};
    }
    // With both RFC errors at 0, the fitted factor would multiply nothing.
    if (rule.FKind == kj::TKJShareRuleKind::Rfc && rule.FRfc.FAttrError == 0 && rule.FRfc.FProductError == 0) {
        xr::ShowErrorBox(LangText("Oba błędy RFC są zerowe: nie ma czego skalować.",
                                  "Both RFC error magnitudes are 0: there is nothing to scale.")
                             .toStdString());
        return {};
    }
    kj::TKJSimInput input = FProject.SimInput(*FProject.FMarket, {});
    input.FSample = input.FSample.Own(); // the filter may change while the fit runs
    kj::TKJScaleFit fit;
    // The lambda fills fit by reference. On a false return nothing is applied and an empty result
    // is returned.
    if (!RunInBackground(this, LangText("Dopasowywanie skali…", "Fitting the scale…"),
                         [&](kj::TKJProgress&) { fit = kj::FitScale(input); })) {
        return {};
    }
    // A failed fit is reported as a market without active offers and returned as it stands, with
    // FOk false.
    if (!fit.FOk) {
        xr::ShowErrorBox(LangText("Aktualny rynek nie ma aktywnych ofert.", "The current market has no active offer.")
                             .toStdString());
        return fit;
    }
    // For logit the message shows the fitted λ. For RFC it shows the factor and both errors as
    // WithFittedScale scaled them.
    const kj::TKJShareRule fitted = kj::WithFittedScale(rule, fit.FScale);
    const QString value = rule.FKind == kj::TKJShareRuleKind::Logit
                              ? LangText("Dopasowana skala λ: %1", "Fitted scale λ: %1").arg(NumberText(fit.FScale))
                              : LangText("Dopasowany mnożnik błędów: %1 (błąd atrybutów %2, błąd produktu %3)",
                                         "Fitted error factor: %1 (attribute error %2, product error %3)")
                                    .arg(NumberText(fit.FScale), NumberText(fitted.FRfc.FAttrError),
                                         NumberText(fitted.FRfc.FProductError));
    // The mean difference is written with two decimals and the locale's mark, e.g. 1.234 under a
    // comma mark gives "1,23".
    const QString misfit =
        LangText("Pozostała średnia różnica bezwzględna: %1 pp (ofert: %2)",
                 "Remaining mean absolute difference: %1 percentage points (offers: %2)")
            .arg(QString::number(fit.FMeanAbsDiff, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(xr::DecimalMark())))
            .arg(fit.FOffers);
    const QString question = LangText("Zachować dopasowaną wartość?", "Keep the fitted value?");
    // The fitted rule is applied only on Yes. On No the project keeps its rule, but the fit is
    // still returned.
    if (xr::AskYesNo((value + QStringLiteral("\n") + misfit + QStringLiteral("\n\n") + question).toStdString())) {
        Apply(fitted);
    }
    return fit;
}

} // namespace kjv
