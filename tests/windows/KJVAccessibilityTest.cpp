// What a screen reader is told, window by window, in both languages: the main window over the demo
// project with its filter panel and each analysis window (the conjoint window on every tab, with the
// mean utilities shown), the project picker, the settings window and the name dialog are walked through
// the accessibility interface. Every control visible to the reader must have a name; every table grid
// must have column headers (its fixed rows, not data rows) with at least one named; every check-box
// cell must be a check box that reports whether it is checked.
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "model/files/KJFileKinds.h"
#include "model/settings/KJUser.h"
#include "windows/common/KJVGroupInput_Form.h"
#include "windows/conjoint/KJVConjPref.h"
#include "windows/conjoint/KJVConj_Form.h"
#include "windows/grid/KJVGrid.h"
#include "windows/main/KJVBinFiles_Form.h"
#include "windows/main/KJVUser_Form.h"
#include "windows/main/KJV_Form.h"
#include "windows/main/KJV_FormProject.h"
#include "windows/market/KJVMarket_Form.h"
#include "xr/XRDialogs.h"
#include "xr/XRLocale.h"
#include "yac/YACLangStr.h"

using kjv::TKJVGrid;

namespace {

// The demo project is taken from the build tree, with the extension choosing which of its files.
QString DemoFile(const char* AExt) {
    return QStringLiteral(QUANTELLO_BINARY_DIR "/projects/demo/demo.") + QLatin1String(AExt);
}

// Roles of what the user operates; each needs a name of its own.
bool IsControl(QAccessible::Role ARole) {
    switch (ARole) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Table:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Chart:
        return true;
    default:
        return false;
    }
}

// Roles whose toolkit name falls back on what they show (the chosen entry, the typed text); they need a
// name of their own or a label that names them.
bool NeedsOwnName(QAccessible::Role ARole) {
    switch (ARole) {
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::Table:
    case QAccessible::List:
    case QAccessible::Tree:
        return true;
    default:
        return false;
    }
}

// An interface with no widget behind it, such as a grid cell, passes. A widget passes with a
// non-blank accessibleName of its own, or otherwise with at least one Label relation.
bool HasOwnName(QAccessibleInterface* AIface) {
    const auto* widget = qobject_cast<const QWidget*>(AIface->object());
    if (widget == nullptr || !widget->accessibleName().trimmed().isEmpty()) {
        return true;
    }
    return !AIface->relations(QAccessible::Label).isEmpty();
}

// The class and object name, or "(cell)" when there is no object, plus the numeric role, so each
// fault can be traced to a widget.
QString Describe(QAccessibleInterface* AIface) {
    QObject* object = AIface->object();
    QString where = object != nullptr ? QString::fromLatin1(object->metaObject()->className()) + QLatin1Char(' ') +
                                            object->objectName()
                                      : QStringLiteral("(cell)");
    return where + QStringLiteral(" role ") + QString::number(AIface->role());
}

