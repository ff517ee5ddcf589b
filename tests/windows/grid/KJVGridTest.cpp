// Drives the shared table component on the offscreen platform: spans, check boxes, buttons, bars,
// nodes, fixed cells, row synchronisation, editors and the tab-separated text.
#include "windows/grid/KJVGrid.h"

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "windows/grid/KJVGridDelegate.h"
#include "xr/XRLocale.h"
#include "yac/YACLang.h"

using kjv::TKJVGrid;
using kjv::TKJVGridBar;

namespace {

// Gives the centre of a cell in viewport coordinates, because the view takes mouse and help events
// on its viewport and not on the grid widget itself.
QPoint CellCenter(const TKJVGrid& AGrid, int ARow, int ACol) {
    return AGrid.visualRect(AGrid.model()->index(ARow, ACol)).center();
}

// Presses and releases the left button with no modifier at the cell centre, which goes through the
// same path as a real user click: selection, check boxes, buttons and CellClicked.
void Click(TKJVGrid& AGrid, int ARow, int ACol) {
    QTest::mouseClick(AGrid.viewport(), Qt::LeftButton, {}, CellCenter(AGrid, ARow, ACol));
}

// Aims at the expand/collapse button, not the cell centre. The delegate computes that button's
// rectangle from the node column's cell and the nesting level, so the click lands where the button
// is drawn for that level.
void ClickNodeButton(TKJVGrid& AGrid, int ARow, int ALevel = 0) {
    const QRect cell = AGrid.visualRect(AGrid.model()->index(ARow, AGrid.NodeColumn()));
    QTest::mouseClick(AGrid.viewport(), Qt::LeftButton, {},
                      kjv::TKJVGridDelegate::NodeButtonRect(cell, ALevel).center());
}

// A fixed size keeps cell geometry and grabbed pixels the same on every run. The wait matters
// because visualRect, grab and synthetic clicks need a mapped window. A failing QVERIFY here
// returns only from Show, so the calling test goes on.
void Show(TKJVGrid& AGrid) {
    AGrid.resize(600, 500);
    AGrid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&AGrid));
}

// Gives the 3 x 3 grid (one fixed row and column) a spin editor starting at 19.99 with two decimals in
// every cell, writes `text` into cell (1, 2), shows the grid and opens the editor of that cell.
QDoubleSpinBox* OpenSpinEditor(TKJVGrid& AGrid, const QString& AText, double AMin, double AMax, double AStep) {
    AGrid.Reset(3, 3, 1, 1);
    AGrid.SetText(1, 2, AText);
    // The provider ignores row and column and gives the same spin editor for every cell. The
    // bounds are captured by value because the lambda outlives this call.
    AGrid.SetEditorProvider([AMin, AMax, AStep](int, int) {
        kjv::TKJVGridEditor editor;
        editor.FEditKind = kjv::TKJVGridEditor::TKind::Spin;
        editor.FMin = AMin;
        editor.FMax = AMax;
        editor.FDecimals = 2;
        editor.FStep = AStep;
        // The start value is fixed and does not depend on AText, so callers can tell a rewritten
        // cell from an untouched one.
        editor.FValue = 19.99;
        return std::optional<kjv::TKJVGridEditor>(editor);
    });
    Show(AGrid);
    AGrid.SelectCell(1, 2);
    // The cell is selected first and then edited directly. Delegate editors are children of the
    // viewport, so findChild returns nullptr when no editor opened, and callers check for that.
    AGrid.edit(AGrid.model()->index(1, 2));
    return AGrid.viewport()->findChild<QDoubleSpinBox*>();
}

} // namespace

// Each private slot is one test case, run in declaration order by QTEST_MAIN. A slot ending in
// _data supplies the rows that its twin of the same name is run once for.
class KJVGridTest : public QObject {
    Q_OBJECT

private slots:
    void MergedCellsSpanAndCopyOnlyTheirBase();
    void NewSpanReplacesOverlappingSpan();
    void ClickTogglesCheckBoxAndReports();
    void SetCheckedNotifiesOnlyWhenAsked();
    void SpaceTogglesCheckBoxOfCurrentCell();
    void ButtonClickReportsItsCell();
    void BarLabelAndFill_data();
    void BarLabelAndFill();
    void BarsAreKeptAndRemoved();
    void PaintsBarsFixedCellsAndActiveRow();
    void NodeButtonCollapsesAndExpandsItsRows();
    void NestedNodesHideInnerRowsWithOuter();
    void RelabellingKeepsCollapsedNodes();
    void ExpandAllAndCollapseAll();
    void NodeOfFindsEnclosingNode();
    void FixedCellsAreNotSelectedButReportClicks();
    void FixedRowsAndColumnsStayInPlace();
    void SelectingRowUnderFixedRowsScrollsItIntoView();
    void TopRowFollowsInLinkedGrid();
    void RowsFollowInLinkedGrid();
    void LinkedGridWithOtherRowCountDoesNotFollow();
    void LookSetsFontAndRowHeight();
    void ZeroWidthColumnKeepsItsCells();
    void ComboEditorWritesChosenEntry();
    void SpinEditorReportsEachChange();
    void SpinEditorReadsTypedNumber_data();
    void SpinEditorReadsTypedNumber();
    void TypedNumberIsTakenExactlyOrRefusedVisibly_data();
    void TypedNumberIsTakenExactlyOrRefusedVisibly();
    void PickingComboEntryEndsEdit();
    void CellsExposeTextsToAccessibility();
    void CheckBoxInFixedColumnTogglesWithoutSelecting();
    void CellsWithoutEditorStayReadOnly();
    void PasteIsReportedNotApplied();
    void OutOfRangeCallsAreIgnored();
    void SetRowCountKeepsCells();
    void WrapLinesSplitsLongWords();
    void JoinTabTextSeparatesCellsAndRows();
    void HeadersWidenTheirColumns();
    void CutTextShowsWhole();
};

