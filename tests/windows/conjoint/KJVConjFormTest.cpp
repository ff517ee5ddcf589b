// The conjoint window on a small hand-made study: the current market read-only, the scenario list and
// its selectors, the scenario grid's buttons, check boxes and editors, the preferences and group grids
// with their brand differences, both copy texts, report files (saved and opened again, another
// survey's, malformed ones), the unsaved-changes question and the refused paste.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "../common/XlsxReader.h"
#include "model/analysis/KJFitScale.h"
#include "model/data/KJConj.h"
#include "model/data/KJConjRep.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJStudyBuilder.h"
#include "model/engine/KJSimulate.h"
#include "model/files/KJFileKinds.h"
#include "model/files/KJProject.h"
#include "model/files/KJSideFiles.h"
#include "model/settings/KJUser.h"
#include "windows/conjoint/KJVConjPref.h"
#include "windows/conjoint/KJVConjRule.h"
#include "windows/conjoint/KJVConjSession.h"
#include "windows/conjoint/KJVConjUserRep.h"
#include "windows/conjoint/KJVConj_Form.h"
#include "windows/grid/KJVGrid.h"
#include "xr/XRAppVersion.h"
#include "xr/XRDialogs.h"
#include "xr/XRLocale.h"
#include "yac/YACCodePage.h"
#include "yac/YACLangStr.h"

using kjv::TKJVConjMain_Form;
using kjv::TKJVConjPrefView;
using kjv::TKJVGrid;

namespace {

// Row 0 of the scenario and preference grids is the header, so the market's offers A, B and C sit
// at rows 1 to 3; both grids keep their rows in step, so these indices serve either grid.
constexpr int kA = 1, kB = 2, kC = 3; // rows of the current market's offers
// Columns 1 to 3 hold the "-" button, the "+" button and the active check box, and column 4 holds
// the brand; the size follows at 5 and, in the cost study, the price at 6.
constexpr int kSizeCol = 5;           // the SIZE column of the scenario grid

// Six records. Brands A, B, C; sizes S, M, L (B may only be M, C only S or M). Weights 1, 1, 1, 1, 0.1,
// 1.9 (sum 6). Records 0-1 prefer A, 2-3 B, record 4 C when it is offered (else B), record 5 prefers B
// over A in size S but A in size L. The current market offers A (S), B (M); C is not on the market.
kj::TKJStudy PrefStudy() {
    // Six records. Each LevelUtils call gives one attribute level's utility per record, in record
    // order. With A (S) and B (M) on the market, record 5 scores A 1.2 against B 1.5 and takes B,
    // and record 4 takes B while C is off. So A holds weights 1 + 1 = 2 of 6 (33.33 %) and B holds
    // 1 + 1 + 0.1 + 1.9 = 4 (66.67 %).
    kj::TKJStudyBuilder builder(6);
    builder.SurveyID("S1")
        .CatAttr("BRAND", {"A", "B", "C"}, {}, {"BA", "BB", "BC"})
        .CatAttr("SIZE", {"[PL]Mały[EN]Small", "[PL]Średni[EN]Medium", "[PL]Duży[EN]Large"}, {}, {"S", "M", "L"})
        .Allowed(1, 1, {1})
        .Allowed(1, 2, {0, 1})
        .LevelUtils(0, 0, {2, 2, 1, 1, 1, 1.2})
        .LevelUtils(0, 1, {1, 1, 2, 2, 1.5, 1.5})
        .LevelUtils(0, 2, {0, 0, 0, 0, 3, 0})
        .LevelUtils(1, 2, {0, 0, 0, 0, 0, 1})
        .Flags(true, false, true)
        .CatVar("REGION", {1, 2}, {"[PL]Północ[EN]North", "[PL]Południe[EN]South"})
        .VarData(0, {1, 1, 2, 2, 1, 2})
        .Weight("[PL]Waga W[EN]Weight W", {1, 1, 1, 1, 0.1, 1.9});
    kj::TKJStudy study = builder.Build();
    // The names carry both languages in [PL]/[EN] tags; the grid headers show the current
    // language's part, "Size" in English and "Rozmiar" in Polish.
    study.FConj.At(0)->FName = "[PL]Marka[EN]Brand";
    study.FConj.At(1)->FName = "[PL]Rozmiar[EN]Size";
    return study;
}

// Two brands with costs 10 and 20, sizes with costs 0 and 10, a price of 10 to 40 (" zł"); cost
// reporting 10 % below and 20 % above the summed cost, on the price.
kj::TKJStudy CostStudy() {
    // Two records. A (S) sums 10 + 0 = 10, so 10 % below and 20 % above gives 9 to 12. B (S) sums
    // 20, giving 18 to 24. A in size L sums 10 + 10 = 20 and so moves to 18 to 24 as well.
    kj::TKJStudyBuilder builder(2);
    builder.SurveyID("C1")
        .CatAttr("BRAND", {"A", "B"}, {10, 20})
        .CatAttr("SIZE", {"S", "L"}, {0, 10})
        .NumAttr("PRICE", {10, 20, 30, 40}, {0, 0, 0, 0}, 2, "", " zł")
        .CostRep(10, 20, 2)
        .LevelUtils(0, 0, {1, 0})
        .LevelUtils(0, 1, {0, 1});
    return builder.Build();
}

// The viewer's application pass, used below to write report files with SaveSideFile directly,
// files the form then opens as its own.
std::string Password() {
    return xr::TXRAppVersion::Viewer().FAppPass;
}

// Opens the in-place editor of a grid cell: the editor, or nullptr when the cell cannot be edited.
QWidget* OpenGridEditor(TKJVGrid& AGrid, int ARow, int ACol) {
    // Editors closed before are only hidden until the event loop deletes them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Selecting first makes the cell current; edit() asks the view to open its editor, and a cell
    // the form refuses leaves IsEditing false, so nullptr comes back.
    AGrid.SelectCell(ARow, ACol);
    AGrid.edit(AGrid.model()->index(ARow, ACol));
    if (!AGrid.IsEditing()) {
        return nullptr;
    }
    // The open editor is taken as the first visible direct child of the viewport; the hidden ones
    // are editors already closed but not yet deleted.
    for (QWidget* editor : AGrid.viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!editor->isHidden()) {
            return editor;
        }
    }
    return nullptr;
}

// The window over a project, shown; its dialogs scripted.
struct TFixture {
    // The project is built from the study first. Members are destroyed in reverse order, so the
    // form goes before the project, the user settings, the scripted dialogs and the temporary
    // folder it refers to.
    explicit TFixture(kj::TKJStudy AStudy, int AFontSize = 0) : FProject(kj::MakeStudyProject(std::move(AStudy))) {
        // A positive font size replaces the user's default; zero keeps it.
        if (AFontSize > 0) {
            FUser.FFontSize = AFontSize;
        }
        // Only PrefStudy has three offers; CostStudy's two offers stay active.
        if (FProject->FMarket->Count() > 2) {
            FProject->FMarket->Offer(2)->FActive = false; // C is not on the market
        }
        // Group items: AC takes brand levels 0 and 2, B level 1.
        kj::TKJAttrGroup group("[PL]Premia[EN]Premium");
        group.Add(kj::TKJAttrGroupItem("AC", {0, 2}));
        group.Add(kj::TKJAttrGroupItem("B", {1}));
        // Only two-attribute projects get the group, so CostStudy, whose price is a third
        // attribute, has no groups tab.
        if (FProject->FConj->Count() == 2) {
            FProject->FGroups.Add(group);
        }
        FUser.FRowSize = 20;
        // The folder is passed with a trailing slash, the form the report-dialog checks compare
        // folders in.
        FForm = std::make_unique<TKJVConjMain_Form>(*FProject, FFolder.path().toStdString() + "/", FUser);
        FForm->resize(1300, 700);
        FForm->show();
        // A window that is never exposed only warns; checks that need it fail later on their own.
        if (!QTest::qWaitForWindowExposed(FForm.get())) {
            qWarning("window not exposed");
        }
    }

    TKJVGrid& Scen() const { return *FForm->ConjScen_Grid; }
    // The preference and group grids live in the preferences view; the preference grid's rows
    // follow the scenario grid's.
    TKJVGrid& Pref() const { return *FForm->PrefView()->ConjPref_Grid; }
    TKJVGrid& Groups() const { return *FForm->PrefView()->ConjPrefGroup_Grid; }
    // The scenario the form shows, the market or a saved one; grid edits change its offers
    // directly.
    kj::TKJConjScenario& Shown() const { return *FForm->ScenMain(); }

    // Adds a scenario (a copy of the current market) with this name.
    void AddScenario(const std::string& AName) {
        // The name is queued before the click, because the button's text dialog takes the next
        // scripted answer.
        FDialogs->PushText(AName);
        FForm->AddScenario_Button->click();
    }
    // Opens the in-place editor of a cell; nullptr when the cell cannot be edited.
    QWidget* OpenEditor(int ARow, int ACol) { return OpenGridEditor(Scen(), ARow, ACol); }
    // Picks entry AEntry of the cell's level combo and closes the editor; QVERIFY returns early,
    // failing the test, when the cell opens no combo box.
    void ChooseLevel(int ARow, int ACol, int AEntry) {
        auto* combo = qobject_cast<QComboBox*>(OpenEditor(ARow, ACol));
        QVERIFY(combo != nullptr);
        combo->setCurrentIndex(AEntry);
        Scen().CloseEditor();
    }
    // The scenario used by the difference tests: A (S), A (L), B (M), C (S), compared with the market.
    void BuildS1() {
        // S1 starts as a copy of the market: A (S), B (M), and C switched off.
        AddScenario("S1");
        Scen().setFocus();
        // After the copy the rows read A (1), A copy (2), B (3), C (4), so C moves down to row 4.
        emit Scen().ButtonClicked(kA, 2); // "+" on A: a copy right below
        ChooseLevel(2, kSizeCol, 2);      // the copy gets size L
        // Checks C's active box at its new row 4, putting C on in S1 while it stays off in the
        // market.
        Scen().SetChecked(4, 3, true, true);
        // Entry 0 of the comparison list is "none" and entry 1 the current market.
        FForm->ConjScenComp_ComboBox->setCurrentIndex(1);
    }

    QTemporaryDir FFolder;
    xr::TXRScriptedDialogsScope FDialogs;
    kj::TKJVUser FUser;
    std::unique_ptr<kj::TKJProject> FProject;
    std::unique_ptr<TKJVConjMain_Form> FForm;
};