// Checks one grid as a table: headers first, then every check-box cell.
void CheckGrid(QAccessibleInterface* AIface, const TKJVGrid& AGrid, QStringList& AFaults) {
    // A grid must answer as a table, or none of the checks below apply.
    QAccessibleTableInterface* table = AIface->tableInterface();
    if (table == nullptr) {
        AFaults << Describe(AIface) + QStringLiteral(": a grid that is no table");
        return;
    }
    // A grid without columns has neither headers nor cells to check.
    if (AGrid.ColCount() == 0) {
        return;
    }
    // Fixed rows are headers. For example, a grid of 3 rows with 1 fixed row must report 2 table
    // rows.
    if (table->rowCount() != AGrid.RowCount() - AGrid.FixedRows()) {
        AFaults << Describe(AIface) + QStringLiteral(": header rows counted as data rows");
    }
    bool named = false;
    // The first ColCount children must be column headers; the data cells come after them. The
    // first missing header ends the check, and at least one header needs a name.
    for (int c = 0; c < AGrid.ColCount(); ++c) {
        QAccessibleInterface* header = AIface->child(c);
        if (header == nullptr || header->role() != QAccessible::ColumnHeader) {
            AFaults << Describe(AIface) + QStringLiteral(": no column headers");
            return;
        }
        named = named || !header->text(QAccessible::Name).isEmpty();
    }
    if (!named) {
        AFaults << Describe(AIface) + QStringLiteral(": every column header is empty");
    }
    // The first data cell must link to exactly one column header, if the table has rows.
    if (table->rowCount() > 0) {
        QAccessibleInterface* first = table->cellAt(0, 0);
        if (first == nullptr || first->tableCellInterface() == nullptr ||
            first->tableCellInterface()->columnHeaderCells().size() != 1) {
            AFaults << Describe(AIface) + QStringLiteral(": cells do not know their column header");
        }
    }
    // Grid rows count the fixed rows and table rows do not, so grid row r is table row r −
    // FixedRows.
    for (int r = AGrid.FixedRows(); r < AGrid.RowCount(); ++r) {
        for (int c = 0; c < AGrid.ColCount(); ++c) {
            if (!AGrid.HasCheckBox(r, c)) {
                continue;
            }
            QAccessibleInterface* cell = table->cellAt(r - AGrid.FixedRows(), c);
            const QString where = Describe(AIface) + QStringLiteral(" cell %1,%2").arg(r).arg(c);
            if (cell == nullptr || cell->role() != QAccessible::CheckBox) {
                AFaults << where + QStringLiteral(": a check box read as plain text");
                continue;
            }
            const QAccessible::State state = cell->state();
            // The cell must be checkable, and its checked flag must agree with the grid's own
            // IsChecked for that cell.
            if (!state.checkable || state.checked != AGrid.IsChecked(r, c)) {
                AFaults << where + QStringLiteral(": no checked state");
            }
            // Only visible check-box cells must have a name.
            if (!state.invisible && cell->text(QAccessible::Name).isEmpty()) {
                AFaults << where + QStringLiteral(": a check box without a name");
            }
        }
    }
}

// A depth-first walk that skips an invalid or invisible interface together with everything below
// it. The else-if reports at most one naming fault per control, and the own-name check applies
// only once a name is present.
void Walk(QAccessibleInterface* AIface, QStringList& AFaults) {
    if (AIface == nullptr || !AIface->isValid() || AIface->state().invisible) {
        return;
    }
    if (IsControl(AIface->role()) && AIface->text(QAccessible::Name).trimmed().isEmpty()) {
        AFaults << Describe(AIface) + QStringLiteral(": no name");
    } else if (NeedsOwnName(AIface->role()) && !HasOwnName(AIface)) {
        AFaults << Describe(AIface) + QStringLiteral(": named only by what it shows");
    }
    if (const auto* grid = qobject_cast<const TKJVGrid*>(AIface->object())) {
        CheckGrid(AIface, *grid, AFaults);
        return; // its children are its cells
    }
    for (int i = 0; i < AIface->childCount(); ++i) {
        Walk(AIface->child(i), AFaults);
    }
}

// The walk starts at the window's own interface; an empty list means no faults.
QStringList Faults(QWidget* AWindow) {
    QStringList faults;
    Walk(QAccessible::queryAccessibleInterface(AWindow), faults);
    return faults;
}

} // namespace

// Qt Test runs each private slot as a test, with init before and cleanup after each one.
class KJVAccessibilityTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FConfig;