// A header never shows cut: its column grows to its text, in a bracket or outside one, and hidden
// columns, spans and body texts leave widths alone.
void KJVGridTest::HeadersWidenTheirColumns() {
    TKJVGrid grid;
    const QString header = QStringLiteral("Sposób produkcji i pakowania");
    {
        // The update object brackets a batch of changes. Column widths are not recomputed inside
        // it, only once it goes out of scope at the closing brace.
        kjv::TKJVGridUpdate lock(grid);
        // 3 rows and 4 columns, with the top row fixed and no fixed column, so row 0 holds the
        // headers.
        grid.Reset(3, 4, 1, 0);
        grid.SetText(0, 0, header);
        grid.SetText(0, 1, header); // hidden column
        grid.SetText(1, 2, header); // a body cell
        grid.SetText(0, 3, QStringLiteral("%"));
        // Every column starts at 40, which is narrower than the long header. Any later growth
        // therefore comes from the header text alone.
        for (int c = 0; c < 4; ++c) {
            grid.SetColWidth(c, 40);
        }
        grid.SetColWidth(1, 0);
        QCOMPARE(grid.ColWidth(0), 40); // nothing changes before the bracket closes
    }
    // The bold flag is passed because a fixed cell may be drawn bold, and that changes its text
    // width. The strict greater-than checks also that some padding is left on top of the bare
    // text.
    const int needed = grid.TextWidth(header, grid.IsBold(0, 0));
    QVERIFY(grid.ColWidth(0) > needed);
    // The grid's own recorded width and the view's column width must agree, or painting and hit
    // tests would disagree with ColWidth.
    QCOMPARE(grid.columnWidth(0), grid.ColWidth(0));
    QCOMPARE(grid.ColWidth(1), 0);
    // Column 2 holds the long text only in a body cell, and column 3's header is a single short
    // symbol that fits in 40, so neither grows.
    QCOMPARE(grid.ColWidth(2), 40);
    QCOMPARE(grid.ColWidth(3), 40);
    // Outside a bracket: a longer header, and a width set below its text.
    grid.SetText(0, 3, header + header);
    QVERIFY(grid.ColWidth(3) > grid.TextWidth(header + header, grid.IsBold(0, 3)));
    // Asking for a width below the header's text is overridden, and the column is raised back
    // above the text width.
    grid.SetColWidth(0, 10);
    QVERIFY(grid.ColWidth(0) > needed);
}

// A cut text without a hint of its own shows whole as a tip; a text that fits shows none.
void KJVGridTest::CutTextShowsWhole() {
    TKJVGrid grid;
    grid.resize(300, 200);
    grid.Reset(3, 2, 1, 0);
    grid.SetColWidth(0, 40);
    grid.SetColWidth(1, 200);
    grid.SetText(1, 0, QStringLiteral("Kanibalizacja w segmencie (%)"));
    grid.SetText(1, 1, QStringLiteral("krótki"));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Sends a synthetic tooltip help event to the viewport at the cell centre, as a hovering mouse
    // would. It reports the text only if a tooltip is actually shown, and an empty string
    // otherwise.
    const auto tipAt = [&grid](int ARow, int ACol) {
        const QPoint pos = grid.visualRect(grid.model()->index(ARow, ACol)).center();
        QHelpEvent event(QEvent::ToolTip, pos, grid.viewport()->mapToGlobal(pos));
        QApplication::sendEvent(grid.viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The fitting cell is asked first, so no tip from the cut cell can still be on screen when the
    // absence of a tip is checked.
    QCOMPARE(tipAt(1, 1), QString());
    QCOMPARE(tipAt(1, 0), QStringLiteral("Kanibalizacja w segmencie (%)"));
}

void KJVGridTest::MergedCellsSpanAndCopyOnlyTheirBase() {
    TKJVGrid grid;
    grid.Reset(3, 4, 1, 0);
    for (int c = 0; c < 4; ++c) {
        grid.SetText(0, c, QString("h%1").arg(c));
    }
    // Arguments are row, column, row span and column span. This span covers (0,0) to (0,2), and
    // the checks below find column 3 outside it.
    grid.Merge(0, 0, 1, 3);
    QVERIFY(grid.IsMergedBase(0, 0));
    QVERIFY(!grid.IsMergedBase(0, 1));
    QVERIFY(grid.IsMerged(0, 2));
    QVERIFY(!grid.IsMerged(0, 3));
    QCOMPARE(grid.columnSpan(0, 0), 3);
    QCOMPARE(grid.rowSpan(0, 0), 1);
    // Copying keeps the span's cells but empties all but the base: h1 and h2 were set, yet the
    // first line is h0, two empty cells, then h3.
    QCOMPARE(grid.TabText().section('\n', 0, 0), QString("h0\t\t\th3"));
}

void KJVGridTest::NewSpanReplacesOverlappingSpan() {
    TKJVGrid grid;
    // The first span covers (1,0) to (1,2). The second covers rows 1 and 2 in columns 2 and 3, so
    // it overlaps the first at (1,2), and the whole first span is dropped, not just that cell.
    grid.Reset(3, 4);
    grid.Merge(1, 0, 1, 3);
    grid.Merge(1, 2, 2, 2);
    QVERIFY(!grid.IsMerged(1, 0));
    QVERIFY(!grid.IsMerged(1, 1));
    QVERIFY(grid.IsMergedBase(1, 2));
    QVERIFY(grid.IsMerged(2, 3));
    QCOMPARE(grid.columnSpan(1, 0), 1);
    QCOMPARE(grid.rowSpan(1, 2), 2);
}

void KJVGridTest::ClickTogglesCheckBoxAndReports() {
    TKJVGrid grid;
    grid.Reset(4, 3, 1, 0);
    grid.AddCheckBox(2, 1, true);
    Show(grid);
    // CheckToggled carries row, column and the new state.
    QSignalSpy spy(&grid, &TKJVGrid::CheckToggled);
    // One fixed row and no fixed column, so (2,1) is a body cell. Clicking it both toggles the box
    // and makes row 2 current.
    Click(grid, 2, 1);
    QVERIFY(!grid.IsChecked(2, 1));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 2);
    QCOMPARE(spy.at(0).at(1).toInt(), 1);
    QCOMPARE(spy.at(0).at(2).toBool(), false);
    QCOMPARE(grid.CurrentRow(), 2);
    Click(grid, 2, 1);
    QVERIFY(grid.IsChecked(2, 1));
    QCOMPARE(spy.count(), 2);
}

void KJVGridTest::SetCheckedNotifiesOnlyWhenAsked() {
    TKJVGrid grid;
    grid.Reset(2, 2);
    grid.AddCheckBox(1, 1, false);
    QSignalSpy spy(&grid, &TKJVGrid::CheckToggled);
    // Without the fourth argument the change is silent. With it, a signal is sent only when the
    // state actually changes and the cell has a check box.
    grid.SetChecked(1, 1, true);
    QCOMPARE(spy.count(), 0);
    QVERIFY(grid.IsChecked(1, 1));
    grid.SetChecked(1, 1, true, true); // no change, no signal
    QCOMPARE(spy.count(), 0);
    grid.SetChecked(1, 1, false, true);
    QCOMPARE(spy.count(), 1);
    grid.SetChecked(0, 0, true, true); // no check box there
    QVERIFY(!grid.IsChecked(0, 0));
    QCOMPARE(spy.count(), 1);
}

void KJVGridTest::SpaceTogglesCheckBoxOfCurrentCell() {
    TKJVGrid grid;
    grid.Reset(3, 2);
    grid.AddCheckBox(1, 1, false);
    Show(grid);
    grid.SelectCell(1, 1);
    // The key goes to the grid, and the grid toggles the check box of the current cell. No mouse
    // position is involved.
    QTest::keyClick(&grid, Qt::Key_Space);
    QVERIFY(grid.IsChecked(1, 1));
}

void KJVGridTest::ButtonClickReportsItsCell() {
    TKJVGrid grid;
    grid.Reset(4, 4, 1, 0);
    // Arguments are row, column, caption and caption colour. ButtonClicked then carries the row
    // and column of the clicked button.
    grid.AddButton(3, 2, "+", Qt::darkGreen);
    QVERIFY(grid.HasButton(3, 2));
    Show(grid);
    QSignalSpy spy(&grid, &TKJVGrid::ButtonClicked);
    Click(grid, 3, 2);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 3);
    QCOMPARE(spy.at(0).at(1).toInt(), 2);
    // A click on the neighbouring cell, and later on the cell after RemoveButton, leaves the count
    // at 1, so only a present button reports.
    Click(grid, 3, 1);
    QCOMPARE(spy.count(), 1);
    grid.RemoveButton(3, 2);
    Click(grid, 3, 2);
    QCOMPARE(spy.count(), 1);
}

