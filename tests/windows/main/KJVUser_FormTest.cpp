// The user settings window: preview follows the controls, Cancel stores nothing, OK stores everything,
// a bad epsilon keeps the window open; captions follow the language.

#include "windows/main/KJVUser_Form.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

#include "model/settings/KJUser.h"
#include "windows/grid/KJVGrid.h"
#include "xr/XRDialogs.h"
#include "xr/XRLocale.h"
#include "yac/YACLangStr.h"

using kj::TKJVUser;
using kjv::TKJVUserMain_Form;

namespace {

// Finds a child widget by type and object name. A missing one aborts the whole run through qFatal,
// because every following step would dereference it.
template <typename T>
T* Child(QWidget& AForm, const char* AName) {
    T* widget = AForm.findChild<T*>(QString::fromLatin1(AName));
    if (widget == nullptr) {
        qFatal("missing child %s", AName);
    }
    return widget;
}

// Uses a real mouse click, so the button's clicked signal and the dialog's accept or reject
// handling run just as they would for a user.
void Click(QWidget& AForm, const char* AButton) {
    QTest::mouseClick(Child<QPushButton>(AForm, AButton), Qt::LeftButton);
}

} // namespace

class KJVUser_FormTest : public QObject {
    Q_OBJECT

private slots:
    // Several tests change the language and the decimal mark, while the expected texts assume
    // English and a point, so both are reset before each test.
    void init() {
        yac::SetCurrentLang(yac::LangEN);
        xr::SetDecimalMark('.');
    }

    // A new form shows the values from the profile. The preview grid is filled with sample
    // captions, and its look follows the profile's font size.
    void ControlsShowTheSettings() {
        TKJVUser user;
        user.FFontSize = 12;
        TKJVUserMain_Form form(user);
        QCOMPARE(Child<QSpinBox>(form, "FontSize_Spin")->value(), 12);
        QCOMPARE(Child<QSpinBox>(form, "FilterNW_Spin")->value(), 200);
        // The spin box steps by 5, but a typed value that is off the step is still accepted
        // exactly (see TypedNumbersAreTakenExactlyOrRefused).
        QCOMPARE(Child<QSpinBox>(form, "FilterNW_Spin")->singleStep(), 5);
        QCOMPARE(Child<QSpinBox>(form, "RowSize_Spin")->minimum(), 16);
        QCOMPARE(Child<QLineEdit>(form, "CalcEpsilon_Edit")->text(), QStringLiteral("0.001"));
        QCOMPARE(form.PreviewGrid()->Text(0, 1), QStringLiteral("Column 1"));
        QCOMPARE(form.PreviewGrid()->Text(3, 2), QStringLiteral("Cell [2,3]"));
        QCOMPARE(form.PreviewGrid()->Text(5, 0), QStringLiteral("5"));
        QCOMPARE(form.PreviewGrid()->Look().FFontSize, 12);
    }