private slots:
    void init() {
        // Each test gets a new config directory through XDG_CONFIG_HOME, and the previous
        // QTemporaryDir is deleted as it is replaced. Settings written while the windows run then
        // stay out of the user's own config.
        FConfig = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", FConfig->path().toLocal8Bit());
    }
    // Windows set the global language, so English is restored for the next test.
    void cleanup() { yac::SetCurrentLang(yac::LangEN); }

    void EveryWindowIsReadAloud_data() {
        // Each row runs EveryWindowIsReadAloud once in its language.
        QTest::addColumn<int>("lang");
        QTest::newRow("Polish") << int(yac::LangPL);
        QTest::newRow("English") << int(yac::LangEN);
    }

    void EveryWindowIsReadAloud() {
        QFETCH(int, lang);
        // Without the demo project built, the test is skipped rather than failed.
        if (!QFile::exists(DemoFile("ztw"))) {
            QSKIP("the demo project is not built (target demo_project)");
        }
        QTemporaryDir folder;
        // The four demo files are copied into a temporary folder, so opening and closing the
        // project never touches the build tree.
        for (const char* ext : {"ztw", "zwn", "zwa", "zwp"}) {
            QVERIFY(QFile::copy(DemoFile(ext), folder.filePath(QStringLiteral("demo.") + QLatin1String(ext))));
        }
        const xr::TXRDecimalMarkScope mark('.');
        xr::TXRScriptedDialogsScope dialogs;
        kj::TKJVUser user;
        kjv::TKJVProjectSession session{user};
        // Child factories are installed before the project opens, so the windows opened below are
        // created through the session.
        auto form = std::make_unique<kjv::TKJVMain_Form>(folder.path().toStdString() + "/", session.Hooks(), user);
        session.InstallChildFactories(*form);
        form->SetChildFactory(kjv::TKJVChildKind::Market,
                              kjv::MarketFormFactory(session, user, kjv::ConjShownScenarioOf(*form)));
        kjv::InstallConjForm(*form, session, user);
        form->SetLangSet(static_cast<std::uint8_t>(lang));
        form->resize(1366, 768);
        form->show();
        QVERIFY(form->OpenProject(folder.filePath(QStringLiteral("demo.ztw")).toStdString()));
        QStringList faults;
        // Each window's faults are kept with a prefix naming where they were found, so all are
        // reported at once at the end.
        const auto check = [&faults](QWidget* AWindow, const QString& AWhere) {
            for (const QString& fault : Faults(AWindow)) {
                faults << AWhere + QStringLiteral(": ") + fault;
            }
        };

        // The survey window opens with the project; the filter panel beside it.
        form->findChild<QToolButton*>(QStringLiteral("Filter_Button"))->click();
        // The walk covers the whole main window, including every child window and panel shown at
        // that moment.
        check(form.get(), QStringLiteral("survey, attributes"));
        form->findChild<QTabBar*>(QStringLiteral("SurveyVars_TabControl"))->setCurrentIndex(1);
        check(form.get(), QStringLiteral("survey, variables"));
        form->findChild<QToolButton*>(QStringLiteral("Market_Button"))->click();
        auto* forecasts = form->findChild<QCheckBox*>(QStringLiteral("ShowForecasts_Check"));
        QVERIFY(forecasts != nullptr);
        // Forecasts are switched on so their controls are visible to the walk.
        forecasts->setChecked(true);
        check(form.get(), QStringLiteral("market"));
        form->findChild<QToolButton*>(QStringLiteral("Conj_Button"))->click();
        auto* conj = qobject_cast<kjv::TKJVConjMain_Form*>(form->ChildForm(kjv::TKJVChildKind::Conj));
        QVERIFY(conj != nullptr);
        conj->PrefView()->ShowAU_CheckBox->setChecked(true);
        // Each offer on the flexibility chart, and a scenario compared with the current market.
        conj->ConjScenComp_ComboBox->setCurrentIndex(conj->ConjScenComp_ComboBox->count() - 1);
        for (int tab = 0; tab < conj->ConjR_PageControl->count(); ++tab) {
            conj->ConjR_PageControl->setCurrentIndex(tab);
            // Pending events run so the new tab's contents are built and shown before the walk.
            QApplication::processEvents();
            check(form.get(), QStringLiteral("conjoint tab ") + conj->ConjR_PageControl->tabText(tab));
        }

        // The arrows of the tab bars are named in the window's language, not in the toolkit's English.
        int arrows = 0;
        // Every tool button inside a tab bar is taken for a scroll arrow. The count must end above
        // zero, so the name check cannot pass on an empty set.
        for (QTabBar* bar : form->findChildren<QTabBar*>()) {
            for (QToolButton* arrow : bar->findChildren<QToolButton*>()) {
                ++arrows;
                const QString name = arrow->accessibleName();
                if (lang == yac::LangPL ? !name.startsWith(QStringLiteral("Przewiń w "))
                                        : !name.startsWith(QStringLiteral("Scroll "))) {
                    faults << QStringLiteral("tab bar arrow named ") + name;
                }
            }
        }
        QVERIFY(arrows > 0);

        // The picker, settings window and name dialog are separate windows, each shown and walked
        // on its own.
        kjv::TBinFiles_Form picker(folder.path().toStdString() + "/", kj::ProjectFileID(), &user);
        picker.FormShow();
        picker.show();
        check(&picker, QStringLiteral("picker"));
        kjv::TKJVUserMain_Form settings(user);
        settings.show();
        check(&settings, QStringLiteral("settings"));
        kjv::TKJVGroupInputMain_Form name(kjv::TGroupInputKind::gikAddGroup, {});
        name.show();
        check(&name, QStringLiteral("name dialog"));

        // An answer is queued for a dialog asked while the main form is destroyed, so the test is
        // not left waiting on it.
        dialogs->PushAnswer(xr::TXRModalResult::DontSave);
        form.reset();
        // All faults of both the main form and the separate windows are reported together, one per
        // line.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // The grid's own description, on a small table: a header row, a ticked and an unticked box, a
    // button; the header row is no data row and toggling through the reader changes the box.
    void GridReadsAsTableWithHeadersAndCheckBoxes() {
        TKJVGrid grid;
        grid.setAccessibleName(QStringLiteral("Offers"));
        // A 3×3 grid whose first row is fixed: a header row and two data rows.
        grid.Reset(3, 3, 1, 0);
        grid.SetText(0, 0, QStringLiteral("Active"));
        grid.SetText(0, 1, QStringLiteral("Brand"));
        grid.AddCheckBox(1, 0, true);
        grid.AddCheckBox(2, 0, false);
        grid.SetText(1, 1, QStringLiteral("Lipa"));
        grid.AddButton(2, 2, QStringLiteral("+"));
        grid.SetHint(2, 2, QStringLiteral("Add a copy"));
        grid.show();
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&grid);
        QVERIFY(iface != nullptr);
        QCOMPARE(iface->role(), QAccessible::Table);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Offers"));
        QAccessibleTableInterface* table = iface->tableInterface();
        QVERIFY(table != nullptr);
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->columnCount(), 3);
        // Three column headers come first, then two rows of three cells.
        QCOMPARE(iface->childCount(), 3 + 2 * 3);
        QCOMPARE(iface->child(1)->role(), QAccessible::ColumnHeader);
        QCOMPARE(iface->child(1)->text(QAccessible::Name), QStringLiteral("Brand"));
        QAccessibleInterface* ticked = table->cellAt(0, 0);
        QAccessibleInterface* unticked = table->cellAt(1, 0);
        QCOMPARE(ticked->role(), QAccessible::CheckBox);
        QCOMPARE(unticked->role(), QAccessible::CheckBox);
        QVERIFY(ticked->state().checkable && ticked->state().checked);
        QVERIFY(unticked->state().checkable && !unticked->state().checked);
        // The box shows no text, so its name comes from its column header.
        QCOMPARE(unticked->text(QAccessible::Name), QStringLiteral("Active")); // known by its column
        QCOMPARE(table->cellAt(0, 1)->text(QAccessible::Name), QStringLiteral("Lipa"));
        QCOMPARE(table->cellAt(0, 1)->tableCellInterface()->columnHeaderCells().front()->text(QAccessible::Name),
                 QStringLiteral("Brand"));
        QCOMPARE(table->cellAt(1, 2)->role(), QAccessible::Button);
        QCOMPARE(table->cellAt(1, 2)->text(QAccessible::Name), QStringLiteral("Add a copy"));
        // The index is 3 headers + table row 1 × 3 columns + column 2 = 8.
        QCOMPARE(iface->indexOfChild(table->cellAt(1, 2)), 3 + 1 * 3 + 2);

        QSignalSpy toggled(&grid, &TKJVGrid::CheckToggled);
        // Table row 1 is grid row 2, so toggling through the reader must tick the grid's cell at
        // (2, 0) and emit CheckToggled once.
        unticked->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(grid.IsChecked(2, 0));
        QCOMPARE(toggled.count(), 1);
        QVERIFY(unticked->state().checked);
        QSignalSpy pressed(&grid, &TKJVGrid::ButtonClicked);
        table->cellAt(1, 2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(pressed.count(), 1);
        // Refilled smaller, the cells that are gone say so instead of reading stale cells.
        grid.Reset(2, 1, 1, 0);
        QVERIFY(!unticked->isValid());
        QCOMPARE(table->rowCount(), 1);
    }
};

QTEST_MAIN(KJVAccessibilityTest)
#include "KJVAccessibilityTest.moc"