// The fill is (pos - min) / (max - min), held between 0 and 1. For example, (-75 + 300) / 300 =
// 0.75. 80 on 0..50 gives 1.6 and is held at 1. 20 on 100..200 gives -0.8 and is held at 0. An
// empty range gives 0 with no division. The label always shows pos, even outside the range.
void KJVGridTest::BarLabelAndFill_data() {
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("fill");
    // In the format, %d takes the position and %% gives a single percent sign. A lone % not
    // followed by d is kept as it stands, and an empty format gives an empty label.
    QTest::newRow("plain") << 0 << 100 << 37 << "%d"
                           << "37" << 0.37;
    QTest::newRow("percent") << 0 << 100 << 5 << "%d%%"
                             << "5%" << 0.05;
    QTest::newRow("negative range") << -300 << 0 << -75 << "%d"
                                    << "-75" << 0.75;
    QTest::newRow("above max") << 0 << 50 << 80 << "%d"
                               << "80" << 1.0;
    QTest::newRow("below min") << 100 << 200 << 20 << "%d"
                               << "20" << 0.0;
    QTest::newRow("empty range") << 10 << 10 << 10 << "%d"
                                 << "10" << 0.0;
    QTest::newRow("no number") << 0 << 100 << 50 << ""
                               << "" << 0.5;
    QTest::newRow("lone percent") << 0 << 100 << 1 << "x%"
                                  << "x%" << 0.01;
}

void KJVGridTest::BarLabelAndFill() {
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, pos);
    QFETCH(QString, format);
    QFETCH(QString, label);
    QFETCH(double, fill);
    TKJVGridBar bar;
    bar.FMin = min;
    bar.FMax = max;
    bar.FPos = pos;
    bar.FFormat = format;
    QCOMPARE(bar.Label(), label);
    // QCOMPARE compares doubles with a fuzzy comparison, so small rounding in the division does
    // not fail the rows.
    QCOMPARE(bar.FillFraction(), fill);
}

void KJVGridTest::BarsAreKeptAndRemoved() {
    TKJVGrid grid;
    grid.Reset(3, 3);
    TKJVGridBar bar;
    bar.FMin = -200;
    bar.FMax = 0;
    bar.FPos = -50;
    grid.SetBar(2, 1, bar);
    // The grid is shown between storing the bar and reading it back, so the bar must survive the
    // first layout and paint. Bar returns an optional that is empty on cells without a bar.
    Show(grid);
    QVERIFY(grid.Bar(2, 1).has_value());
    QCOMPARE(grid.Bar(2, 1)->FMin, -200);
    QCOMPARE(grid.Bar(2, 1)->FPos, -50);
    QVERIFY(!grid.Bar(1, 1).has_value());
    grid.RemoveBar(2, 1);
    QVERIFY(!grid.Bar(2, 1).has_value());
}

void KJVGridTest::PaintsBarsFixedCellsAndActiveRow() {
    TKJVGrid grid;
    grid.Reset(4, 3, 1, 0);
    kj::TKJGridLook look;
    look.FFixedColor = kj::ColorRGB(10, 200, 30);
    look.FActiveRowColor = kj::ColorRGB(250, 240, 10);
    // Column 1 is widened to 120 so that the sampled fractions of a bar land well apart in pixels.
    look.FRowSize = 24;
    grid.ApplyLook(look);
    grid.SetColWidth(1, 120);
    TKJVGridBar bar;
    bar.FMin = 0;
    bar.FMax = 100;
    bar.FPos = 50;
    // The label is turned off so that no text is drawn over the pixels sampled at the cell's
    // vertical centre.
    bar.FFormat.clear();
    bar.FFillColor = QColor(200, 0, 0);
    bar.FBackColor = QColor(0, 0, 200);
    // 50 on 0..100 fills half the cell. With width 120 the fill ends near x = 60 in the cell, so
    // samples at 0.25 and 0.75 fall on either side of that edge.
    grid.SetBar(2, 1, bar);
    std::swap(bar.FFillColor, bar.FBackColor);
    bar.FPos = 25;
    grid.SetBar(3, 1, bar);
    grid.SetCellColor(1, 2, QColor(0xF1, 0xF4, 0xC4));
    Show(grid);
    // Column 0 is not fixed here, so this selects row 1 and makes it the active row whose colour
    // the samples below expect.
    grid.SelectCell(1, 0);
    // The viewport is rendered into an image and sampled per pixel, so the test sees exactly what
    // is painted.
    const QImage image = grid.viewport()->grab().toImage();
    auto pixel = [&](int ARow, int ACol, double AFx) {
        const QRect r = grid.visualRect(grid.model()->index(ARow, ACol));
        return QColor(image.pixel(r.left() + static_cast<int>(r.width() * AFx), r.center().y()));
    };
    QCOMPARE(pixel(0, 1, 0.5), kjv::ToQColor(look.FFixedColor));
    QCOMPARE(pixel(1, 1, 0.5), kjv::ToQColor(look.FActiveRowColor)); // current row
    // The active row colour is painted over the cell's own colour set on (1,2).
    QCOMPARE(pixel(1, 2, 0.9), kjv::ToQColor(look.FActiveRowColor)); // over the cell colour
    QCOMPARE(pixel(2, 1, 0.25), QColor(200, 0, 0));                  // filled part of a half bar
    QCOMPARE(pixel(2, 1, 0.75), QColor(0, 0, 200));
    QCOMPARE(pixel(3, 1, 0.15), QColor(0, 0, 200)); // reversed bar: filled from the right
    QCOMPARE(pixel(3, 1, 0.6), QColor(200, 0, 0));
    // Once row 2 is current, cell (1,2) must show its own colour again, so the active colour was
    // not written into the cell.
    grid.SelectCell(2, 0);
    const QImage after = grid.viewport()->grab().toImage();
    const QRect cell = grid.visualRect(grid.model()->index(1, 2));
    QCOMPARE(QColor(after.pixel(cell.left() + cell.width() * 9 / 10, cell.center().y())), QColor(0xF1, 0xF4, 0xC4));
}