    // The epsilon is shown with the current decimal mark and rounded to at most eight decimals:
    // 0.000000016 becomes 0.00000002. Zero shows as a bare "0".
    void EpsilonIsShownWithTheLocaleMark_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<char>("mark");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default, point") << 0.001 << '.' << QStringLiteral("0.001");
        QTest::newRow("default, comma") << 0.001 << ',' << QStringLiteral("0,001");
        QTest::newRow("eight decimals") << 0.000000016 << '.' << QStringLiteral("0.00000002");
        // "0" with no decimal mark shows that trailing zeros are dropped.
        QTest::newRow("zero") << 0.0 << '.' << QStringLiteral("0");
    }
    void EpsilonIsShownWithTheLocaleMark() {
        QFETCH(double, value);
        QFETCH(char, mark);
        QFETCH(QString, expected);
        xr::SetDecimalMark(mark);
        QCOMPARE(TKJVUserMain_Form::EpsilonDisplayText(value), expected);
    }

    // Changes reach the preview straight away but are stored in the profile only on OK.
    void CancelAfterChangesLeavesTheSettingsUnchanged() {
        TKJVUser user;
        TKJVUserMain_Form form(user);
        Child<QSpinBox>(form, "FontSize_Spin")->setValue(14);
        Child<QSpinBox>(form, "RowSize_Spin")->setValue(30);
        // Sets the colour directly, without opening a colour dialog.
        form.SetFixedColor(QColor(10, 20, 30));
        Child<QLineEdit>(form, "CalcEpsilon_Edit")->setText(QStringLiteral("0.5"));
        // The preview shows the change...
        QCOMPARE(form.PreviewGrid()->Look().FFontSize, 14);
        QCOMPARE(form.PreviewGrid()->Look().FRowSize, 30);
        QCOMPARE(kjv::ToQColor(form.PreviewGrid()->Look().FFixedColor), QColor(10, 20, 30));
        Click(form, "Cancel_Button");
        QCOMPARE(form.result(), int(QDialog::Rejected));
        // ...the settings do not.
        QCOMPARE(user.FFontSize, 8);
        QCOMPARE(user.FRowSize, 18);
        QCOMPARE(user.FFixedColor, kj::ColorRGB(235, 240, 245));
        QCOMPARE(user.FCalcEpsilon, 0.001);
    }

    void OkStoresEveryValue() {
        TKJVUser user;
        TKJVUserMain_Form form(user);
        // The epsilon is typed with a comma while the mark is a point, and 0.0025 is still stored,
        // so either mark is accepted on input.
        Child<QLineEdit>(form, "CalcEpsilon_Edit")->setText(QStringLiteral("0,0025"));
        Child<QSpinBox>(form, "FilterNW_Spin")->setValue(300);
        Child<QSpinBox>(form, "FilterNA_Spin")->setValue(100);
        Child<QSpinBox>(form, "OfferNW_Spin")->setValue(60);
        Child<QSpinBox>(form, "OfferNA_Spin")->setValue(25);
        Child<QSpinBox>(form, "FontSize_Spin")->setValue(10);
        Child<QSpinBox>(form, "RowSize_Spin")->setValue(20);
        Child<QSpinBox>(form, "Threads_Spin")->setValue(3);
        form.SetFixedColor(QColor(1, 2, 3));
        form.SetActiveRowColor(QColor(4, 5, 6));
        // Index 1 of the share-base combo corresponds to TKJShareBase::Sample.
        Child<QComboBox>(form, "ShareBase_Combo")->setCurrentIndex(1);
        Click(form, "Accept_Button");
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(user.FCalcEpsilon, 0.0025);
        QCOMPARE(user.FFilterNW, 300);
        QCOMPARE(user.FFilterNA, 100);
        QCOMPARE(user.FOfferNW, 60);
        QCOMPARE(user.FOfferNA, 25);
        QCOMPARE(user.FFontSize, 10);
        QCOMPARE(user.FRowSize, 20);
        QCOMPARE(user.FThreads, 3);
        QCOMPARE(user.FFixedColor, kj::ColorRGB(1, 2, 3));
        QCOMPARE(user.FActiveRowColor, kj::ColorRGB(4, 5, 6));
        QCOMPARE(user.FShareBase, kj::TKJShareBase::Sample);
        // Shown again, the window offers the stored base.
        TKJVUserMain_Form again(user);
        QCOMPARE(Child<QComboBox>(again, "ShareBase_Combo")->currentIndex(), 1);
    }

    // The share base: its two choices, accessible name and tooltip in both languages.
    void ShareBaseChoiceInBothLanguages() {
        // One case per language: the language, both item texts, and the combo's accessible name.
        struct TCase {
            std::uint8_t FLang;
            const char* FItems[2];
            const char* FName;
        };
        const TCase cases[] = {{yac::LangEN, {"the filtered sample", "the whole sample"}, "Shares of"},
                               {yac::LangPL, {"przefiltrowanej próby", "całej próby"}, "Udziały z"}};
        for (const TCase& c : cases) {
            yac::SetCurrentLang(c.FLang);
            TKJVUser user;
            TKJVUserMain_Form form(user);
            auto* combo = Child<QComboBox>(form, "ShareBase_Combo");
            QCOMPARE(combo->currentIndex(), 0);
            QCOMPARE(combo->count(), 2);
            QCOMPARE(combo->itemText(0), QString::fromUtf8(c.FItems[0]));
            QCOMPARE(combo->itemText(1), QString::fromUtf8(c.FItems[1]));
            QCOMPARE(combo->accessibleName(), QString::fromUtf8(c.FName));
            // Only the first eight characters of the first item are matched, ignoring case, so the
            // tooltip may capitalise or inflect the rest of the phrase.
            QVERIFY(combo->toolTip().contains(QString::fromUtf8(c.FItems[0]).left(8), Qt::CaseInsensitive));
        }
        // Puts English back, because the loop leaves the last case's language in force.
        yac::SetCurrentLang(yac::LangEN);
    }

    void BadEpsilonStoresNothingAndKeepsTheWindowOpen() {
        // While this scope lives, each message the form shows is recorded in dialogs->Calls() for
        // the test to count and read.
        xr::TXRScriptedDialogsScope dialogs;
        TKJVUser user;
        TKJVUserMain_Form form(user);
        // The form is shown so that isVisible can tell whether OK closed it.
        form.show();
        Child<QLineEdit>(form, "CalcEpsilon_Edit")->setText(QStringLiteral("1.2.3"));
        // A valid change next to the bad epsilon shows that OK stores nothing at all, not just the
        // valid parts.
        Child<QSpinBox>(form, "FontSize_Spin")->setValue(16);
        Click(form, "Accept_Button");
        QVERIFY(form.isVisible());
        QCOMPARE(user.FFontSize, 8);
        QCOMPARE(user.FCalcEpsilon, 0.001);
        // Exactly one message is shown, and it quotes the typed text.
        QCOMPARE(dialogs->Calls().size(), std::size_t(1));
        QVERIFY(dialogs->Calls()[0].FText.find("1.2.3") != std::string::npos);
    }

    // A number typed into a box is taken exactly or refused visibly: out of the range or not a whole
    // number, the text stays as typed (leaving the box puts nothing back), the box is marked with the
    // reason, OK names the box and the text and stores nothing; a number within the range is taken as is.
    void TypedNumbersAreTakenExactlyOrRefused_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        // Each row gives a box's object name, the text typed into it, and whether that text is
        // accepted.
        QTest::newRow("N warning above the range") << "FilterNW_Spin"
                                                   << "5000" << false;
        QTest::newRow("N alert below the range") << "OfferNA_Spin"
                                                 << "-5" << false;
        QTest::newRow("font size below the range") << "FontSize_Spin"
                                                   << "3" << false;
        QTest::newRow("row height not whole") << "RowSize_Spin"
                                              << "20.5" << false;
        QTest::newRow("threads not a number") << "Threads_Spin"
                                              << "abc" << false;
        // 203 is off the step of 5 but within the range, so it is accepted exactly rather than
        // rounded to a step.
        QTest::newRow("N warning off the step, in range") << "FilterNW_Spin"
                                                          << "203" << true;
        QTest::newRow("row height in range") << "RowSize_Spin"
                                             << "45" << true;
    }
    void TypedNumbersAreTakenExactlyOrRefused() {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        xr::TXRScriptedDialogsScope dialogs;
        TKJVUser user;
        // A copy taken before the form exists, for comparison after a refused OK.
        const TKJVUser before = user;
        TKJVUserMain_Form form(user);
        form.show();
        // Waits until the window is exposed, so that focus and key events reach the spin box.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* spin = Child<QSpinBox>(form, box.toLatin1().constData());
        auto* pages = form.findChild<QTabWidget*>(QStringLiteral("Pages"));
        // Selects the tab that holds the box, because a box on a hidden tab cannot take focus or
        // keys.
        for (int i = 0; i < pages->count(); ++i) {
            if (pages->widget(i)->isAncestorOf(spin)) {
                pages->setCurrentIndex(i);
            }
        }
        spin->setFocus();
        // Selects everything first, so the typed text replaces the current value instead of adding
        // to it.
        spin->selectAll();
        QTest::keyClicks(spin, typed);
        pages->setCurrentIndex(pages->currentIndex() == 0 ? 1 : 0); // leave the box and hide it
        // This assumes two tabs: the first switch moves focus off the box, and the second switch
        // toggles back to the box's tab so it is visible again.
        pages->setCurrentIndex(pages->indexOf(pages->currentWidget()) == 0 ? 1 : 0);
        QVERIFY(spin->isVisible());
        // Leaving the box did not clamp, round or restore its text.
        QCOMPARE(spin->text(), typed);
        if (!taken) {
            // A refused box carries the typed text in its tooltip as the reason.
            QVERIFY2(spin->toolTip().contains(typed), qPrintable(spin->toolTip()));
        }
        Click(form, "Accept_Button");
        if (taken) {
            QVERIFY(!form.isVisible());
            // An accepted value reads back as the same digits that were typed.
            QCOMPARE(QString::number(spin->value()), typed);
            QVERIFY(dialogs->Calls().empty());
            return;
        }
        QVERIFY(form.isVisible());
        QCOMPARE(spin->text(), typed);
        QCOMPARE(dialogs->Calls().size(), std::size_t(1));
        QVERIFY(dialogs->Calls()[0].FText.find(typed.toStdString()) != std::string::npos);
        // None of the numeric fields changed, whichever box was typed into.
        QCOMPARE(user.FFilterNW, before.FFilterNW);
        QCOMPARE(user.FOfferNA, before.FOfferNA);
        QCOMPARE(user.FFontSize, before.FFontSize);
        QCOMPARE(user.FRowSize, before.FRowSize);
        QCOMPARE(user.FThreads, before.FThreads);
    }

    // The threads of the settings file, 0 shown as every core; the spin box is named and explained in
    // both languages, and only OK stores a change.
    void ThreadsAreShownAndNamedInBothLanguages_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("everyCore");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hintStart");
        QTest::newRow("en") << int(yac::LangEN) << QStringLiteral("every core")
                            << QStringLiteral("Number of calculation threads") << QStringLiteral("How many threads");
        QTest::newRow("pl") << int(yac::LangPL) << QStringLiteral("wszystkie rdzenie")
                            << QStringLiteral("Liczba wątków obliczeń") << QStringLiteral("Na ilu wątkach");
    }
    void ThreadsAreShownAndNamedInBothLanguages() {
        QFETCH(int, lang);
        QFETCH(QString, everyCore);
        QFETCH(QString, name);
        QFETCH(QString, hintStart);
        yac::SetCurrentLang(static_cast<std::uint8_t>(lang));
        TKJVUser user;
        TKJVUserMain_Form form(user);
        auto* spin = Child<QSpinBox>(form, "Threads_Spin");
        // The default 0 is shown as the localised every-core text rather than as a number.
        QCOMPARE(spin->value(), 0);
        QCOMPARE(spin->text(), everyCore);
        // The box must be wider than the every-core text, so that the text is not cut off.
        QVERIFY(spin->minimumWidth() > spin->fontMetrics().horizontalAdvance(everyCore)); // not cut off
        QCOMPARE(spin->minimum(), TKJVUser::kThreadsMin);
        QCOMPARE(spin->maximum(), TKJVUser::kThreadsMax);
        QCOMPARE(spin->accessibleName(), name);
        QVERIFY2(spin->toolTip().startsWith(hintStart), qPrintable(spin->toolTip()));
        // The tooltip names the environment variable that also sets the thread count.
        QVERIFY(spin->toolTip().contains(QStringLiteral("QUANTELLO_THREADS")));
        spin->setValue(4);
        QCOMPARE(spin->text(), QStringLiteral("4"));
        // Cancel discards the 4 that was set.
        Click(form, "Cancel_Button");
        QCOMPARE(user.FThreads, 0);

        // A second form over a profile holding 2 opens at 2. Setting 0 and pressing OK stores 0,
        // so 0 is a value that can be stored, not only a default.
        user.FThreads = 2;
        TKJVUserMain_Form again(user);
        QCOMPARE(Child<QSpinBox>(again, "Threads_Spin")->value(), 2);
        Child<QSpinBox>(again, "Threads_Spin")->setValue(0);
        Click(again, "Accept_Button");
        QCOMPARE(user.FThreads, 0);
    }

    void CaptionsFollowTheLanguage() {
        yac::SetCurrentLang(yac::LangPL);
        TKJVUser user;
        TKJVUserMain_Form form(user);
        // The title begins with a space in both languages.
        QCOMPARE(form.windowTitle(), QStringLiteral(" Ustawienia użytkownika..."));
        auto* pages = Child<QTabWidget>(form, "Pages");
        QCOMPARE(pages->tabText(0), QStringLiteral("Obliczenia"));
        QCOMPARE(pages->tabText(1), QStringLiteral("Tabela"));
        QCOMPARE(form.PreviewGrid()->Text(1, 1), QStringLiteral("Komórka [1,1]"));
        yac::SetCurrentLang(yac::LangEN);
        // An open form takes the new language only when SetLangSet is called; before that call it
        // still shows Polish captions.
        form.SetLangSet();
        QCOMPARE(form.windowTitle(), QStringLiteral(" User settings..."));
        QCOMPARE(pages->tabText(0), QStringLiteral("Calculation"));
    }
};

QTEST_MAIN(KJVUser_FormTest)
#include "KJVUser_FormTest.moc"