// Reads one column top to bottom, the header row included.
QStringList Column(const TKJVGrid& AGrid, int ACol) {
    QStringList texts;
    for (int r = 0; r < AGrid.RowCount(); ++r) {
        texts << AGrid.Text(r, ACol);
    }
    return texts;
}

// The combo box's entries in their order.
QStringList Items(const QComboBox& ABox) {
    QStringList items;
    for (int i = 0; i < ABox.count(); ++i) {
        items << ABox.itemText(i);
    }
    return items;
}

} // namespace

// Qt Test calls init before and cleanup after each private-slot test, once per data row in the
// data-driven ones.
class KJVConjFormTest : public QObject {
    Q_OBJECT

private slots:
    // Every test starts in English with a point as decimal mark. cleanup resets only the language,
    // because init sets the mark again before the next test.
    void init() {
        yac::SetCurrentLang(yac::LangEN);
        xr::SetDecimalMark('.');
    }
    void cleanup() { yac::SetCurrentLang(yac::LangEN); }

    // Under the logit rule every tab simulates with it: the header names it with its scale (in the
    // language's decimal mark) and the shares are the model's logit shares of the market.
    void LogitRuleNamedInTheHeaderAndItsSharesShown() {
        TFixture f(PrefStudy());
        // The rule is set on the project directly, so RefreshN is needed to make the form simulate
        // again.
        f.FProject->FShareRule = kj::TKJShareRuleKind::Logit;
        f.FProject->FShareScale = 0.5;
        f.FForm->RefreshN();
        // The expected shares come from the engine on the same input the form builds for the
        // market.
        const kj::TKJSimResult expected = kj::Simulate(f.FProject->SimInput(*f.FProject->FMarket, {}));
        QStringList shares{QStringLiteral("Logit λ=0.5")};
        // Inactive offers show "-" instead of a share.
        for (int i = 0; i < f.FProject->FMarket->Count(); ++i) {
            shares << (f.FProject->FMarket->Offer(i)->FActive
                           ? QString::number(expected.FOffers[static_cast<std::size_t>(i)].FPref * 100, 'f', 2) + "%"
                           : QStringLiteral("-"));
        }
        QCOMPARE(Column(f.Pref(), 0), shares);
        // 33.33 % is A's first-choice share, so seeing it would mean the logit rule was not
        // applied.
        QVERIFY(shares[1] != QStringLiteral("33.33%")); // not the first-choice figures
        yac::SetCurrentLang(yac::LangPL);
        xr::SetDecimalMark(',');
        // SetLangSet redraws every text in the new language and decimal mark, the header's scale
        // included.
        f.FForm->SetLangSet();
        QCOMPARE(f.Pref().Text(0, 0), QStringLiteral("Logit λ=0,5"));
    }

    // The rule selector gives the rule to the project and the user settings, and every tab simulates with
    // it: under randomized first choice the header names it and the shares are the model's for the same
    // parameters. The parameters' dialog takes typed values exactly or refuses them; the fit to the market
    // shares is shown, then discarded or kept.
    void RuleSelectorParametersAndFitToTheMarket() {
        TFixture f(PrefStudy());
        kj::TKJConjScenario& market = *f.FProject->FMarket;
        // A and B get first base parameters 60 and 40 before the fit below, which reports two
        // offers; inactive C is not among them.
        market.Offer(0)->FBaseParams[0] = 60;
        market.Offer(1)->FBaseParams[0] = 40;
        kjv::TKJVConjRulePanel& panel = *f.FForm->ConjRule_Panel;
        QCOMPARE(panel.ConjRule_ComboBox->currentIndex(), 0);
        QVERIFY(!panel.ConjRuleFit_Button->isEnabled()); // nothing to fit under first choice
        // Entry 2 of the selector is randomized first choice; choosing it writes the rule into
        // both the project and the user settings, and enables the fit.
        panel.ConjRule_ComboBox->setCurrentIndex(2);
        QCOMPARE(f.FProject->FShareRule, kj::TKJShareRuleKind::Rfc);
        QCOMPARE(f.FUser.FShareRule, kj::TKJShareRuleKind::Rfc);
        QVERIFY(panel.ConjRuleFit_Button->isEnabled());
        const kj::TKJSimResult expected = kj::Simulate(f.FProject->SimInput(market, {}));
        QStringList shares{QStringLiteral("RFC, draws: 100")};
        for (int i = 0; i < market.Count(); ++i) {
            shares << (market.Offer(i)->FActive
                           ? QString::number(expected.FOffers[static_cast<std::size_t>(i)].FPref * 100, 'f', 2) + "%"
                           : QStringLiteral("-"));
        }
        QCOMPARE(Column(f.Pref(), 0), shares);
        yac::SetCurrentLang(yac::LangPL);
        f.FForm->SetLangSet();
        // The header's draws label and the panel's texts follow the language switch.
        QCOMPARE(f.Pref().Text(0, 0), QStringLiteral("RFC, losowań: 100"));
        QCOMPARE(panel.ConjRule_ComboBox->currentText(), QStringLiteral("Losowy pierwszy wybór (RFC)"));
        QCOMPARE(panel.ConjRuleFit_Button->text(), QStringLiteral("Dopasuj do udziałów rynkowych"));
        yac::SetCurrentLang(yac::LangEN);
        f.FForm->SetLangSet();
        QCOMPARE(panel.ConjRuleFit_Button->accessibleName(), QStringLiteral("Fit to market shares"));

        // The dialog starts from the project's current rule; OK is enabled only while every field
        // reads well.
        kjv::TKJVConjRuleDialog dialog(kjv::ProjectRule(*f.FProject), f.FForm.get());
        QPushButton* ok = dialog.FButtons->button(QDialogButtonBox::Ok);
        QVERIFY(ok->isEnabled());
        // Each field refused with a bad text (marked, OK waits), then taken exactly.
        struct TTyped {
            QLineEdit* FEdit;
            const char* FBad;
            const char* FGood;
        };
        // The good values check exact parsing: 0.30000000000000004 survives without rounding, and
        // " 2.5 " is taken with its spaces trimmed. The bad ones are a negative value, infinity, a
        // zero scale, a non-number and the seed 2^64, one past the largest 64-bit unsigned value.
        for (const TTyped& t :
             {TTyped{dialog.AttrError_Edit, "-1", "0.30000000000000004"}, TTyped{dialog.ProductError_Edit, "inf", "0"},
              TTyped{dialog.Scale_Edit, "0", " 2.5 "}, TTyped{dialog.Seed_Edit, "-3", "12"},
              TTyped{dialog.AttrError_Edit, "x", "0.30000000000000004"},
              TTyped{dialog.Seed_Edit, "18446744073709551616", "12"}}) {
            t.FEdit->setText(QString::fromUtf8(t.FBad));
            QVERIFY(!ok->isEnabled());
            // A refused field gets a style sheet and a tooltip starting "Not taken"; a good value
            // clears the style again.
            QVERIFY(!t.FEdit->styleSheet().isEmpty());
            QVERIFY2(t.FEdit->toolTip().startsWith(QStringLiteral("Not taken")), t.FBad);
            t.FEdit->setText(QString::fromUtf8(t.FGood));
            QVERIFY(ok->isEnabled());
            QVERIFY(t.FEdit->styleSheet().isEmpty());
        }
        // Draws typed outside 1..100000 stay as typed, and OK waits; never clamped to the range.
        dialog.Draws_Spin->findChild<QLineEdit*>()->setText(QStringLiteral("200000"));
        QVERIFY(!ok->isEnabled());
        QCOMPARE(dialog.Draws_Spin->text(), QStringLiteral("200000"));
        QVERIFY(!dialog.Rule().has_value());
        dialog.Draws_Spin->setValue(40);
        QVERIFY(ok->isEnabled());
        const std::optional<kj::TKJShareRule> typed = dialog.Rule();
        QVERIFY(typed.has_value());
        // The parameters in order are draws, attribute error, product error and seed, matching
        // what was typed above.
        QCOMPARE(typed->FRfc, (kj::TKJRfcParams{40, 0.30000000000000004, 0, 12}));
        QCOMPARE(typed->FScale, 2.5);
        // Apply stores the parameters in the user settings and refreshes the header to 40 draws.
        panel.Apply(*typed);
        QCOMPARE(f.FUser.FRfc, typed->FRfc);
        QCOMPARE(f.Pref().Text(0, 0), QStringLiteral("RFC, draws: 40"));

        // The fit under each rule: discarded, nothing changes; kept, the fitted scale is the rule's.
        for (const kj::TKJShareRuleKind kind : {kj::TKJShareRuleKind::Rfc, kj::TKJShareRuleKind::Logit}) {
            // The cast turns the rule kind into its selector entry, the same way entry 2 is Rfc
            // above.
            panel.ConjRule_ComboBox->setCurrentIndex(static_cast<int>(kind));
            const kj::TKJShareRule before = kjv::ProjectRule(*f.FProject);
            // No refuses to keep the fit; the question's text is the last scripted call.
            f.FDialogs->PushAnswer(xr::TXRModalResult::No);
            const kj::TKJScaleFit fit = panel.FitToMarket();
            QVERIFY(fit.FOk);
            QCOMPARE(fit.FOffers, 2);
            const std::string shown = f.FDialogs->Calls().back().FText;
            QVERIFY2(shown.find("Remaining mean absolute difference") != std::string::npos, shown.c_str());
            QCOMPARE(kjv::ProjectRule(*f.FProject).FScale, before.FScale);
            QCOMPARE(kjv::ProjectRule(*f.FProject).FRfc, before.FRfc);
            f.FDialogs->PushAnswer(xr::TXRModalResult::Yes);
            const kj::TKJScaleFit kept = panel.FitToMarket();
            QCOMPARE(kept.FScale, fit.FScale);
            const kj::TKJShareRule after = kjv::ProjectRule(*f.FProject);
            // Kept under logit, the fitted scale replaces the scale. Under RFC the attribute error
            // is multiplied by it and the scale stays. Either way the result reaches the user
            // settings too.
            QCOMPARE(after.FScale, kind == kj::TKJShareRuleKind::Logit ? fit.FScale : before.FScale);
            QCOMPARE(after.FRfc.FAttrError,
                     kind == kj::TKJShareRuleKind::Rfc ? before.FRfc.FAttrError * fit.FScale : before.FRfc.FAttrError);
            QCOMPARE(f.FUser.FLogitScale, after.FScale);
            QCOMPARE(f.FUser.FRfc, after.FRfc);
            // The misfit it reported is the one of the kept rule.
            const kj::TKJScaleFit check = kj::MarketFit(f.FProject->SimInput(market, {}));
            QVERIFY(std::fabs(check.FMeanAbsDiff - fit.FMeanAbsDiff) < 1e-9);
        }
    }