void KJVGridTest::NodeButtonCollapsesAndExpandsItsRows() {
    TKJVGrid grid;
    grid.Reset(8, 3, 1, 0);
    // The span counts the node row itself, so AddNode(1, 3) covers rows 1 to 3, and its children
    // are rows 2 and 3.
    grid.AddNode(1, 3); // rows 2, 3
    grid.AddNode(4, 4); // rows 5..7
    Show(grid);
    QSignalSpy spy(&grid, &TKJVGrid::NodeToggled);
    ClickNodeButton(grid, 4);
    QVERIFY(grid.IsCollapsed(4));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 4);
    // NodeToggled carries the node row and whether the node is now expanded: false after
    // collapsing.
    QCOMPARE(spy.at(0).at(1).toBool(), false);
    // The node row itself stays visible. Only rows 5 to 7 are hidden, and the other node's rows
    // are untouched.
    QVERIFY(grid.IsRowVisible(4));
    for (int r = 5; r < 8; ++r) {
        QVERIFY(!grid.IsRowVisible(r));
    }
    QVERIFY(grid.IsRowVisible(2));
    QVERIFY(grid.IsRowVisible(3));
    ClickNodeButton(grid, 4);
    QVERIFY(!grid.IsCollapsed(4));
    QVERIFY(grid.IsRowVisible(7));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(1).toBool(), true);
}

void KJVGridTest::NestedNodesHideInnerRowsWithOuter() {
    TKJVGrid grid;
    grid.Reset(7, 2);
    // The third argument is the nesting level. The outer node spans rows 0 to 6, and the inner one
    // spans rows 2 to 4 inside it.
    grid.AddNode(0, 7, 0);
    grid.AddNode(2, 3, 1); // rows 3, 4
    grid.SetCollapsed(2, true);
    QVERIFY(!grid.IsRowVisible(3));
    QVERIFY(grid.IsRowVisible(5));
    grid.SetCollapsed(0, true);
    for (int r = 1; r < 7; ++r) {
        QVERIFY(!grid.IsRowVisible(r));
    }
    // Expanding the outer node restores each inner node's own state, so rows 3 and 4 stay hidden
    // while rows 5 and 6 come back.
    grid.SetCollapsed(0, false);
    QVERIFY(grid.IsRowVisible(2));
    QVERIFY(!grid.IsRowVisible(3)); // the inner node is still collapsed
    QVERIFY(grid.IsRowVisible(6));
}

void KJVGridTest::RelabellingKeepsCollapsedNodes() {
    TKJVGrid grid;
    grid.Reset(5, 3);
    grid.AddNode(1, 4);
    grid.AddCheckBox(2, 2, false);
    grid.SetCollapsed(1, true);
    // Texts are written after collapsing, into both the node row and a child row. None of this may
    // reset the collapse or drop the check box.
    grid.SetText(1, 1, "Region");
    grid.SetText(2, 2, "North");
    QVERIFY(grid.IsCollapsed(1));
    QVERIFY(!grid.IsRowVisible(2));
    QVERIFY(grid.HasCheckBox(2, 2));
    QCOMPARE(grid.Text(2, 2), QString("North"));
}

void KJVGridTest::ExpandAllAndCollapseAll() {
    TKJVGrid grid;
    grid.Reset(6, 2);
    // Two sibling nodes: rows 0 to 2 and rows 3 to 5. CollapseAll and ExpandAll must reach both.
    grid.AddNode(0, 3);
    grid.AddNode(3, 3);
    grid.CollapseAll();
    QVERIFY(grid.IsCollapsed(0));
    QVERIFY(grid.IsCollapsed(3));
    QVERIFY(!grid.IsRowVisible(5));
    grid.ExpandAll();
    QVERIFY(!grid.IsCollapsed(0));
    QVERIFY(grid.IsRowVisible(5));
    QVERIFY(grid.IsRowVisible(1));
}

void KJVGridTest::NodeOfFindsEnclosingNode() {
    TKJVGrid grid;
    grid.Reset(8, 2);
    grid.AddNode(1, 3);
    grid.AddNode(5, 2);
    // NodeOf returns the node row whose span contains the row, counting the node row itself, and
    // -1 outside every node. Here the nodes cover rows 1 to 3 and rows 5 to 6, so rows 0, 4 and 7
    // are outside.
    QCOMPARE(grid.NodeOf(0), -1);
    QCOMPARE(grid.NodeOf(1), 1);
    QCOMPARE(grid.NodeOf(3), 1);
    QCOMPARE(grid.NodeOf(4), -1);
    QCOMPARE(grid.NodeOf(6), 5);
    QCOMPARE(grid.NodeOf(7), -1);
    QCOMPARE(grid.NodeSpan(5), 2);
    // NodeSpan is read at a node row only. Row 6 lies inside a node but is not a node row, so it
    // gives 0.
    QCOMPARE(grid.NodeSpan(6), 0);
}

void KJVGridTest::FixedCellsAreNotSelectedButReportClicks() {
    TKJVGrid grid;
    // One fixed row and one fixed column, so (0,2) and (3,0) are both fixed cells.
    grid.Reset(4, 3, 1, 1);
    Show(grid);
    grid.SelectCell(2, 2);
    QSignalSpy clicks(&grid, &TKJVGrid::CellClicked);
    Click(grid, 0, 2);
    Click(grid, 3, 0);
    // Clicks on fixed cells are still reported with their row and column, but the current row
    // stays at 2.
    QCOMPARE(clicks.count(), 2);
    QCOMPARE(clicks.at(1).at(0).toInt(), 3);
    QCOMPARE(clicks.at(1).at(1).toInt(), 0);
    QCOMPARE(grid.CurrentRow(), 2);
    // Selecting a fixed cell is ignored as well.
    grid.SelectCell(0, 0);
    QCOMPARE(grid.CurrentRow(), 2);
    // Two presses of Up from row 2 stop at row 1, the first row below the fixed one.
    QTest::keyClick(&grid, Qt::Key_Up);
    QTest::keyClick(&grid, Qt::Key_Up);
    QCOMPARE(grid.CurrentRow(), 1);
}

namespace {
// Writes "row:column" into every cell, so each cell's text is distinct and shows where it came
// from.
void FillNumbered(TKJVGrid& AGrid) {
    for (int r = 0; r < AGrid.RowCount(); ++r) {
        for (int c = 0; c < AGrid.ColCount(); ++c) {
            AGrid.SetText(r, c, QString("%1:%2").arg(r).arg(c));
        }
    }
}
} // namespace

