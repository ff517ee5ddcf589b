/*
 * Drives a grid's cell editors as a user would: open the editor of a cell, then type into its spin
 * box or pick from its combo box. The running test fails with the cell's position when the
 * expected editor is missing.
 */
#include "GridEditing.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTest>

#include "windows/grid/KJVGrid.h"

namespace guitest {

namespace {
// Builds a failure message, for example "no editor at 2,3".
QString Where(const char* AWhat, int ARow, int ACol) {
    return QStringLiteral("%1 at %2,%3").arg(QLatin1String(AWhat)).arg(ARow).arg(ACol);
}
} // namespace

bool OpenEditor(kjv::TKJVGrid& AGrid, int ARow, int ACol) {
    AGrid.SelectCell(ARow, ACol);
    AGrid.edit(AGrid.model()->index(ARow, ACol));
    return AGrid.IsEditing();
}

void TypeNumber(kjv::TKJVGrid& AGrid, int ARow, int ACol, const QString& AText) {
    // On failure QVERIFY2 returns from this helper only, and the calling test goes on unless it
    // checks for failure.
    QVERIFY2(OpenEditor(AGrid, ARow, ACol), qPrintable(Where("no editor", ARow, ACol)));
    auto* spin = qobject_cast<QDoubleSpinBox*>(AGrid.indexWidget(AGrid.model()->index(ARow, ACol)));
    QVERIFY2(spin != nullptr, qPrintable(Where("no number editor", ARow, ACol)));
    auto* line = spin->findChild<QLineEdit*>();
    QVERIFY(line != nullptr);
    line->selectAll();
    // Select-all followed by Backspace empties the editor, so the typed text replaces the shown
    // value instead of joining it.
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, AText);
    AGrid.CloseEditor();
}

void PickEntry(kjv::TKJVGrid& AGrid, int ARow, int ACol, const QString& AEntry) {
    QVERIFY2(OpenEditor(AGrid, ARow, ACol), qPrintable(Where("no editor", ARow, ACol)));
    auto* combo = qobject_cast<QComboBox*>(AGrid.indexWidget(AGrid.model()->index(ARow, ACol)));
    QVERIFY2(combo != nullptr, qPrintable(Where("no drop-down", ARow, ACol)));
    const int index = combo->findText(AEntry);
    QVERIFY2(index >= 0, qPrintable(AEntry));
    combo->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, which Qt sends only on a user's choice. It is
    // emitted by hand so the grid's pick handling runs.
    emit combo->activated(index);
    QVERIFY(!AGrid.IsEditing());
}

} // namespace guitest