    // The current market is shown first and cannot be edited in any way; its results still show.
    void CurrentMarketIsReadOnly() {
        TFixture f(PrefStudy());
        QCOMPARE(f.FForm->ConjScen_ComboBox->currentIndex(), 0);
        QCOMPARE(Items(*f.FForm->ConjScen_ComboBox), QStringList{"Current market"});
        // Entry 0 of the comparison list is "none".
        QCOMPARE(Items(*f.FForm->ConjScenComp_ComboBox), (QStringList{"none", "Current market"}));
        QVERIFY(f.FForm->ScenMain() == f.FProject->FMarket.get());
        QCOMPARE(f.Scen().RowCount(), 4);
        // Columns 1 to 3, the "-" and "+" buttons and the active box, are hidden while the market
        // is shown.
        for (int c = 1; c <= 3; ++c) {
            QCOMPARE(f.Scen().ColWidth(c), 0);
        }
        for (int r = 0; r < f.Scen().RowCount(); ++r) {
            for (int c = 0; c < f.Scen().ColCount(); ++c) {
                // No cell is editable, the header included, and an edit request opens no editor.
                QVERIFY(!f.FForm->CanEditScenarioCell(r, c));
            }
        }
        QVERIFY(f.OpenEditor(kA, kSizeCol) == nullptr);
        QVERIFY(!f.FForm->DelScenario_Button->isEnabled());
        QVERIFY(!f.FForm->RenScenario_Button->isEnabled());
        // With only the market, the scenario selector and the delete and rename buttons are
        // disabled.
        QVERIFY(!f.FForm->ConjScen_ComboBox->isEnabled());
        // Shares of the market; C is inactive there and marked as not on the market.
        QCOMPARE(Column(f.Pref(), 0), (QStringList{"Share", "33.33%", "66.67%", "-"}));
        // The inactive brand is drawn with a leading space, an image and grey text; active A has
        // no image.
        QCOMPARE(f.Scen().Text(kC, 4), QStringLiteral(" C"));
        QVERIFY(f.Scen().HasImage(kC, 4));
        QVERIFY(!f.Scen().HasImage(kA, 4));
        QCOMPARE(f.Scen().FontColor(kC, 4), QColor(0xC0, 0xC0, 0xC0));
        // The group's title names the current results tab.
        QCOMPARE(f.FForm->ConjScen_Group->title(), QStringLiteral("Scenarios: Preferences"));
    }

    // The "-" button removes an offer and appears only on brands with more than one offer.
    void DeleteButtonOnlyWhereTheBrandHasAnotherOffer() {
        TFixture f(PrefStudy());
        f.AddScenario("S1");
        // A new scenario becomes current at entry 1.
        QCOMPARE(f.FForm->ConjScen_ComboBox->currentIndex(), 1);
        QVERIFY(f.FForm->DelScenario_Button->isEnabled());
        // With one offer per brand every row has "+" and none has "-".
        for (int r = 1; r < f.Scen().RowCount(); ++r) {
            QVERIFY(!f.Scen().HasButton(r, 1));
            QVERIFY(f.Scen().HasButton(r, 2));
        }
        QCOMPARE(f.Scen().ColWidth(1), 0);
        QCOMPARE(f.Scen().ColWidth(2), 20);
        // "+" on A inserts a copy right below with the same levels.
        emit f.Scen().ButtonClicked(kA, 2);
        QCOMPARE(f.Shown().Count(), 4);
        QCOMPARE(Column(f.Scen(), 4), (QStringList{"Brand", "A", "A", "B", " C"}));
        // Only A's two rows get "-", and column 1 then becomes visible.
        QVERIFY(f.Scen().HasButton(1, 1));
        QVERIFY(f.Scen().HasButton(2, 1));
        QVERIFY(!f.Scen().HasButton(3, 1));
        QVERIFY(!f.Scen().HasButton(4, 1));
        QCOMPARE(f.Scen().ColWidth(1), 25);
        QCOMPARE(f.Shown().Offer(1)->FAttrLvl, f.Shown().Offer(0)->FAttrLvl);
        // "-" on the copy: back to one offer per brand, no "-" left.
        emit f.Scen().ButtonClicked(2, 1);
        QCOMPARE(f.Shown().Count(), 3);
        QCOMPARE(f.Scen().ColWidth(1), 0);
        QVERIFY(f.FForm->ConjRep().FModified);
    }

    void InactiveRowsAreGreyAndNotEditable() {
        TFixture f(PrefStudy());
        f.AddScenario("S1");
        QVERIFY(f.FForm->CanEditScenarioCell(kA, kSizeCol));
        // An editable cell gets left and bottom borders; a locked one gets none.
        QCOMPARE(f.Scen().CellBorders(kA, kSizeCol), Qt::LeftEdge | Qt::BottomEdge);
        QVERIFY(!f.FForm->CanEditScenarioCell(kA, 4));        // the brand never changes here
        QVERIFY(!f.FForm->CanEditScenarioCell(kB, kSizeCol)); // B has one allowed size
        QVERIFY(!f.FForm->CanEditScenarioCell(kC, kSizeCol)); // C is inactive
        QCOMPARE(f.Scen().FontColor(kC, kSizeCol), QColor(0xC0, 0xC0, 0xC0));
        // Unchecking A's active box greys its row in both grids, locks its cells, removes its
        // share bar and recomputes the shares without A.
        f.Scen().SetChecked(kA, 3, false, true);
        QCOMPARE(f.Scen().FontColor(kA, kSizeCol), QColor(0xC0, 0xC0, 0xC0));
        QCOMPARE(f.Pref().FontColor(kA, 0), QColor(0xC0, 0xC0, 0xC0));
        QVERIFY(!f.FForm->CanEditScenarioCell(kA, kSizeCol));
        QCOMPARE(f.Scen().CellBorders(kA, kSizeCol), Qt::Edges());
        QVERIFY(f.OpenEditor(kA, kSizeCol) == nullptr);
        // With A off, every record left takes B, records 0 to 1 included, so B has 100 %.
        QCOMPARE(Column(f.Pref(), 0), (QStringList{"Share", "-", "100.00%", "-"}));
        QVERIFY(!f.Pref().Bar(kA, 2).has_value());
        // Checking the box again restores black text, editing and the market's shares.
        f.Scen().SetChecked(kA, 3, true, true);
        QCOMPARE(f.Scen().FontColor(kA, kSizeCol), QColor(Qt::black));
        QVERIFY(f.FForm->CanEditScenarioCell(kA, kSizeCol));
        QCOMPARE(Column(f.Pref(), 0), (QStringList{"Share", "33.33%", "66.67%", "-"}));
    }

    void LevelEditRecomputesTheShares() {
        TFixture f(PrefStudy());
        f.AddScenario("S1");
        auto* combo = qobject_cast<QComboBox*>(f.OpenEditor(kA, kSizeCol));
        QVERIFY(combo != nullptr);
        // The combo lists the sizes in the current language and starts on A's size S.
        QCOMPARE(Items(*combo), (QStringList{"Small", "Medium", "Large"}));
        QCOMPARE(combo->currentIndex(), 0);
        // Size L: record 5 now scores A 1.2 + 1 = 2.2 against B 1.5 and moves to A. A then holds 1
        // + 1 + 1.9 = 3.9 of 6 (65 %), and B holds 1 + 1 + 0.1 = 2.1 (35 %).
        combo->setCurrentIndex(2);
        // Applied at once, before the editor closes.
        QCOMPARE(f.Shown().Offer(0)->FAttrLvl[1], 2.0);
        QCOMPARE(Column(f.Pref(), 0), (QStringList{"Share", "65.00%", "35.00%", "-"}));
        f.Scen().CloseEditor();
        QCOMPARE(f.Scen().Text(kA, kSizeCol), QStringLiteral("Large"));
        QCOMPARE(f.Pref().Bar(kA, 2)->FMax, 75); // round(65) + 10
        QCOMPARE(f.Pref().Bar(kA, 2)->FPos, 65);
        // The current market is untouched.
        QCOMPARE(f.FProject->FMarket->Offer(0)->FAttrLvl[1], 0.0);
        // C's sizes are its allowed ones only.
        f.Scen().SetChecked(kC, 3, true, true);
        combo = qobject_cast<QComboBox*>(f.OpenEditor(kC, kSizeCol));
        QVERIFY(combo != nullptr);
        QCOMPARE(Items(*combo), (QStringList{"Small", "Medium"}));
        f.Scen().CloseEditor();
    }

    void SpinEditorKeepsThePriceInsideTheCostRange() {
        TFixture f(CostStudy());
        f.AddScenario("P");
        // Neither product groups nor a user report nor mean utilities in this project.
        QVERIFY(f.FForm->PrefView()->ConjPrefSub_PageControl->isHidden());
        QVERIFY(f.FForm->PrefView()->ShowAU_CheckBox->isHidden());
        QVERIFY(f.FForm->ConjInfo_Grid->isVisible());
        // Cost ranges: A (S) costs 10, so 9 to 12; B (S) costs 20, so 18 to 24.
        QCOMPARE(Column(*f.FForm->ConjInfo_Grid, 0), (QStringList{"Min - Max", "9-12", "18-24"}));
        QCOMPARE(f.Scen().Text(2, 6), QStringLiteral("18.00 zł")); // B's price aligned into its range
        auto* spin = qobject_cast<QDoubleSpinBox*>(f.OpenEditor(1, 6));
        QVERIFY(spin != nullptr);
        QCOMPARE(spin->minimum(), 10.0); // the allowed 10..40 within the cost range 9..12
        QCOMPARE(spin->maximum(), 12.0);
        // The value reaches the offer at once, before the editor closes.
        spin->setValue(12);
        QCOMPARE(f.Shown().Offer(0)->FAttrLvl[2], 12.0);
        f.Scen().CloseEditor();
        QCOMPARE(f.Scen().Text(1, 6), QStringLiteral("12.00 zł"));
        // A larger size moves the cost range to 18..24: the price follows and its cell is rewritten.
        f.FDialogs->PushAnswer(xr::TXRModalResult::No); // no further notices
        // A (L) costs 10 + 10 = 20, so its range becomes 18 to 24 and the price 12 falls below it;
        // the price is raised to 18, the range's low end.
        f.ChooseLevel(1, 5, 1);
        QCOMPARE(f.Shown().Offer(0)->FAttrLvl[2], 18.0);
        QCOMPARE(f.Scen().Text(1, 6), QStringLiteral("18.00 zł"));
        QCOMPARE(f.FForm->ConjInfo_Grid->Text(1, 0), QStringLiteral("18-24"));
        // The copy text carries the cost column.
        const QStringList lines = f.FForm->PrefView()->ScenarioCopyText().split(QLatin1Char('\n'));
        QCOMPARE(lines[0], QStringLiteral("Min - Max\t\tBRAND\tSIZE\tPRICE\tShare"));
        QCOMPARE(lines[1].section(QLatin1Char('\t'), 0, 4), QStringLiteral("18-24 zł\t1\tA\tL\t18.00 zł"));
    }