void KJVGridTest::FixedRowsAndColumnsStayInPlace() {
    TKJVGrid grid;
    grid.Reset(60, 30, 1, 1);
    FillNumbered(grid);
    Show(grid);
    // SetTopRow puts row 20 first among the scrolled rows, directly under the fixed row.
    grid.SetTopRow(20);
    QCOMPARE(grid.TopRow(), 20);
    grid.horizontalScrollBar()->setValue(400);
    QVERIFY(grid.horizontalScrollBar()->value() > 0);
    // Fixed cells keep their viewport coordinates whatever the scroll offsets: the header row at y
    // 0, the corner at the origin, and the row heads at x 0.
    const QRect header = grid.visualRect(grid.model()->index(0, 5));
    QCOMPARE(header.top(), 0);
    const QRect corner = grid.visualRect(grid.model()->index(0, 0));
    QCOMPARE(corner.topLeft(), QPoint(0, 0));
    const QRect rowHead = grid.visualRect(grid.model()->index(25, 0));
    QCOMPARE(rowHead.left(), 0);
    // A point in the header strip is a header cell, whatever lies scrolled beneath it.
    QCOMPARE(grid.indexAt(QPoint(5, 5)), grid.model()->index(0, 0));
    const QModelIndex atHeader = grid.indexAt(QPoint(grid.columnViewportPosition(12) + 5, 5));
    QCOMPARE(atHeader.row(), 0);
    QCOMPARE(atHeader.column(), 12);
    // Three pixels below the fixed row is the first scrolled row, which is 20 after SetTopRow(20).
    const QModelIndex atBody = grid.indexAt(QPoint(grid.columnViewportPosition(12) + 5, grid.rowHeight(0) + 3));
    QCOMPARE(atBody.row(), 20);
    QSignalSpy clicks(&grid, &TKJVGrid::CellClicked);
    // x = 5 lies in the fixed column, so the click on row 30's strip reports column 0 and not the
    // column scrolled beneath it.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(5, grid.rowViewportPosition(30) + 3));
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.at(0).at(0).toInt(), 30);
    QCOMPARE(clicks.at(0).at(1).toInt(), 0);
    // Row 0 is fixed, so asking for it as the top row is clamped to row 1, the first scrolled row,
    // with the scroll bar at its start.
    grid.SetTopRow(0);
    QCOMPARE(grid.TopRow(), 1);
    QCOMPARE(grid.verticalScrollBar()->value(), 0);
}

void KJVGridTest::SelectingRowUnderFixedRowsScrollsItIntoView() {
    TKJVGrid grid;
    grid.Reset(60, 3, 2, 0);
    FillNumbered(grid);
    Show(grid);
    grid.SetTopRow(30);
    QCOMPARE(grid.TopRow(), 30);
    // With top row 30, row 29 lies behind the two fixed rows. Selecting it must scroll back one
    // row, so that it sits directly under rows 0 and 1.
    grid.SelectRow(29); // slid under the two fixed rows
    QCOMPARE(grid.TopRow(), 29);
    QCOMPARE(grid.visualRect(grid.model()->index(29, 1)).top(), grid.rowHeight(0) + grid.rowHeight(1));
    // The last row must end inside the viewport after selection, not merely somewhere on the page.
    grid.SelectRow(59);
    QVERIFY(grid.visualRect(grid.model()->index(59, 1)).bottom() <= grid.viewport()->height());
}

void KJVGridTest::TopRowFollowsInLinkedGrid() {
    TKJVGrid a;
    TKJVGrid b;
    a.Reset(60, 3, 1, 0);
    // 60 rows with 1 fixed row, and 61 rows with 2 fixed rows, both leave 59 scrolled rows. Offset
    // 1 maps a's row r to b's row r + 1.
    b.Reset(61, 3, 2, 0);
    a.SyncRowsWith(&b, 1);
    Show(a);
    // b gets a's size so that both grids have the same scroll range.
    b.resize(a.size());
    b.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    a.SetTopRow(10);
    QCOMPARE(a.TopRow(), 10);
    QCOMPARE(b.TopRow(), 11);
    // Following works both ways even though only a called SyncRowsWith: b's top row 21 maps back
    // to a's row 20.
    b.SetTopRow(21);
    QCOMPARE(a.TopRow(), 20);
}

void KJVGridTest::RowsFollowInLinkedGrid() {
    TKJVGrid a;
    TKJVGrid b;
    a.Reset(6, 3, 1, 0);
    b.Reset(7, 3, 2, 0);
    a.SyncRowsWith(&b, 1);
    Show(a);
    // Offset 1 again: a's row 3 is b's row 4, b's row 2 is a's row 1, and a click on a's row 5
    // reaches b's row 6.
    a.SelectRow(3);
    QCOMPARE(b.CurrentRow(), 4);
    b.SelectRow(2);
    QCOMPARE(a.CurrentRow(), 1);
    Click(a, 5, 1);
    QCOMPARE(b.CurrentRow(), 6);
}

void KJVGridTest::LinkedGridWithOtherRowCountDoesNotFollow() {
    TKJVGrid a;
    TKJVGrid b;
    a.Reset(6, 3, 1, 0);
    // 6 rows against 4 rows, with one fixed row each, leaves 5 scrolled rows against 3. With
    // differing counts neither grid follows the other, in either direction.
    b.Reset(4, 3, 1, 0);
    a.SyncRowsWith(&b, 0);
    b.SelectRow(2);
    a.SelectRow(4);
    QCOMPARE(b.CurrentRow(), 2);
    QCOMPARE(a.CurrentRow(), 4);
}

void KJVGridTest::LookSetsFontAndRowHeight() {
    TKJVGrid grid;
    grid.Reset(3, 2);
    // A height set on one row beforehand is overridden by the look's row size.
    grid.SetRowHeight(1, 50);
    kj::TKJGridLook look;
    look.FFontSize = 11;
    look.FRowSize = 27;
    look.FActiveRowColor = kj::ColorRGB(1, 2, 3);
    grid.ApplyLook(look);
    // The look sets the font family to Verdana regardless of what it was before, and takes its
    // point size from FFontSize.
    QCOMPARE(grid.font().family(), QString("Verdana"));
    QCOMPARE(grid.font().pointSize(), 11);
    QCOMPARE(grid.RowHeight(1), 27);
    grid.SetRowCount(5);
    // Rows added after the look was applied also get its row size.
    QCOMPARE(grid.RowHeight(4), 27);
    QCOMPARE(kjv::ToQColor(grid.Look().FActiveRowColor), QColor(1, 2, 3));
}

void KJVGridTest::ZeroWidthColumnKeepsItsCells() {
    TKJVGrid grid;
    grid.Reset(2, 3);
    grid.SetText(1, 2, "hidden");
    // Width 0 hides column 2 in the view, but its cell keeps its text and still appears in the
    // copied text.
    grid.SetColWidth(2, 0);
    grid.SetColWidth(1, 40);
    QCOMPARE(grid.ColWidth(2), 0);
    QCOMPARE(grid.columnWidth(2), 0);
    QCOMPARE(grid.columnWidth(1), 40);
    QCOMPARE(grid.Text(1, 2), QString("hidden"));
    QVERIFY(grid.TabText().endsWith("\thidden"));
}