    // The cost cell says which price range the price cell takes, and the editor takes exactly that.
    void CostCellExplainsThePriceRange_data() {
        // Each row gives the language, the offer's grid row, the cost cell's tooltip and the spin
        // box's bounds: the price levels 10 to 40 cut to the cost range.
        QTest::addColumn<int>("lang");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::newRow("A, en") << int(yac::LangEN) << 1
                               << "The offer's cost range: 9-12. The brand's tested price levels: 10.00 - 40.00. "
                                  "The price cell takes 10.00 - 12.00."
                               << 10.0 << 12.0;
        QTest::newRow("B, en") << int(yac::LangEN) << 2
                               << "The offer's cost range: 18-24. The brand's tested price levels: 10.00 - 40.00. "
                                  "The price cell takes 18.00 - 24.00."
                               << 18.0 << 24.0;
        QTest::newRow("A, pl") << int(yac::LangPL) << 1
                               << "Zakres kosztowy oferty: 9-12. Badane poziomy ceny marki: 10.00 - 40.00. "
                                  "Komórka ceny przyjmuje 10.00 - 12.00."
                               << 10.0 << 12.0;
    }
    void CostCellExplainsThePriceRange() {
        QFETCH(int, lang);
        QFETCH(int, row);
        QFETCH(QString, hint);
        QFETCH(double, min);
        QFETCH(double, max);
        // The language is set before the fixture, so the form is built in it.
        yac::SetCurrentLang(static_cast<std::uint8_t>(lang));
        TFixture f(CostStudy());
        f.AddScenario("P");
        QCOMPARE(f.FForm->ConjInfo_Grid->Hint(row, 0), hint);
        // The cost column's header cell has a hint as well.
        QVERIFY(!f.FForm->ConjInfo_Grid->Hint(0, 0).isEmpty());
        auto* spin = qobject_cast<QDoubleSpinBox*>(f.OpenEditor(row, 6));
        QVERIFY(spin != nullptr);
        QCOMPARE(spin->minimum(), min);
        QCOMPARE(spin->maximum(), max);
        f.Scen().CloseEditor();
        yac::SetCurrentLang(yac::LangEN);
    }

    void CopyKeepsTheNameRule() {
        TFixture f(PrefStudy());
        // Copying entry 0, the market, names the copy "copy of" plus the name and shows it.
        f.FForm->CopyScenario(0);
        QCOMPARE(f.FForm->ConjScen_ComboBox->currentIndex(), 1);
        QCOMPARE(f.FForm->ConjScen_ComboBox->currentText(), QStringLiteral("copy of Current market"));
        // In Polish the market's entry is translated, but the copy keeps the name it got in
        // English.
        yac::SetCurrentLang(yac::LangPL);
        f.FForm->SetLangSet();
        QCOMPARE(Items(*f.FForm->ConjScen_ComboBox), (QStringList{"Aktualny rynek", "copy of Current market"}));
        QCOMPARE(Items(*f.FForm->ConjScenComp_ComboBox),
                 (QStringList{"żaden", "Aktualny rynek", "copy of Current market"}));
        QCOMPARE(f.FForm->ConjScen_Group->title(), QStringLiteral("Scenariusze"));
        // A copy made now takes the Polish prefix "kopia".
        f.FForm->CopyScenario(1);
        QCOMPARE(Items(*f.FForm->ConjScen_ComboBox),
                 (QStringList{"Aktualny rynek", "copy of Current market", "kopia copy of Current market"}));
        // The comparison list equals the scenario list after its "none" entry.
        QCOMPARE(Items(*f.FForm->ConjScenComp_ComboBox).mid(1), Items(*f.FForm->ConjScen_ComboBox));
        QCOMPARE(f.FForm->ConjScen_ComboBox->currentIndex(), 2);
        QCOMPARE(f.Shown().FName, std::string("kopia copy of Current market"));
        // The menu offers every scenario in the current language.
        emit f.FForm->CopyScenario_Menu->aboutToShow();
        QStringList menu;
        for (QAction* action : f.FForm->CopyScenario_Menu->actions()) {
            menu << action->text();
        }
        QCOMPARE(menu, Items(*f.FForm->ConjScen_ComboBox));
    }

    void DeletingTheComparedScenarioResetsTheComparison() {
        TFixture f(PrefStudy());
        f.AddScenario("One");
        f.AddScenario("Two");
        QCOMPARE(f.FForm->ConjScen_ComboBox->currentIndex(), 2);
        // Entry 3 of the comparison list is "Two", the shown scenario itself, so every difference
        // is "-".
        f.FForm->ConjScenComp_ComboBox->setCurrentIndex(3); // compared with itself
        QVERIFY(f.FForm->ScenDiff() == f.FForm->ScenMain());
        QCOMPARE(Column(f.Pref(), 4), (QStringList{"Diff.", "-", "-", "-"}));
        // Yes confirms the question. Deleting the compared scenario sets the comparison back to
        // "none", hides the difference column and shows the scenario before it.
        f.FDialogs->PushAnswer(xr::TXRModalResult::Yes);
        f.FForm->DelScenario_Button->click();
        QCOMPARE(f.FDialogs->Calls().back().FText, std::string("Remove scenario \"Two\"... Are you sure?"));
        QCOMPARE(f.FForm->ConjScenComp_ComboBox->currentIndex(), 0);
        QVERIFY(f.FForm->ScenDiff() == nullptr);
        QCOMPARE(f.FForm->ConjScen_ComboBox->currentIndex(), 1);
        QCOMPARE(f.Shown().FName, std::string("One"));
        QCOMPARE(Items(*f.FForm->ConjScenComp_ComboBox), (QStringList{"none", "Current market", "One"}));
        QCOMPARE(f.Pref().ColWidth(4), 0);
        // Deleting the last saved scenario shows the current market; No keeps a scenario.
        f.FDialogs->PushAnswer(xr::TXRModalResult::No);
        f.FForm->DelScenario_Button->click();
        QCOMPARE(f.FForm->ConjScen_ComboBox->count(), 2);
        f.FDialogs->PushAnswer(xr::TXRModalResult::Yes);
        f.FForm->DelScenario_Button->click();
        QCOMPARE(f.FForm->ConjScen_ComboBox->currentIndex(), 0);
        QVERIFY(f.FForm->ScenMain() == f.FProject->FMarket.get());
    }