void KJVGridTest::ComboEditorWritesChosenEntry() {
    TKJVGrid grid;
    grid.Reset(3, 3, 1, 0);
    grid.SetText(1, 1, "Small");
    // Only cell (1,1) gets an editor. The provider returns nullopt for every other cell, which
    // leaves them read-only.
    grid.SetEditorProvider([](int ARow, int ACol) -> std::optional<kjv::TKJVGridEditor> {
        if (ARow == 1 && ACol == 1) {
            kjv::TKJVGridEditor editor;
            editor.FEditKind = kjv::TKJVGridEditor::TKind::Combo;
            editor.FItems = {"Small", "Medium", "Large"};
            return editor;
        }
        return std::nullopt;
    });
    Show(grid);
    QSignalSpy changes(&grid, &TKJVGrid::EditorTextChanged);
    QSignalSpy done(&grid, &TKJVGrid::EditDone);
    grid.SelectCell(1, 1);
    grid.edit(grid.model()->index(1, 1));
    QVERIFY(grid.IsEditing());
    auto* combo = grid.viewport()->findChild<QComboBox*>();
    QVERIFY(combo != nullptr);
    // The combo opens on the entry equal to the cell's current text.
    QCOMPARE(combo->currentText(), QString("Small"));
    combo->setCurrentIndex(2);
    QCOMPARE(changes.count(), 1);
    // EditorTextChanged carries row, column and the editor's current text, and fires as the choice
    // changes, before the edit ends.
    QCOMPARE(changes.at(0).at(2).toString(), QString("Large"));
    // CloseEditor commits the choice into the cell. EditDone's first argument is the row.
    grid.CloseEditor();
    QVERIFY(!grid.IsEditing());
    QCOMPARE(grid.Text(1, 1), QString("Large"));
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toInt(), 1);
}

void KJVGridTest::SpinEditorReportsEachChange() {
    TKJVGrid grid;
    // Range 10 to 50 with step 5. The editor starts at the provider's 19.99, not at the cell text,
    // which also carries a currency suffix.
    QDoubleSpinBox* spin = OpenSpinEditor(grid, "19.99 zł", 10, 50, 5);
    QVERIFY(spin != nullptr);
    // The spies are created after the editor opens, so opening it does not count as a change.
    QSignalSpy changes(&grid, &TKJVGrid::EditorTextChanged);
    QSignalSpy done(&grid, &TKJVGrid::EditDone);
    QCOMPARE(spin->value(), 19.99);
    QCOMPARE(spin->minimum(), 10.0);
    QCOMPARE(spin->maximum(), 50.0);
    // One step adds 5: 19.99 + 5 = 24.99. The reported text and, after closing, the cell text both
    // begin with 24.
    spin->stepUp();
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toInt(), 1);
    QCOMPARE(changes.at(0).at(1).toInt(), 2);
    QVERIFY(changes.at(0).at(2).toString().startsWith("24"));
    grid.CloseEditor();
    QCOMPARE(done.count(), 1);
    QVERIFY(grid.Text(1, 2).startsWith("24"));
}

void KJVGridTest::SpinEditorReadsTypedNumber_data() {
    // mark is the locale's decimal separator. applied tells whether the typed text is taken. value
    // is the number that ValueEdited reports. cell is the cell's text afterwards, and it keeps
    // 19.99 whenever the input is refused.
    QTest::addColumn<QChar>("mark");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("cell");
    // The range is 0 to 100 with 2 decimals. Either separator is read, but text holding both is
    // refused. Surrounding spaces are ignored.
    QTest::newRow("dot locale, dot") << QChar('.') << "12.5" << true << 12.5 << "12.50";
    QTest::newRow("dot locale, comma") << QChar('.') << "12,5" << true << 12.5 << "12.50";
    QTest::newRow("comma locale, comma") << QChar(',') << " 7,25 " << true << 7.25 << "7,25";
    QTest::newRow("comma locale, dot") << QChar(',') << "7.25" << true << 7.25 << "7,25";
    // More decimals than the editor keeps are refused rather than rounded, but trailing zeros
    // beyond that count are accepted: 3.1400 gives 3.14.
    QTest::newRow("more decimals than kept") << QChar('.') << "3.14159" << false << 0.0 << "19.99";
    QTest::newRow("trailing zeros") << QChar('.') << "3.1400" << true << 3.14 << "3.14";
    // Both bounds are inside the range, so 100 is accepted while 100.01 and -1 are refused.
    QTest::newRow("bounds are inside") << QChar('.') << "100" << true << 100.0 << "100.00";
    QTest::newRow("both marks") << QChar(',') << "1.234,5" << false << 0.0 << "19.99";
    QTest::newRow("not a number") << QChar('.') << "abc" << false << 0.0 << "19.99";
    QTest::newRow("empty") << QChar('.') << "" << false << 0.0 << "19.99";
    QTest::newRow("above the range") << QChar('.') << "100.01" << false << 0.0 << "19.99";
    QTest::newRow("below the range") << QChar('.') << "-1" << false << 0.0 << "19.99";
}

void KJVGridTest::SpinEditorReadsTypedNumber() {
    QFETCH(QChar, mark);
    QFETCH(QString, typed);
    QFETCH(bool, applied);
    QFETCH(double, value);
    QFETCH(QString, cell);
    // The decimal mark lasts for this scope. The spin box's first text, 19 followed by the mark
    // and then 99, shows that the editor uses it.
    xr::TXRDecimalMarkScope markScope(mark.toLatin1());
    TKJVGrid grid;
    QDoubleSpinBox* spin = OpenSpinEditor(grid, "19.99", 0, 100, 1);
    QVERIFY(spin != nullptr);
    QSignalSpy values(&grid, &TKJVGrid::ValueEdited);
    QSignalSpy done(&grid, &TKJVGrid::EditDone);
    QSignalSpy rejected(&grid, &TKJVGrid::EditRejected);
    // The editor shows its start value in the locale's form.
    QCOMPARE(spin->cleanText(), QString("19") + mark + "99");
    auto* line = spin->findChild<QLineEdit*>();
    QVERIFY(line != nullptr);
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, typed);
    // The line edit holds exactly what was typed, apart from trimming, so the verdict is made only
    // when the editor closes and not per key.
    QCOMPARE(spin->cleanText(), typed.trimmed());
    grid.CloseEditor();
    QVERIFY(!grid.IsEditing());
    QCOMPARE(grid.Text(1, 2), cell);
    // Accepted input sends ValueEdited and EditDone. Refused input sends only EditRejected and
    // leaves the cell as it was.
    QCOMPARE(values.count(), applied ? 1 : 0);
    QCOMPARE(done.count(), applied ? 1 : 0);
    QCOMPARE(rejected.count(), applied ? 0 : 1);
    if (applied) {
        QCOMPARE(values.at(0).at(2).toDouble(), value);
    }
}