    // A scenario name that cannot be kept is refused with the reason, on adding and on renaming; the
    // lists stay as they were.
    void ScenarioNamesAreRefusedWithTheReason_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<bool>("rename");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason"); // a part of the message; empty: taken
        const int en = yac::LangEN;
        const int pl = yac::LangPL;
        // Three spaces trim to nothing.
        QTest::newRow("add empty") << en << false << "   "
                                   << "needs a name";
        // "one" clashes with the existing "One", so names are compared without case.
        QTest::newRow("add duplicate") << en << false << "one"
                                       << "exists already: one";
        // The market's own name counts as taken.
        QTest::newRow("add current market") << en << false << "Current market"
                                            << "exists already";
        // Characters outside the Windows-1250 code page are refused in either language; Polish
        // letters are in that code page.
        QTest::newRow("add check mark") << en << false << "Launch ✓"
                                        << "Windows-1250";
        QTest::newRow("add japanese") << pl << false << "日本"
                                      << "Windows-1250";
        QTest::newRow("add polish letters") << en << false << "Żółć"
                                            << "";
        QTest::newRow("rename empty") << en << true << ""
                                      << "needs a name";
        QTest::newRow("rename to another's name") << pl << true << "One"
                                                  << "już istnieje";
        // Renaming a scenario to the name it already has is taken.
        QTest::newRow("rename to its own name") << en << true << "Two"
                                                << "";
        QTest::newRow("rename check mark") << en << true << "✓"
                                           << "code page";
    }
    void ScenarioNamesAreRefusedWithTheReason() {
        QFETCH(int, lang);
        QFETCH(bool, rename);
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        TFixture f(PrefStudy());
        f.AddScenario("One");
        f.AddScenario("Two");
        const QStringList before = Items(*f.FForm->ConjScen_ComboBox);
        // The language is switched after the fixture, so only the dialog and its message use it.
        yac::SetCurrentLang(static_cast<std::uint8_t>(lang));
        f.FDialogs->PushText(typed.toStdString());
        (rename ? f.FForm->RenScenario_Button : f.FForm->AddScenario_Button)->click();
        yac::SetCurrentLang(yac::LangEN);
        const auto& last = f.FDialogs->Calls().back();
        // When the name is taken, the last call is the text dialog itself with no error box, and
        // the list grows on adding or keeps its size on renaming.
        if (reason.isEmpty()) {
            QVERIFY(last.FCall == xr::TXRScriptedDialogs::TCallKind::AskText);
            QCOMPARE(Items(*f.FForm->ConjScen_ComboBox).last(), rename ? typed : typed.trimmed());
            QCOMPARE(f.FForm->ConjScen_ComboBox->count(), before.size() + (rename ? 0 : 1));
            return;
        }
        // When refused, an error box's text contains the reason and both lists are as before.
        QVERIFY(last.FCall == xr::TXRScriptedDialogs::TCallKind::ErrorBox);
        QVERIFY2(QString::fromStdString(last.FText).contains(reason), last.FText.c_str());
        QCOMPARE(Items(*f.FForm->ConjScen_ComboBox), before);
        QCOMPARE(Items(*f.FForm->ConjScenComp_ComboBox).mid(1), before);
    }

    // Copies of one scenario get distinct names.
    void CopiesGetDistinctNames() {
        TFixture f(PrefStudy());
        // A second copy of the same scenario gets " (2)" after the name.
        f.FForm->CopyScenario(0);
        f.FForm->CopyScenario(0);
        QCOMPARE(Items(*f.FForm->ConjScen_ComboBox),
                 (QStringList{"Current market", "copy of Current market", "copy of Current market (2)"}));
    }

    void RenameAndEmptyNamesChangeOnlyWhatTheyShould() {
        TFixture f(PrefStudy());
        // A blank name adds nothing and leaves the report unmodified.
        f.FDialogs->PushText(std::string("   "));
        f.FForm->AddScenario_Button->click();
        QCOMPARE(f.FForm->ConjScen_ComboBox->count(), 1);
        QVERIFY(!f.FForm->ConjRep().FModified);
        f.AddScenario("Old");
        // Renaming trims the spaces and renames the entry in both lists.
        f.FDialogs->PushText(std::string("  New  "));
        f.FForm->RenScenario_Button->click();
        QCOMPARE(f.FDialogs->Calls().back().FText, std::string("Enter scenario new name"));
        QCOMPARE(Items(*f.FForm->ConjScen_ComboBox).last(), QStringLiteral("New"));
        QCOMPARE(Items(*f.FForm->ConjScenComp_ComboBox).last(), QStringLiteral("New"));
        // A cancelled text dialog, given as nullopt, keeps the name.
        f.FDialogs->PushText(std::nullopt);
        f.FForm->RenScenario_Button->click();
        QCOMPARE(f.Shown().FName, std::string("New"));
    }

    void BrandDifferencesAndTheirEmphasis() {
        TFixture f(PrefStudy());
        f.BuildS1();
        QCOMPARE(Column(f.Scen(), 4), (QStringList{"Brand", "A", "A", "B", " C"}));
        QCOMPARE(Column(f.Scen(), kSizeCol), (QStringList{"Size", "Small", "Large", "Medium", "Small"}));
        // Records 0 to 1 rate A 2 in either size and are split between A (S) and A (L), 1/6 each.
        // Record 5 prefers A (L) at 2.2, adding 1.9/6 to make 48.33 %. B keeps records 2 to 3
        // (33.33 %), and C wins record 4 with 3 (0.1/6, 1.67 %).
        QCOMPARE(Column(f.Pref(), 0), (QStringList{"Share", "16.67%", "48.33%", "33.33%", "1.67%"}));
        // Brand differences against the market: A +0.3167 (once for its run), B -0.3333, C +0.0167; the
        // positive sum is 0.3333, so only C (below 0.0333) is not bold.
        QCOMPARE(Column(f.Pref(), 4), (QStringList{"Diff.", "+31.67%", "^", "-33.33%", "+1.67%"}));
        // Green marks a gain, red a loss, and black the "^" row that carries no figure of its own.
        const bool bold[] = {true, false, true, false};
        const QColor colour[] = {QColor(0, 0x80, 0), QColor(Qt::black), QColor(0xFF, 0, 0), QColor(0, 0x80, 0)};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(f.Pref().IsBold(i + 1, 4), bold[i]);
            QCOMPARE(f.Pref().FontColor(i + 1, 4), colour[i]);
        }
        QCOMPARE(f.Pref().ColWidth(3), 5);
        QVERIFY(f.Pref().ColWidth(4) >= 70);
        // The bar's maximum follows the largest share, A (L).
        QCOMPARE(f.Pref().Bar(2, 2)->FMax, 58); // round(48.33) + 10
        // Group items: AC +33.33%, B -33.33%, both bold.
        QCOMPARE(Column(f.Groups(), 0), (QStringList{"Group", "Premium", "AC", "B"}));
        // The group's own row, Premium, has no figures.
        QCOMPARE(Column(f.Groups(), 2), (QStringList{"Share", "", "66.67%", "33.33%"}));
        QCOMPARE(Column(f.Groups(), 6), (QStringList{"Diff.", "", "+33.33%", "-33.33%"}));
        QVERIFY(f.Groups().IsBold(2, 6) && f.Groups().IsBold(3, 6));
        QCOMPARE(f.Groups().Bar(2, 4)->FMax, 100);
        QCOMPARE(f.Groups().Bar(2, 4)->FPos, 67);
    }

    void MeanUtilitiesShowWithTheAUBox() {
        TFixture f(PrefStudy());
        QCheckBox* au = f.FForm->PrefView()->ShowAU_CheckBox;
        // PrefStudy has mean utilities, so the box is shown, unlike in CostStudy.
        QVERIFY(au->isVisibleTo(f.FForm.get()));
        QCOMPARE(f.Pref().ColWidth(6), 0);
        au->click();
        // Once the box is checked, column 5 opens at 5 pixels wide before the AU columns.
        QCOMPARE(f.Pref().ColWidth(5), 5);
        // At least the default width, and the header "AU Total" whole.
        QVERIFY(f.Pref().ColWidth(6) >= 50);
        QVERIFY(f.Pref().ColWidth(6) >= f.Pref().TextWidth(f.Pref().Text(0, 6)) + 6);
        // The utilities are summed unweighted and divided by the summed weights: A's are 2, 2, 1, 1, 1,
        // 1.2 (8.2 / 6); B's 1, 1, 2, 2, 1.5, 1.5, of which records 2 to 5 (weights 4) choose it (7 / 4).
        QCOMPARE(Column(f.Pref(), 6), (QStringList{"AU Total", "1.37", "1.50", "-"}));
        QCOMPARE(Column(f.Pref(), 7), (QStringList{"AU P", "2.00", "1.75", "-"}));
        // NP divides the utilities of the records not choosing the brand by their weights. For A
        // that is 1 + 1 + 1 + 1.2 = 4.2 over 4, giving 1.05; for B it is 1 + 1 over 2, giving
        // 1.00.
        QCOMPARE(Column(f.Pref(), 8), (QStringList{"AU NP", "1.05", "1.00", "-"}));
        // Checked, the AU columns enter the copy text too.
        QVERIFY(f.FForm->PrefView()->ScenarioCopyText().startsWith(QStringLiteral("\tBrand\tSize\tShare\tAU Total")));
        // A second click hides them again.
        au->click();
        QCOMPARE(f.Pref().ColWidth(6), 0);
    }

    // Export to file writes the tab's tables (the shares as numeric percentage cells, the same figures as
    // the grid) as a workbook or CSV by the extension; Export all writes every scenario; a path that
    // cannot be written is said in an error box naming it and leaves nothing.
    void ExportsWriteTheTablesAndEveryScenario() {
        TFixture f(PrefStudy());
        f.BuildS1();
        const std::string folder = f.FFolder.path().toStdString() + "/";
        const kj::TKJConjScenario& shown = *f.FForm->ScenMain();

        // The file dialog's answer is queued, and the extension picks the format.
        f.FDialogs->PushFileName(folder + "tab.xlsx");
        f.FForm->ExportTable_MenuItem->trigger();
        std::optional<test::TXlsxBook> book = test::ReadXlsx(folder + "tab.xlsx");
        QVERIFY(book.has_value());
        const test::TXlsxSheet* pref = book->Sheet("Preferences");
        QVERIFY(pref != nullptr);
        QVERIFY(book->Sheet("About") != nullptr);
        // Row 1 holds headers and offers start at row 2. The share in column 3 is a numeric
        // fraction with a percent format, not text.
        QCOMPARE(pref->Cell(1, 3)->FText, std::string("Share"));
        for (int i = 0; i < shown.Count(); ++i) {
            const test::TXlsxCell* cell = pref->Cell(i + 2, 3);
            QVERIFY(cell != nullptr && cell->FNumber);
            QCOMPARE(cell->FValue, f.FForm->Session().Result(&shown).Offer(i).FPref);
            QCOMPARE(book->NumberFormat(cell->FStyle), std::string("0.00%"));
        }

        // Written in Polish, the CSV has semicolons, decimal commas, Polish headers and CRLF line
        // ends, with shares as plain numbers and no percent sign.
        yac::SetCurrentLang(yac::LangPL);
        f.FDialogs->PushFileName(folder + "tab.csv");
        f.FForm->ExportTable_MenuItem->trigger();
        yac::SetCurrentLang(yac::LangEN);
        std::ifstream csv(folder + "tab.csv", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(csv)), std::istreambuf_iterator<char>());
        QVERIFY2(text.find("Nr;Marka;Rozmiar;Udział;Różnica;ŚU ogółem;ŚU P;ŚU NP\r\n1;A;Mały;16,67;31,67;1,37;") !=
                     std::string::npos,
                 text.c_str());

        // Export all writes one workbook with its sheets in exactly this order.
        f.FDialogs->PushFileName(folder + "all.xlsx");
        f.FForm->ExportAll_MenuItem->trigger();
        book = test::ReadXlsx(folder + "all.xlsx");
        QVERIFY(book.has_value());
        QStringList names;
        for (const test::TXlsxSheet& sheet : book->FSheets) {
            names << QString::fromStdString(sheet.FName);
        }
        QCOMPARE(
            names.join(QLatin1Char('|')),
            QStringLiteral(
                "Attributes|Variables|Current market|Pref 0 Current market|Groups 0 Current market|Pref 1 S1|Groups 1 "
                "S1|Flex 0 1 Size|Flex 1 1 Size|SOB 0 Current market|SOB 1 S1|Comp 1 S1|About"));
        const test::TXlsxSheet* s1 = book->Sheet("Pref 1 S1");
        // The S1 sheet holds the same shares as the shown scenario.
        for (int i = 0; i < shown.Count(); ++i) {
            QCOMPARE(s1->Cell(i + 2, 3)->FValue, f.FForm->Session().Result(&shown).Offer(i).FPref);
        }

        const std::string blocked = folder + "tab.xlsx/inside.xlsx"; // a file stands where a folder would
        f.FDialogs->PushFileName(blocked);
        f.FForm->ExportAll_MenuItem->trigger();
        // The error box names the path that could not be written.
        QVERIFY(f.FDialogs->Calls().back().FCall == xr::TXRScriptedDialogs::TCallKind::ErrorBox);
        QVERIFY2(f.FDialogs->Calls().back().FText.find(blocked) != std::string::npos,
                 f.FDialogs->Calls().back().FText.c_str());
        // The earlier workbook is still a file after the failed export.
        QVERIFY(std::filesystem::is_regular_file(folder + "tab.xlsx"));
    }

    void BothCopyTextsExactly() {
        TFixture f(PrefStudy());
        f.BuildS1();
        // "^" stands on the second A offer, whose brand difference is given once on the run's
        // first row; the text ends with the weight note.
        QCOMPARE(f.FForm->PrefView()->ScenarioCopyText(), QStringLiteral("\tBrand\tSize\tShare\tDiff.\n"
                                                                         "1\tA\tSmall\t16.67%\t+31.67%\n"
                                                                         "2\tA\tLarge\t48.33%\t^\n"
                                                                         "3\tB\tMedium\t33.33%\t-33.33%\n"
                                                                         "4\t C\tSmall\t1.67%\t+1.67%\n"
                                                                         "Weight: Weight W. "));
        // The group row Premium carries no figures, only its trailing tab.
        QCOMPARE(f.FForm->PrefView()->GroupsCopyText(), QStringLiteral("Group\tShare\tDiff.\n"
                                                                       "Premium\t\n"
                                                                       "AC\t66.67%\t+33.33%\n"
                                                                       "B\t33.33%\t-33.33%\n"
                                                                       "Weight: Weight W. "));
        // Without a comparison, no difference column; the menu copies to the clipboard.
        f.FForm->ConjScenComp_ComboBox->setCurrentIndex(0);
        const QList<QAction*> actions = f.FForm->ConjTableCopy_Menu->actions();
        // Six entries: the scenario copy, a separator, the groups copy, a separator and the two
        // exports.
        QCOMPARE(actions.size(), 6);
        QCOMPARE(actions[0]->text(), QStringLiteral("Copy scenario to clipboard as TXT"));
        QVERIFY(actions[1]->isSeparator());
        // After the copies, the exports.
        QVERIFY(actions[3]->isSeparator());
        QCOMPARE(actions[4]->text(), QStringLiteral("Export to file..."));
        QCOMPARE(actions[5]->text(), QStringLiteral("Export all to XLSX..."));
        // Entry 2, the groups copy, puts the difference-free groups text on the clipboard.
        actions[2]->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Group\tShare\n"
                                                                      "Premium\n"
                                                                      "AC\t66.67%\n"
                                                                      "B\t33.33%\n"
                                                                      "Weight: Weight W. "));
    }

    void FilterAndLanguageRecomputeAtOnce() {
        TFixture f(PrefStudy());
        // A selected row must survive the recomputation.
        f.Scen().SelectCell(kB, 4);
        // Only region 1 (records 0, 1, 4, weighing 2.1 together): A 2/2.1, B 0.1/2.1 of the filtered sample.
        kj::TKJVarCAT* region = f.FProject->FVars->AtCAT(0);
        // The filter keeps the first region code and drops the second. The variable's filter is
        // rebuilt, then the variables' filter, before RefreshN simulates again.
        region->FValFilter = {1, 0};
        region->SetFilter();
        f.FProject->FVars->SetFilter();
        f.FForm->RefreshN();
        QCOMPARE(Column(f.Pref(), 0), (QStringList{"Share", "95.24%", "4.76%", "-"}));
        // The rows stayed: rewritten in place, the selection kept in both grids.
        QCOMPARE(f.Scen().CurrentRow(), kB);
        QCOMPARE(f.Pref().CurrentRow(), kB);
        // The copy footer now names the filter next to the weight.
        QVERIFY(f.FForm->PrefView()->GroupsCopyText().endsWith(QStringLiteral("\nWeight: Weight W. REGION: North; ")));
        yac::SetCurrentLang(yac::LangPL);
        xr::SetDecimalMark(',');
        f.FForm->SetLangSet();
        QCOMPARE(Column(f.Pref(), 0), (QStringList{"Udział", "95,24%", "4,76%", "-"}));
        QCOMPARE(f.Scen().Text(0, kSizeCol), QStringLiteral("Rozmiar"));
        QCOMPARE(f.Scen().Text(kA, kSizeCol), QStringLiteral("Mały"));
        QCOMPARE(f.FForm->AddScenario_Button->toolTip(), QStringLiteral("Dodaj / kopiuj istniejący scenariusz"));
        QCOMPARE(f.FForm->ConjR_PageControl->tabText(0), QStringLiteral("Preferencje"));
        // Of the whole sample (6 records): A 2/6, B 0.1/6.
        f.FProject->FShareBase = kj::TKJShareBase::Sample;
        f.FForm->RefreshN();
        QCOMPARE(Column(f.Pref(), 0), (QStringList{"Udział", "33,33%", "1,67%", "-"}));
        // init would restore the point anyway before the next test.
        xr::SetDecimalMark('.');
    }

    // No figure is cut in a result table, whatever the table font: every number column is as wide as
    // the widest figure it can hold (100.00 %, -100.00 %) and as those it holds.
    void NoFigureIsCut_data() {
        // The rows give table font sizes in points, passed to the fixture as the user's font size.
        QTest::addColumn<int>("points");
        QTest::newRow("8 pt") << 8;
        QTest::newRow("14 pt") << 14;
        QTest::newRow("20 pt") << 20;
    }
    void NoFigureIsCut() {
        QFETCH(int, points);
        TFixture f(PrefStudy(), points);
        f.BuildS1();
        // The whole sample behind one group item: its share reads 100.00%.
        for (int i = 0; i < f.Shown().Count(); ++i) {
            f.Shown().Offer(i)->FActive = f.Shown().Offer(i)->GetBrandLvl() != 1;
        }
        f.FForm->RefreshN();
        QVERIFY(Column(f.Groups(), 2).contains(QStringLiteral("100.00%")));
        for (const TKJVGrid* grid : {&f.Pref(), &f.Groups()}) {
            QStringList cut;
            for (int r = 0; r < grid->RowCount(); ++r) {
                for (int c = 0; c < grid->ColCount(); ++c) {
                    const QString text = grid->Text(r, c);
                    // Empty cells, hidden columns, merged base cells and rotated cells are not
                    // measured.
                    if (text.isEmpty() || grid->ColWidth(c) == 0 || grid->IsMergedBase(r, c) || grid->IsRotated(r, c)) {
                        continue;
                    }
                    // A cell needs its text's width, bold counted, plus 6; every column narrower
                    // than that is listed with the cell.
                    const int need = grid->TextWidth(text, grid->IsBold(r, c)) + 6;
                    if (need > grid->ColWidth(c)) {
                        cut << QStringLiteral("(%1,%2) %3: %4 > %5")
                                   .arg(r)
                                   .arg(c)
                                   .arg(text)
                                   .arg(need)
                                   .arg(grid->ColWidth(c));
                    }
                }
            }
            QVERIFY2(cut.isEmpty(), qPrintable(grid->objectName() + ": " + cut.join(QStringLiteral("; "))));
        }
    }

    void UserReportPageListsOffersAndPreviews() {
        TFixture f(PrefStudy());
        // The user report has fixed brand and size fields, a run-time input Price of 2, "Twice"
        // computing F4*2, and "Bad" with the equation "1/", which cannot be computed.
        f.FProject->FUserRep = std::make_unique<kj::TKJUserRep>();
        f.FProject->FUserRep->AddFixedFields({"[PL]Marka[EN]Brand", "[PL]Rozmiar[EN]Size"});
        auto rt = std::make_unique<kj::TKJUserRepField_InputRT>();
        rt->FName = "[PL]Cena[EN]Price";
        rt->FValue = 2;
        f.FProject->FUserRep->Add(std::move(rt));
        auto eq = std::make_unique<kj::TKJUserRepField_Equation>();
        eq->FName = "Twice";
        eq->FEquation = "F4*2";
        f.FProject->FUserRep->Add(std::move(eq));
        auto bad = std::make_unique<kj::TKJUserRepField_Equation>();
        bad->FName = "Bad";
        bad->FEquation = "1/";
        f.FProject->FUserRep->Add(std::move(bad));
        f.BuildS1();
        kjv::TKJVConjUserRepPage& page = *f.FForm->PrefView()->ConjRep_Page;
        // With a user report, the second sub-tab is shown.
        QVERIFY(f.FForm->PrefView()->ConjPrefSub_PageControl->isTabVisible(1));
        page.FillOfferList();
        // Every offer is listed, inactive ones included; the second A offer appears as "A (1)".
        QCOMPARE(Items(*page.ConjRepOffer_ComboBox), (QStringList{"A", "A (1)", "B", "C"}));
        // Nothing chosen yet: the preview stays empty.
        QCOMPARE(page.ConjRepPreview_Grid->RowCount(), 0);
        page.ConjRepOffer_ComboBox->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, so the signal is sent by hand.
        emit page.ConjRepOffer_ComboBox->activated(1);
        TKJVGrid& preview = *page.ConjRepPreview_Grid;
        // Seven rows with a merged header at row 0. F4 names Price's row, so "Twice" shows 2 · 2 =
        // 4.00.
        QCOMPARE(preview.RowCount(), 7);
        QCOMPARE(preview.Text(2, 1), QStringLiteral("Large")); // the chosen offer's size
        QCOMPARE(preview.Text(4, 1), QStringLiteral("2.00"));
        QCOMPARE(preview.Text(5, 1), QStringLiteral("4.00"));
        QCOMPARE(preview.Text(4, 2), QStringLiteral("F4"));
        QVERIFY(preview.IsMergedBase(0, 0));
        // Bad's failure shows the error label and puts a hint on its cell.
        QVERIFY(!page.ConjRepErr_Label->isHidden());
        QVERIFY(!preview.Hint(6, 1).isEmpty());
        // The run-time value is edited in place and the preview recalculated.
        auto* spin = qobject_cast<QDoubleSpinBox*>(OpenGridEditor(preview, 4, 1));
        QVERIFY(spin != nullptr);
        // 3.5 makes "Twice" 3.5 · 2 = 7.00 once the editor closes.
        spin->setValue(3.5);
        preview.CloseEditor();
        QCOMPARE(preview.Text(5, 1), QStringLiteral("7.00"));
        // Nothing else is editable there.
        QVERIFY(OpenGridEditor(preview, 5, 1) == nullptr);
    }

    // Offers chosen with the mouse, one after the other: the list keeps its entries and the chosen one,
    // and the preview follows each choice (the brand field names the offer's brand).
    void UserReportOfferChosenWithTheMouse() {
        TFixture f(PrefStudy());
        f.FProject->FUserRep = std::make_unique<kj::TKJUserRep>();
        f.FProject->FUserRep->AddFixedFields({"[PL]Marka[EN]Brand", "[PL]Rozmiar[EN]Size"});
        f.BuildS1();
        // The window must be active for real mouse clicks to reach the popup.
        f.FForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.FForm.get()));
        kjv::TKJVConjUserRepPage& page = *f.FForm->PrefView()->ConjRep_Page;
        f.FForm->PrefView()->ConjPrefSub_PageControl->setCurrentIndex(1);
        QComboBox& combo = *page.ConjRepOffer_ComboBox;
        QTRY_VERIFY(combo.isVisible());
        const struct {
            int FEntry;
            const char* FBrand;
            const char* FSize;
        } choices[] = {{1, "A", "Large"}, {3, "C", "Small"}, {0, "A", "Small"}, {2, "B", "Medium"}};
        for (const auto& choice : choices) {
            // Each round clicks the combo, waits for its list, then clicks the centre of the
            // chosen entry.
            QTest::mouseClick(&combo, Qt::LeftButton);
            QTRY_VERIFY(combo.view()->isVisible());
            QAbstractItemView& list = *combo.view();
            const QRect item = list.visualRect(list.model()->index(choice.FEntry, 0));
            QTest::qWait(QApplication::doubleClickInterval() + 50); // the popup ignores an early release
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, item.center());
            QTRY_VERIFY(!list.isVisible());
            // Queued events run so the preview is rebuilt from the choice.
            QCoreApplication::processEvents();
            QCOMPARE(Items(combo), (QStringList{"A", "A (1)", "B", "C"}));
            QCOMPARE(combo.currentIndex(), choice.FEntry);
            const TKJVGrid& preview = *page.ConjRepPreview_Grid;
            // Only the two fixed fields: four rows, the brand at row 1 and the size at row 2.
            QCOMPARE(preview.RowCount(), 4);
            QCOMPARE(preview.Text(1, 1), QString(choice.FBrand));
            QCOMPARE(preview.Text(2, 1), QString(choice.FSize));
        }
    }

    // The report dialogs start in the folder of the report held, else in the project's folder; never
    // in the program's folder.
    void ReportDialogsStartWhereTheReportIs() {
        TFixture f(PrefStudy());
        QDir(f.FFolder.path()).mkpath(QStringLiteral("study/reports"));
        QDir(f.FFolder.path()).mkpath(QStringLiteral("elsewhere"));
        const std::string study = f.FFolder.filePath(QStringLiteral("study")).toStdString() + "/";
        const std::string reports = f.FFolder.filePath(QStringLiteral("study/reports")).toStdString() + "/";
        const std::string elsewhere = f.FFolder.filePath(QStringLiteral("elsewhere")).toStdString() + "/";
        // The project's folder is set to "study", so a first save starts there.
        f.FProject->FProjectFolder = study;
        f.AddScenario("One");
        const struct {
            const char* FStep;
            bool FSaveAs;
            std::string FChosen; // the file the dialog answers
            std::string FStartsIn;
        } steps[] = {
            {"first save: the project's folder", false, reports + "a.zwp", study},
            {"save as: the folder of the report saved", true, elsewhere + "b.zwp", reports},
            {"save as again: where it went last", true, reports + "c.zwp", elsewhere},
        };
        // Each step queues the file chosen; the save dialog call's text is its start folder.
        for (const auto& step : steps) {
            f.FDialogs->PushFileName(step.FChosen);
            QVERIFY2(f.FForm->ConjRepSave(step.FSaveAs), step.FStep);
            QVERIFY2(f.FDialogs->Calls().back().FCall == xr::TXRScriptedDialogs::TCallKind::SaveFileName, step.FStep);
            QCOMPARE(f.FDialogs->Calls().back().FText, step.FStartsIn);
        }
        // After the last save, the start is where c.zwp went.
        QCOMPARE(f.FForm->ReportDialogFolder(), reports);
        QVERIFY(f.FForm->ReportDialogFolder() != f.FFolder.path().toStdString() + "/"); // not the program's
        // A report opened from elsewhere moves the start there.
        QVERIFY(f.FForm->ConjRepLoad(elsewhere + "b.zwp"));
        QCOMPARE(f.FForm->ReportDialogFolder(), elsewhere);
    }

    void SavedReportOpensWithTheSameScenarios() {
        TFixture f(PrefStudy());
        f.BuildS1();
        // A second scenario, named in both languages.
        f.AddScenario("[PL]Drugi[EN]Second");
        const std::string path = f.FFolder.filePath(QStringLiteral("r.zwp")).toStdString();
        f.FDialogs->PushFileName(path);
        QVERIFY(f.FForm->ConjRepSave(false));
        const xr::TXRScriptedDialogs::TCall& asked = f.FDialogs->Calls().back();
        QVERIFY(asked.FCall == xr::TXRScriptedDialogs::TCallKind::SaveFileName);
        QCOMPARE(asked.FCaption, std::string("Save Quantello report file"));
        QCOMPARE(asked.FFilter, std::string("Quantello report file (*.zwp)"));
        // The start folder of a new report is the project's folder.
        QCOMPARE(asked.FText, f.FProject->FProjectFolder); // a new report: the project's folder
        // Once saved, the report is unmodified and holds its file name.
        QVERIFY(!f.FForm->ConjRep().FModified);
        QCOMPARE(f.FForm->ConjRep().FFileName, path);

        // A second window on a fresh project opens the file.
        TFixture g(PrefStudy());
        QVERIFY(g.FForm->ConjRepLoad(path));
        QCOMPARE(Items(*g.FForm->ConjScen_ComboBox), (QStringList{"Current market", "S1", "Second"}));
        QCOMPARE(Items(*g.FForm->ConjScenComp_ComboBox), (QStringList{"none", "Current market", "S1", "Second"}));
        // After opening, the market is shown and nothing is compared.
        QCOMPARE(g.FForm->ConjScen_ComboBox->currentIndex(), 0);
        QCOMPARE(g.FForm->ConjScenComp_ComboBox->currentIndex(), 0);
        QCOMPARE(g.FForm->Session().ConjRep().FScenarioList.Count(), 2);
        const kj::TKJConjScenarioList& saved = f.FForm->ConjRep().FScenarioList;
        const kj::TKJConjScenarioList& opened = g.FForm->ConjRep().FScenarioList;
        QCOMPARE(opened.Count(), saved.Count());
        // Every scenario's name, offer count, active flags and levels match the saved ones.
        for (int s = 0; s < saved.Count(); ++s) {
            QCOMPARE(opened.At(s)->FName, saved.At(s)->FName);
            QCOMPARE(opened.At(s)->Count(), saved.At(s)->Count());
            for (int o = 0; o < saved.At(s)->Count(); ++o) {
                QCOMPARE(opened.At(s)->Offer(o)->FActive, saved.At(s)->Offer(o)->FActive);
                QCOMPARE(opened.At(s)->Offer(o)->FAttrLvl, saved.At(s)->Offer(o)->FAttrLvl);
            }
        }
        // Showing S1 gives its shares again.
        g.FForm->ConjScen_ComboBox->setCurrentIndex(1);
        QCOMPARE(Column(g.Pref(), 0), (QStringList{"Share", "16.67%", "48.33%", "33.33%", "1.67%"}));
        // The market window's report preview finds the shown scenario here.
        QVERIFY(g.FForm->Session().ScenMain() == g.FForm->ConjRep().FScenarioList.At(0));
    }

    void ReportOfAnotherSurveyOrMalformedIsRefused() {
        TFixture f(PrefStudy());
        f.AddScenario("Kept");
        // A report built from the project's attributes, holding one copy of the market.
        kj::TKJConjRep other(*f.FProject->FConj);
        other.FScenarioList.Add(std::make_unique<kj::TKJConjScenario>(*f.FProject->FMarket));
        const std::string otherPath = f.FFolder.filePath(QStringLiteral("other.zwp")).toStdString();
        // Written under survey ID OTHER-7 while the project's ID is S1, so the load fails and the
        // error names both IDs.
        kj::SaveSideFile(otherPath, kj::TFileKind::Report, other.MakeReportText("OTHER-7"), Password());
        QVERIFY(!f.FForm->ConjRepLoad(otherPath));
        QCOMPARE(f.FDialogs->Calls().back().FText,
                 std::string("Invalid survey identifier!\r\n\r\nOTHER-7 <> S1\r\n\r\nFile cannot be loaded."));
        // Malformed text: refused at its line and column.
        std::string text = other.MakeReportText("S1");
        // "Set ConjOffer" is 13 characters; dropping one "f" makes the text malformed.
        text.replace(text.find("Set ConjOffer"), 13, "Set ConjOfer");
        const std::string badPath = f.FFolder.filePath(QStringLiteral("bad.zwp")).toStdString();
        kj::SaveSideFile(badPath, kj::TFileKind::Report, text, Password());
        QVERIFY(!f.FForm->ConjRepLoad(badPath));
        QCOMPARE(f.FDialogs->Calls().back().FCall, xr::TXRScriptedDialogs::TCallKind::ErrorBox);
        const std::string& message = f.FDialogs->Calls().back().FText;
        // The error names the file and the line.
        QVERIFY2(message.find(badPath) != std::string::npos && message.find("line ") != std::string::npos,
                 message.c_str());
        // Nothing changed.
        QCOMPARE(Items(*f.FForm->ConjScen_ComboBox), (QStringList{"Current market", "Kept"}));
        QCOMPARE(f.FForm->ConjScen_ComboBox->currentIndex(), 1);
        QCOMPARE(f.Shown().FName, std::string("Kept"));
        QVERIFY(f.FForm->ConjRep().FModified);
        QVERIFY(f.FForm->Session().ScenMain() == &f.Shown());
    }

    // A report saved before the project lost a brand and an attribute opens; one warning, in the
    // current language, lists what was replaced and skipped with file, line and column.
    void ReportNamingWhatTheProjectLacksOpensWithOneWarning_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("brandNote");
        QTest::addColumn<QString>("attrNote");
        QTest::newRow("en") << int(yac::LangEN) << "The project has no brand \"BZ\""
                            << "Skipped the attribute \"COLOUR\"";
        QTest::newRow("pl") << int(yac::LangPL) << "Projekt nie zawiera marki \"BZ\""
                            << "Pominięto atrybut \"COLOUR\"";
    }
    void ReportNamingWhatTheProjectLacksOpensWithOneWarning() {
        QFETCH(int, lang);
        QFETCH(QString, brandNote);
        QFETCH(QString, attrNote);
        TFixture f(PrefStudy());
        kj::TKJConjRep other(*f.FProject->FConj);
        other.FScenarioList.Add(std::make_unique<kj::TKJConjScenario>(*f.FProject->FMarket));
        other.FScenarioList.At(0)->FName = "[PL]Stary[EN]Old";
        // The saved text is edited: brand ID "BA" (4 characters with quotes) becomes the unknown
        // "BZ", and "COLOUR" is added to the attribute ID list before its semicolon.
        std::string text = other.MakeReportText("S1");
        text.replace(text.find("\"BA\""), 4, "\"BZ\"");
        const auto ids = text.find("AttrIDs = ");
        text.replace(text.find(";", ids), 1, ", \"COLOUR\";");
        const std::string path = f.FFolder.filePath(QStringLiteral("old.zwp")).toStdString();
        kj::SaveSideFile(path, kj::TFileKind::Report, text, Password());
        // Only the load runs in the row's language.
        yac::SetCurrentLang(static_cast<std::uint8_t>(lang));
        QVERIFY(f.FForm->ConjRepLoad(path));
        yac::SetCurrentLang(yac::LangEN);
        // One dialog in all, the warning, and the load still returns true.
        QCOMPARE(f.FDialogs->Calls().size(), std::size_t{1});
        const auto& call = f.FDialogs->Calls().back();
        QCOMPARE(call.FType, xr::TXRMsgDlgType::Warning);
        const QString message = QString::fromStdString(call.FText);
        QVERIFY2(message.contains(brandNote) && message.contains(attrNote), qPrintable(message));
        QVERIFY2(message.contains(QString::fromStdString(path)), qPrintable(message));
        // The position is given in the current language.
        QVERIFY2(message.contains(lang == yac::LangPL ? "wiersz 8, kolumna 20" : "line 8, column 20"),
                 qPrintable(message));
        QCOMPARE(f.FForm->ConjScen_ComboBox->count(), 2);
        // The scenario name shows the current language's part of its tags.
        QCOMPARE(f.FForm->ConjScen_ComboBox->itemText(1), lang == yac::LangPL ? QString("Stary") : QString("Old"));
        // The offer with the unknown brand ends at brand level 0.
        QCOMPARE(f.FForm->ConjRep().FScenarioList.At(0)->Offer(0)->GetBrandLvl(), 0);
    }

    // With every scenario deleted, the question on closing says that the report is now empty (and which
    // file saving would empty); with scenarios left it asks as before.
    void EmptiedReportIsNamedSoWhenAskedToSave_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QString>("question");
        QTest::newRow("all deleted, en") << int(yac::LangEN) << 2 << "no longer holds any scenario";
        QTest::newRow("all deleted, pl") << int(yac::LangPL) << 2 << "nie zawiera już żadnego scenariusza";
        QTest::newRow("one left, en") << int(yac::LangEN) << 1 << "have changed and are not saved";
    }
    void EmptiedReportIsNamedSoWhenAskedToSave() {
        QFETCH(int, lang);
        QFETCH(int, deleted);
        QFETCH(QString, question);
        TFixture f(PrefStudy());
        f.AddScenario("One");
        f.AddScenario("Two");
        const std::string path = f.FFolder.filePath(QStringLiteral("r.zwp")).toStdString();
        // A first save gives the report its file, which the question about the emptied report
        // names.
        f.FDialogs->PushFileName(path);
        QVERIFY(f.FForm->ConjRepSave(false));
        // Each deletion is confirmed with a queued Yes.
        for (int i = 0; i < deleted; ++i) {
            f.FDialogs->PushAnswer(xr::TXRModalResult::Yes);
            f.FForm->DelScenario_Button->click();
        }
        yac::SetCurrentLang(static_cast<std::uint8_t>(lang));
        // Cancel answers the question, so QuerySaveChanges returns false.
        f.FDialogs->PushAnswer(xr::TXRModalResult::Cancel);
        QVERIFY(!f.FForm->QuerySaveChanges());
        yac::SetCurrentLang(yac::LangEN);
        const QString asked = QString::fromStdString(f.FDialogs->Calls().back().FText);
        QVERIFY2(asked.contains(question), qPrintable(asked));
        // The file's path appears only when both scenarios are gone.
        QCOMPARE(asked.contains(QString::fromStdString(path)), deleted == 2);
    }

    void UnsavedChangesAreAskedAboutOnClose_data() {
        // Each row gives the answer to the question, whether a file name is queued for the save
        // dialog, whether the window closes and whether the file is written.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("fileChosen");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("written");
        QTest::newRow("save") << int(xr::TXRModalResult::Save) << true << true << true;
        QTest::newRow("save, file dialog cancelled") << int(xr::TXRModalResult::Save) << false << false << false;
        QTest::newRow("don't save") << int(xr::TXRModalResult::DontSave) << false << true << false;
        QTest::newRow("cancel") << int(xr::TXRModalResult::Cancel) << false << false << false;
    }
    void UnsavedChangesAreAskedAboutOnClose() {
        QFETCH(int, answer);
        QFETCH(bool, fileChosen);
        QFETCH(bool, closes);
        QFETCH(bool, written);
        TFixture f(PrefStudy());
        // Unchanged: closes without a question.
        QVERIFY(f.FForm->QuerySaveChanges());
        QVERIFY(f.FDialogs->Calls().empty());
        f.AddScenario("S1");
        // Clear drops the calls made so far, so the question is the first call.
        f.FDialogs->Clear();
        const QString path = f.FFolder.filePath(QStringLiteral("closing.zwp"));
        f.FDialogs->PushAnswer(static_cast<xr::TXRModalResult>(answer));
        // Save needs a file name from the dialog. With none queued, the row stands for a cancelled
        // dialog and the window stays open.
        if (fileChosen) {
            f.FDialogs->PushFileName(path.toStdString());
        }
        // close() runs the question and returns whether the window closed.
        QCOMPARE(f.FForm->close(), closes);
        QCOMPARE(f.FForm->isVisible(), !closes);
        const xr::TXRScriptedDialogs::TCall& question = f.FDialogs->Calls().front();
        QCOMPARE(question.FText, std::string("The report's scenarios have changed and are not saved.\r\n\r\nDo you "
                                             "want to save the report?"));
        QCOMPARE(question.FButtons, xr::TXRMsgDlgButtons(xr::mbSave | xr::mbDontSave | xr::mbCancel));
        QCOMPARE(QFile::exists(path), written);
        // Only a written report is unmodified afterwards.
        QCOMPARE(f.FForm->ConjRep().FModified, !written);
    }

    void PasteIsRefusedSilently() {
        TFixture f(PrefStudy());
        f.AddScenario("S1");
        f.FDialogs->Clear();
        // Several tab- and newline-separated cells on the clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("Large\tLarge\nSmall"));
        f.Scen().SelectCell(kA, kSizeCol);
        f.Scen().setFocus();
        // Ctrl+V on the editable size cell asks nothing, changes nothing and opens no editor.
        QTest::keyClick(&f.Scen(), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(f.FDialogs->Calls().empty());
        QCOMPARE(f.Scen().Text(kA, kSizeCol), QStringLiteral("Small"));
        QCOMPARE(f.Shown().Offer(0)->FAttrLvl[1], 0.0);
        QVERIFY(!f.Scen().IsEditing());
    }

    void RowsAndScrollingStayTogether() {
        TFixture f(PrefStudy());
        f.AddScenario("S1");
        // Forty "+" clicks on A make 43 offers, more than the grid shows at once.
        for (int i = 0; i < 40; ++i) {
            emit f.Scen().ButtonClicked(kA, 2);
        }
        QCOMPARE(f.Pref().RowCount(), f.Scen().RowCount());
        // Selection is mirrored both ways between the grids.
        f.Scen().SelectCell(7, kSizeCol);
        QCOMPARE(f.Pref().CurrentRow(), 7);
        f.Pref().SelectRow(9);
        QCOMPARE(f.Scen().CurrentRow(), 9);
        QApplication::processEvents(); // the views lay their rows out
        // Scrolling the scenario grid scrolls the results to the same top row.
        f.Scen().SetTopRow(12);
        QCOMPARE(f.Pref().TopRow(), f.Scen().TopRow());
        QVERIFY(f.Scen().TopRow() > 1);
        // The result pane keeps its least width.
        f.FForm->resize(700, 500);
        QApplication::processEvents();
        QVERIFY(f.FForm->ConjR_PageControl->width() >= 430 - 10);
    }

    // The divider between the scenario grid and the results stays where the user drags it, through a
    // resize, a refill and a new window; until then the scenario pane takes what its grid needs.
    void DividerStaysWhereDragged() {
        // The kept width is shared by all windows of the class, so it is cleared before and after.
        TKJVConjMain_Form::KeptScenarioPaneWidth() = 0;
        {
            TFixture f(PrefStudy());
            QSplitter& panes = *f.FForm->ConjPanes_Splitter;
            // Before any drag, the first pane has its fitted width.
            const int fitted = panes.sizes().value(0);
            QVERIFY(fitted > 0);
            panes.setSizes({fitted + 57, panes.width() - fitted - 57});
            // setSizes does not emit splitterMoved, so the signal is sent by hand to mark the
            // width as the user's.
            emit panes.splitterMoved(fitted + 57, 1);
            f.FForm->resize(f.FForm->width() + 100, f.FForm->height());
            QApplication::processEvents();
            f.AddScenario("S1");
            // A resize and an added scenario, which refills the grid, leave the first pane 57
            // pixels wider than fitted.
            QCOMPARE(panes.sizes().value(0), fitted + 57);
        }
        TFixture again(PrefStudy());
        QApplication::processEvents();
        // A new window takes the kept width.
        QCOMPARE(again.FForm->ConjPanes_Splitter->sizes().value(0), TKJVConjMain_Form::KeptScenarioPaneWidth());
        TKJVConjMain_Form::KeptScenarioPaneWidth() = 0;
    }

    void EveryButtonHasANameAndATip() {
        TFixture f(PrefStudy());
        f.AddScenario("S1");
        for (QToolButton* button : f.FForm->findChildren<QToolButton*>()) {
            // Hidden buttons and Qt's own, named "qt_...", are skipped.
            if (!button->isVisibleTo(f.FForm.get()) || button->objectName().startsWith(QStringLiteral("qt_"))) {
                continue;
            }
            QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(button->objectName()));
            QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
        }
        for (TKJVGrid* grid : f.FForm->findChildren<TKJVGrid*>()) {
            QVERIFY2(!grid->accessibleName().isEmpty(), qPrintable(grid->objectName()));
        }
        // Cells read out their text, and the buttons in cells what they do.
        const QAbstractItemModel& model = *f.Scen().model();
        QCOMPARE(model.data(model.index(kA, kSizeCol), Qt::AccessibleTextRole).toString(), QStringLiteral("Small"));
        QCOMPARE(model.data(model.index(kA, 2), Qt::AccessibleTextRole).toString(), QStringLiteral("Add offer copy"));
        QCOMPARE(model.data(model.index(kC, 4), Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("The brand is not on the market"));
    }
};

// QTEST_MAIN creates the application and runs every private slot; the moc include is needed
// because Q_OBJECT is declared in this source file.
QTEST_MAIN(KJVConjFormTest)
#include "KJVConjFormTest.moc"