void KJVGridTest::TypedNumberIsTakenExactlyOrRefusedVisibly_data() {
    QTest::addColumn<int>("lang");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("typed");
    // The rows with min 3.49 and max 6.99 use a range that does not start at 0, so the refusal
    // text must show both bounds.
    QTest::addColumn<QString>("cell");    // the cell afterwards: the typed number, or its old text
    QTest::addColumn<QString>("message"); // a part of the refusal's message; empty when taken
    const int en = yac::LangEN;
    const int pl = yac::LangPL;
    QTest::newRow("share 120") << en << 0.0 << 100.0 << 2 << "120"
                               << "19.99"
                               << "from 0.00 to 100.00";
    QTest::newRow("share 250") << en << 0.0 << 100.0 << 2 << "250"
                               << "19.99"
                               << "\"250\" was not taken";
    // With 0 decimals the refusal speaks of whole numbers, and an accepted value is written
    // without a decimal part: 15.
    QTest::newRow("forecast 150") << en << 0.0 << 100.0 << 0 << "150"
                                  << "19.99"
                                  << "whole numbers from 0 to 100";
    // A value below a minimum that is not 0 is refused just as one above the maximum is.
    QTest::newRow("price below the lowest level") << en << 3.49 << 6.99 << 2 << "2.5"
                                                  << "19.99"
                                                  << "from 3.49 to 6.99";
    QTest::newRow("more decimals than kept") << en << 0.0 << 100.0 << 2 << "5.555"
                                             << "19.99"
                                             << "at most 2 decimals";
    QTest::newRow("not a number") << en << 0.0 << 100.0 << 2 << "12a"
                                  << "19.99"
                                  << "not a number";
    // The same refusal as share 120, with the message in Polish because the current language is
    // Polish.
    QTest::newRow("polish") << pl << 0.0 << 100.0 << 2 << "120"
                            << "19.99"
                            << "od 0.00 do 100.00";
    QTest::newRow("share 100") << en << 0.0 << 100.0 << 2 << "100"
                               << "100.00"
                               << "";
    QTest::newRow("forecast 15") << en << 0.0 << 100.0 << 0 << "15"
                                 << "15"
                                 << "";
    QTest::newRow("price 5.5") << en << 3.49 << 6.99 << 2 << "5.5"
                               << "5.50"
                               << "";
    // Trailing zeros are dropped before checking: 5.5000 counts as 2 decimals and is written as
    // 5.50.
    QTest::newRow("trailing zeros") << en << 0.0 << 100.0 << 2 << "5.5000"
                                    << "5.50"
                                    << "";
}

void KJVGridTest::TypedNumberIsTakenExactlyOrRefusedVisibly() {
    QFETCH(int, lang);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, decimals);
    QFETCH(QString, typed);
    QFETCH(QString, cell);
    QFETCH(QString, message);
    // The mark is fixed to a dot, so the typed rows and the expected messages do not depend on the
    // machine's locale.
    xr::TXRDecimalMarkScope markScope('.');
    yac::SetCurrentLang(static_cast<std::uint8_t>(lang));
    TKJVGrid grid;
    grid.Reset(3, 3, 1, 1);
    grid.SetText(1, 2, "19.99");
    grid.SetEditorProvider([=](int, int) {
        kjv::TKJVGridEditor editor;
        editor.FEditKind = kjv::TKJVGridEditor::TKind::Spin;
        editor.FMin = min;
        editor.FMax = max;
        editor.FDecimals = decimals;
        // The start value is held inside the range. For 3.49 to 6.99, 19.99 becomes 6.99, yet the
        // cell text stays 19.99 until an edit is accepted.
        editor.FValue = std::clamp(19.99, min, max);
        return std::optional<kjv::TKJVGridEditor>(editor);
    });
    Show(grid);
    // Keys are sent to whatever widget has the focus, so the window must be active and the grid
    // focused before typing starts.
    grid.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&grid));
    grid.setFocus();
    grid.SelectCell(1, 2);
    QSignalSpy rejected(&grid, &TKJVGrid::EditRejected);
    // Typed as a user types, into whatever has the focus: the first key opens the editor on the
    // selected cell, the rest go to the editor, Enter ends the edit.
    for (const QChar ch : typed) {
        QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    }
    QVERIFY(grid.IsEditing());
    auto* spin = grid.viewport()->findChild<QDoubleSpinBox*>();
    QVERIFY(spin != nullptr);
    QCOMPARE(spin->cleanText(), typed); // no digit is cut while typing
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!grid.IsEditing()); // the delegate ends the edit from the event loop
    // English is restored before any comparison can fail and return early, so later tests never
    // run in Polish.
    yac::SetCurrentLang(yac::LangEN);
    QCOMPARE(grid.Text(1, 2), cell);
    QCOMPARE(rejected.count(), message.isEmpty() ? 0 : 1);
    // The cell's tooltip role carries the refusal text. For accepted input it must stay empty.
    const QString hint = grid.model()->index(1, 2).data(Qt::ToolTipRole).toString();
    QCOMPARE(grid.IsRefused(1, 2), !message.isEmpty());
    if (message.isEmpty()) {
        QVERIFY(hint.isEmpty());
        return;
    }
    // The refused cell is marked and tells why: its tooltip, the grid's message.
    QVERIFY2(hint.contains(message), qPrintable(hint));
    QCOMPARE(grid.RefusalMessage(), hint);
    // The grid shows the refusal in a label found by its object name. Its text must equal the
    // cell's tooltip and RefusalMessage.
    auto* said = grid.viewport()->findChild<QLabel*>(QStringLiteral("Refusal_Label"));
    QVERIFY(said != nullptr && said->isVisible());
    QCOMPARE(said->text(), hint);
    // The next accepted edit clears the mark.
    grid.edit(grid.model()->index(1, 2));
    spin = grid.viewport()->findChild<QDoubleSpinBox*>();
    QVERIFY(spin != nullptr);
    spin->findChild<QLineEdit*>()->selectAll();
    // The minimum, formatted with the editor's decimals (for example 0.00, 3.49 or 0), is inside
    // the range, so it is accepted. The accepted edit must clear the refused mark, the tooltip and
    // the label.
    QTest::keyClicks(spin->findChild<QLineEdit*>(), QString::number(min, 'f', decimals));
    grid.CloseEditor();
    QVERIFY(!grid.IsRefused(1, 2));
    QVERIFY(grid.model()->index(1, 2).data(Qt::ToolTipRole).toString().isEmpty());
    QVERIFY(!said->isVisible());
}

void KJVGridTest::PickingComboEntryEndsEdit() {
    TKJVGrid grid;
    grid.Reset(3, 3, 1, 0);
    grid.SetText(1, 1, "Small");
    grid.SetEditorProvider([](int, int) {
        kjv::TKJVGridEditor editor;
        editor.FEditKind = kjv::TKJVGridEditor::TKind::Combo;
        // The first entry is empty, so picking it must write an empty text into the cell.
        editor.FItems = {"", "Small", "Large"};
        return std::optional<kjv::TKJVGridEditor>(editor);
    });
    Show(grid);
    QSignalSpy done(&grid, &TKJVGrid::EditDone);
    grid.SelectCell(1, 1);
    grid.edit(grid.model()->index(1, 1));
    auto* combo = grid.viewport()->findChild<QComboBox*>();
    QVERIFY(combo != nullptr);
    // Changing the index from code does not end the edit. Only activated, which a user's pick
    // emits, does so.
    combo->setCurrentIndex(0);
    QVERIFY(grid.IsEditing());
    // The signal is emitted directly to stand in for a pick from the popup. After it, the edit is
    // over and the empty entry has been written.
    emit combo->activated(0);
    QVERIFY(!grid.IsEditing());
    QCOMPARE(done.count(), 1);
    QCOMPARE(grid.Text(1, 1), QString());
}

void KJVGridTest::CellsExposeTextsToAccessibility() {
    TKJVGrid grid;
    grid.Reset(2, 4);
    grid.SetText(0, 0, "Share");
    grid.AddButton(0, 1, "+");
    grid.AddButton(0, 2, "-");
    grid.SetHint(0, 2, "Remove offer");
    grid.AddCheckBox(0, 3, true);
    grid.SetHint(0, 3, "Offer on the market");
    const auto text = [&grid](int ACol) {
        return grid.model()->index(0, ACol).data(Qt::AccessibleTextRole).toString();
    };
    // The accessible text is the cell text, or else the button caption. A hint takes precedence
    // over the caption and also gives the check box its text. A cell with nothing gives an invalid
    // value.
    QCOMPARE(text(0), QString("Share"));
    QCOMPARE(text(1), QString("+"));
    QCOMPARE(text(2), QString("Remove offer"));
    QCOMPARE(text(3), QString("Offer on the market"));
    // The hint also serves as the accessible description, and the check box reports its state
    // through the check state role.
    QCOMPARE(grid.model()->index(0, 2).data(Qt::AccessibleDescriptionRole).toString(), QString("Remove offer"));
    QCOMPARE(grid.model()->index(0, 3).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(!grid.model()->index(1, 0).data(Qt::AccessibleTextRole).isValid());
}

void KJVGridTest::CheckBoxInFixedColumnTogglesWithoutSelecting() {
    TKJVGrid grid;
    grid.Reset(4, 2, 1, 1);
    grid.AddCheckBox(2, 0, false);
    Show(grid);
    grid.SelectCell(1, 1);
    QSignalSpy spy(&grid, &TKJVGrid::CheckToggled);
    // A check box in a fixed column still toggles and reports, but the current row stays at 1.
    Click(grid, 2, 0);
    QCOMPARE(spy.count(), 1);
    QVERIFY(grid.IsChecked(2, 0));
    QCOMPARE(grid.CurrentRow(), 1);
}

void KJVGridTest::CellsWithoutEditorStayReadOnly() {
    TKJVGrid grid;
    grid.Reset(3, 3);
    grid.SetText(1, 1, "x");
    Show(grid);
    grid.SelectCell(1, 1);
    // With no provider set, edit opens nothing. A provider that returns an empty optional has the
    // same effect, and the text stays as it was.
    grid.edit(grid.model()->index(1, 1));
    QVERIFY(!grid.IsEditing());
    grid.SetEditorProvider([](int, int) { return std::optional<kjv::TKJVGridEditor>(); });
    grid.edit(grid.model()->index(1, 1));
    QVERIFY(!grid.IsEditing());
    QCOMPARE(grid.Text(1, 1), QString("x"));
}

void KJVGridTest::PasteIsReportedNotApplied() {
    TKJVGrid grid;
    grid.Reset(3, 3);
    grid.SetText(1, 1, "keep");
    Show(grid);
    grid.SelectCell(1, 1);
    kjv::CopyTextToClipboard("pasted");
    QSignalSpy spy(&grid, &TKJVGrid::PasteRequested);
    // Ctrl+V sends the clipboard text in PasteRequested and changes no cell. Applying the text is
    // left to whoever receives the signal.
    QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QString("pasted"));
    QCOMPARE(grid.Text(1, 1), QString("keep"));
}

void KJVGridTest::OutOfRangeCallsAreIgnored() {
    TKJVGrid grid;
    grid.Reset(2, 2);
    // The grid has 2 rows and 2 columns. Each call below reaches past it and must leave the grid
    // unchanged rather than grow it.
    grid.SetText(5, 5, "x");
    grid.SetText(-1, 0, "x");
    grid.Merge(1, 1, 10, 10);
    grid.AddNode(1, 50);
    grid.AddCheckBox(9, 0, true);
    grid.SetColWidth(7, 10);
    QCOMPARE(grid.Text(5, 5), QString());
    // AddNode(1, 50) is cut to the one row that exists from row 1 on, so NodeSpan(1) is 1 here
    // rather than 0.
    QCOMPARE(grid.NodeSpan(1), 1);
    QVERIFY(!grid.IsMerged(1, 1));
    QVERIFY(!grid.IsChecked(9, 0));
    QCOMPARE(grid.NodeOf(-3), -1);
    // A negative row count gives an empty grid, and copying an empty grid gives an empty string.
    grid.Reset(-4, 3);
    QCOMPARE(grid.RowCount(), 0);
    QCOMPARE(grid.TabText(), QString());
}

void KJVGridTest::SetRowCountKeepsCells() {
    TKJVGrid grid;
    grid.Reset(2, 2);
    grid.SetText(1, 1, "a");
    grid.SetRowCount(4);
    grid.SetText(3, 0, "b");
    QCOMPARE(grid.RowCount(), 4);
    QCOMPARE(grid.Text(1, 1), QString("a"));
    // Cells are joined by a tab and rows by a newline, with no newline after the last row. The
    // four rows are tab, tab-a, tab and b-tab.
    QCOMPARE(grid.TabText(), QString("\t\n\ta\n\t\nb\t"));
    // Shrinking drops the later rows and their texts, leaving only the first, empty row.
    grid.SetRowCount(1);
    QCOMPARE(grid.TabText(), QString("\t"));
}

void KJVGridTest::WrapLinesSplitsLongWords() {
    QFont font("Verdana");
    font.setPointSize(8);
    const QFontMetrics metrics(font);
    // The width fits "Medium ro" but not "Medium roast", so the first line breaks after "Medium".
    // The explicit newline starts the long word on a line of its own.
    const int width = metrics.horizontalAdvance("Medium ro");
    const QStringList lines = kjv::TKJVGridDelegate::WrapLines("Medium roast\nExtraordinarilylongword", metrics, width);
    QVERIFY(lines.size() >= 4);
    QCOMPARE(lines.at(0), QString("Medium"));
    QCOMPARE(lines.at(1), QString("roast"));
    // A word wider than the line is split, and every part but the last ends with a hyphen. Every
    // line, hyphen included, must fit the width.
    QVERIFY(lines.at(2).endsWith('-'));
    for (const QString& line : lines) {
        QVERIFY(metrics.horizontalAdvance(line) <= width);
    }
    QString joined;
    // Dropping the trailing hyphens and joining the parts must give back the word unchanged, with
    // no letter lost or added.
    for (int i = 2; i < lines.size(); ++i) {
        joined += lines.at(i).endsWith('-') ? lines.at(i).chopped(1) : lines.at(i);
    }
    QCOMPARE(joined, QString("Extraordinarilylongword"));
}

void KJVGridTest::JoinTabTextSeparatesCellsAndRows() {
    // No rows give an empty string. An empty last row still adds its separating newline, so the
    // result ends with a newline after "c".
    QCOMPARE(kjv::JoinTabText({}), QString());
    QCOMPARE(kjv::JoinTabText({{"a", "b"}, {"c"}, {}}), QString("a\tb\nc\n"));
}

// QTEST_MAIN builds the application object and runs the slots. The moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(KJVGridTest)
#include "KJVGridTest.moc"
