/*
 * Shows the survey: the left side holds the survey description, read from the project's RTF blocks
 * through FReadBlock (or a label when there is none), and the right side holds a tab bar with a
 * six-column grid. The grid lists either the conjoint attributes, with their importance and level
 * utilities, or the categorical variables with their category shares. Fill is the single path that
 * writes the grid, in three depths: Rebuild lays out rows and merges, Numbers rewrites only
 * figures, and Texts rewrites only labels. The TXT copy and the file export read the same result
 * tables as the grid. FormShow runs once on the first showing; tab and combo handlers rebuild only
 * after it.
 */
#include "windows/survey/KJVSurvey_Form.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTabBar>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/data/KJConj.h"
#include "model/data/KJVars.h"
#include "model/files/KJBinFile.h"
#include "model/results/KJExportBook.h"
#include "model/results/KJResultTable.h"
#include "windows/common/KJVDialogs.h"
#include "windows/common/KJVRtfReader.h"
#include "windows/common/KJVText.h"
#include "windows/grid/KJVGrid.h"
#include "windows/main/KJVUser_Form.h"
#include "xr/XRStrings.h"
#include "yac/YACLangStr.h"

namespace kjv {

namespace {

// Column 0 holds the tree nodes, 1 a name or number, 2 a level or category label, 3 the figure,
// and 4 a bar. Column 5 holds the positive bar and is only given a width in the raw utility view.
constexpr int kColCount = 6;
// Row 0 is the header and row 1 stays empty, so attributes or variables start at row 2.
constexpr int kFirstDataRow = 2;
const QColor kBarColor(0x5B, 0x8D, 0xC9);

// A bar in the window's colour; a reversed bar shows its filled part from the right.
TKJVGridBar MakeBar(long long AMin, long long AMax, long long APos, bool AReversed = false) {
    // The inputs are long long (scale limits times 100 can be large), so they are clamped to ±2e9
    // before the int cast so that it cannot overflow.
    auto clampInt = [](long long AV) {
        return static_cast<int>(std::clamp<long long>(AV, -2000000000LL, 2000000000LL));
    };
    TKJVGridBar bar;
    bar.FMin = clampInt(AMin);
    bar.FMax = clampInt(AMax);
    bar.FPos = clampInt(APos);
    bar.FFormat = QStringLiteral("%d");
    // A reversed bar swaps the fill and background colours and the two text colours. This lets the
    // raw view's negative bar appear to grow leftwards from zero.
    bar.FFillColor = AReversed ? QColor(Qt::white) : kBarColor;
    bar.FBackColor = AReversed ? kBarColor : QColor(Qt::white);
    bar.FTextOnFill = AReversed ? kBarColor : QColor(Qt::white);
    bar.FTextOnBack = AReversed ? QColor(Qt::white) : kBarColor;
    return bar;
}

// 100 × u without the representation noise of the product (100 × 0.6 is 60.000000000000007), so
// that Ceil and Floor land on the intended whole number.
double Hundredfold(double AValue) {
    // Rounding the product to six decimals removes the noise: 0.6 × 100 × 1e6 rounds to 60000000,
    // and dividing by 1e6 gives exactly 60, so ceil yields 60 rather than 61.
    return std::round(AValue * 100.0 * 1e6) / 1e6;
}

} // namespace

// Rounds halves to the even neighbour and returns 0 for NaN or infinity, after clamping to ±1e9 so
// the cast fits. Examples: 2.5 has floor 2 and diff 0.5 with an even result, giving 2. 3.5 gives
// 4. -2.5 has floor -3, which is odd, so it becomes -2.
long long TKJVSurveyMain_Form::RoundHalfEven(double AValue) {
    if (!std::isfinite(AValue)) {
        return 0;
    }
    AValue = std::clamp(AValue, -1e9, 1e9);
    const double floor = std::floor(AValue);
    const double diff = AValue - floor;
    long long result = static_cast<long long>(floor);
    if (diff > 0.5 || (diff == 0.5 && result % 2 != 0)) {
        ++result;
    }
    return result;
}

const TKJVChildTraits& TKJVSurveyMain_Form::ChildTraits() {
    static const TKJVChildTraits kTraits{TKJVChildKind::Survey,
                                         "Survey_Button",
                                         {"Badanie...", "Survey..."},
                                         {"Badanie", "Survey"},
                                         {"Pokaż informacje o badaniu", "Show survey information"},
                                         {"Informacje o badaniu", "Survey information"},
                                         true,
                                         false,
                                         true};
    return kTraits;
}

// Builds the whole layout once: a splitter holds the description panel and its fallback label on
// the left, and the tab bar, tool row and grid on the right. Texts are left empty here and set by
// SetLangSet.
TKJVSurveyMain_Form::TKJVSurveyMain_Form(kj::TKJVars& AVars, kj::TKJConj& AConj, TKJVBlockReader AReadBlock,
                                         const kj::TKJVUser& AUser, QWidget* AParent)
    : TKJVAnalysisForm(QStringLiteral("TKJVSurveyMain_Form"), QStringLiteral("SurveyMain"), AParent), FVars(AVars),
      FConj(AConj), FUser(AUser), FReadBlock(std::move(AReadBlock)) {
    SurveyMain_Title = TitleLabel();
    SurveyMain_Close = CloseButton();
    QWidget* panel = SurveyMain_Title->parentWidget();

    auto* splitter = new QSplitter(Qt::Horizontal, panel);
    BodyLayout()->addWidget(splitter, 1);

    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    SurveyInfo_Panel = new QWidget(left);
    SurveyInfo_Panel->setObjectName(QStringLiteral("SurveyInfo_Panel"));
    auto* infoLayout = new QVBoxLayout(SurveyInfo_Panel);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    SurveyInfo_RichEdit = new QTextBrowser(SurveyInfo_Panel);
    SurveyInfo_RichEdit->setObjectName(QStringLiteral("SurveyInfo_RichEdit"));
    SurveyInfo_RichEdit->setReadOnly(true);
    SurveyInfo_RichEdit->setOpenLinks(false);
    SurveyInfo_RichEdit->setLineWrapMode(QTextEdit::WidgetWidth);
    infoLayout->addWidget(SurveyInfo_RichEdit);
    SurveyInfo_Label = new QLabel(left);
    SurveyInfo_Label->setObjectName(QStringLiteral("SurveyInfo_Label"));
    SurveyInfo_Label->setAlignment(Qt::AlignCenter);
    SurveyInfo_Label->setWordWrap(true);
    leftLayout->addWidget(SurveyInfo_Panel, 1);
    leftLayout->addWidget(SurveyInfo_Label, 1);

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    SurveyVars_TabControl = new QTabBar(right);
    SurveyVars_TabControl->setObjectName(QStringLiteral("SurveyVars_TabControl"));
    SurveyVars_TabControl->addTab(QStringLiteral("Conjoint"));
    SurveyVars_TabControl->addTab(QStringLiteral("Variables"));
    rightLayout->addWidget(SurveyVars_TabControl);
    auto* tools = new QHBoxLayout();
    ConjUtilShow_Label = new QLabel(right);
    ConjUtilShow_Label->setObjectName(QStringLiteral("ConjUtilShow_Label"));
    ConjUtilShow_Combo = new QComboBox(right);
    ConjUtilShow_Combo->setObjectName(QStringLiteral("ConjUtilShow_Combo"));
    // Two empty scale items, one for constant-added and one for raw utilities; their texts come
    // from SetLangSet, and FormShow drops the second one when negative utilities are not allowed.
    ConjUtilShow_Combo->addItem(QString());
    ConjUtilShow_Combo->addItem(QString());
    ConjVarsCopy_Button = new QToolButton(right);
    ConjVarsCopy_Button->setObjectName(QStringLiteral("ConjVarsCopy_Button"));
    ConjVarsCopy_Button->setText(QStringLiteral("TXT"));
    // A click copies the table; the arrow's menu also exports it to a file.
    ConjVarsCopy_Menu = new QMenu(ConjVarsCopy_Button);
    ConjVarsCopy_Menu->setObjectName(QStringLiteral("ConjVarsCopy_Menu"));
    ConjVarsCopy_Menu->setToolTipsVisible(true);
    CopyTable_MenuItem = ConjVarsCopy_Menu->addAction(QString());
    CopyTable_MenuItem->setObjectName(QStringLiteral("SurveyCopyTable_MenuItem"));
    ConjVarsCopy_Menu->addSeparator();
    ExportTable_MenuItem = ConjVarsCopy_Menu->addAction(QString());
    ExportTable_MenuItem->setObjectName(QStringLiteral("SurveyExportTable_MenuItem"));
    ConjVarsCopy_Button->setMenu(ConjVarsCopy_Menu);
    ConjVarsCopy_Button->setPopupMode(QToolButton::MenuButtonPopup);
    // The menu's copy action and a plain click on the button both reach the same copy handler.
    connect(CopyTable_MenuItem, &QAction::triggered, this, &TKJVSurveyMain_Form::ConjVarsCopy_ButtonClick);
    connect(ExportTable_MenuItem, &QAction::triggered, this, &TKJVSurveyMain_Form::ExportTable_MenuItemClick);
    ConjUtilShow_Label->setBuddy(ConjUtilShow_Combo);
    tools->addWidget(ConjUtilShow_Label);
    tools->addWidget(ConjUtilShow_Combo, 1);
    tools->addWidget(ConjVarsCopy_Button);
    rightLayout->addLayout(tools);
    SurveyVars_Grid = new TKJVGrid(right);
    SurveyVars_Grid->setObjectName(QStringLiteral("SurveyVars_Grid"));
    rightLayout->addWidget(SurveyVars_Grid, 1);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    // Gives the grid its header rows and column count before the first fill.
    SurveyVars_Grid->Reset(kFirstDataRow, kColCount, 1, 0);

    // These handlers can fire while the window is being set up; they rebuild the grid only once
    // FShown is set.
    connect(SurveyVars_TabControl, &QTabBar::currentChanged, this, &TKJVSurveyMain_Form::SurveyVars_TabControlChange);
    connect(ConjUtilShow_Combo, &QComboBox::currentIndexChanged, this, &TKJVSurveyMain_Form::ConjUtilShow_ComboChange);
    connect(ConjVarsCopy_Button, &QToolButton::clicked, this, &TKJVSurveyMain_Form::ConjVarsCopy_ButtonClick);
}

TKJVSurveyMain_Form::~TKJVSurveyMain_Form() = default;

void TKJVSurveyMain_Form::RefreshGrids() {
    ApplyGridLook(*SurveyVars_Grid, FUser);
}

void TKJVSurveyMain_Form::showEvent(QShowEvent* AEvent) {
    QWidget::showEvent(AEvent);
    FormShow();
}

// FShown is set before anything else so that the combo change below reaches FillGrid.
// SetLangSet(true) builds the grid first, and selecting the raw item then rebuilds it in that
// scale.
void TKJVSurveyMain_Form::FormShow() {
    if (FShown) {
        return;
    }
    FShown = true;
    SetLangSet(true);
    if (FConj.FAllowNegUtils) {
        ConjUtilShow_Combo->setCurrentIndex(1); // the change handler rebuilds the table
    } else {
        // With only the constant-added item left, RawView stays false for the life of the window.
        while (ConjUtilShow_Combo->count() > 1) {
            ConjUtilShow_Combo->removeItem(ConjUtilShow_Combo->count() - 1);
        }
    }
    // The Variables tab is removed when the survey has no variables, so the conjoint tab is the
    // only one.
    if (FVars.Count() == 0 && SurveyVars_TabControl->count() > 1) {
        SurveyVars_TabControl->removeTab(1);
    }
}

// With AOnCreate the grid is rebuilt; otherwise only its texts are relabelled. The description is
// reloaded too, because the block it comes from depends on the current language.
void TKJVSurveyMain_Form::SetLangSet(bool AOnCreate) {
    SetTitle(ChildTraits().FTitle.Text());
    SurveyInfo_Label->setText(LangText("Brak pliku informacji o badaniu (RTF)", "No survey information (RTF) file"));
    ConjUtilShow_Label->setText(LangText("Pokaż:", "Show:"));
    ConjUtilShow_Combo->setItemText(
        0, LangText("użyteczności z dodaną stałą (skala wartości: 0+)", "constant added utilities (values range: 0+)"));
    // The second item exists only while negative utilities are allowed and FormShow has not
    // removed it.
    if (FConj.FAllowNegUtils && ConjUtilShow_Combo->count() > 1) {
        ConjUtilShow_Combo->setItemText(
            1, LangText("użyteczności surowe (skala wartości: - / +)", "raw utilities (values range: - / +)"));
    }
    SetControlHint(ConjUtilShow_Combo, LangText("Pokaż użyteczności", "Show utilities"),
                   LangText("Skala, w której tabela pokazuje użyteczności", "The scale of the utilities in the table"));
    ConjVarsCopy_Button->setToolTip(LangText("Kopiuj tabelę do schowka jako TXT", "Copy table to clipboard as TXT"));
    ConjVarsCopy_Button->setAccessibleName(ConjVarsCopy_Button->toolTip());
    // The menu's copy entry reuses the button's tooltip so that both say the same thing in the
    // current language.
    CopyTable_MenuItem->setText(ConjVarsCopy_Button->toolTip());
    SetExportActionTexts(*ExportTable_MenuItem);
    ConjVarsCopy_Menu->setAccessibleName(LangText("Kopiuj lub eksportuj tabelę", "Copy or export the table"));
    NameVarsGrid();
    if (SurveyVars_TabControl->count() > 1) {
        SurveyVars_TabControl->setTabText(1, LangText("Zmienne", "Variables"));
    }
    LoadDescription();
    FillGrid(AOnCreate);
}

void TKJVSurveyMain_Form::NameVarsGrid() {
    // currentIndex is -1 when the bar has no current tab; max maps that to 0, the conjoint tab.
    const bool conj = std::max(0, SurveyVars_TabControl->currentIndex()) == 0;
    SetControlHint(
        SurveyVars_Grid,
        conj ? LangText("Atrybuty conjoint: ważność i użyteczności", "Conjoint attributes: importance and utilities")
             : LangText("Zmienne badania i ich liczebności", "Survey variables and their frequencies"));
}

// Tries the current language's block first and falls back to the general block only when that read
// gives nothing. A missing reader or a thrown exception counts as nothing, but a block that exists
// and is empty does not fall back.
void TKJVSurveyMain_Form::LoadDescription() {
    std::optional<std::string> block;
    auto read = [this](int AID) -> std::optional<std::string> {
        if (!FReadBlock) {
            return std::nullopt;
        }
        try {
            return FReadBlock(AID);
        } catch (const std::exception&) {
            return std::nullopt; // the container reports its own problems
        }
    };
    // Languages other than PL and EN go straight to the general block.
    if (yac::CurrentLang() == yac::LangPL) {
        block = read(kj::kBlockInfoPL);
    } else if (yac::CurrentLang() == yac::LangEN) {
        block = read(kj::kBlockInfoEN);
    }
    if (!block) {
        block = read(kj::kBlockInfo);
    }
    SurveyInfo_RichEdit->clear();
    bool visible = false;
    if (block && !block->empty()) {
        const TKJVRtfDocument doc = TKJVRtfReader::Read(*block);
        SurveyInfo_RichEdit->setHtml(doc.FHtml);
        // The panel appears only when the RTF has visible text; otherwise the "no file" label
        // takes its place.
        visible = doc.HasVisibleText();
    }
    SurveyInfo_Panel->setVisible(visible);
    SurveyInfo_Label->setVisible(!visible);
}

// Raw view needs all three conditions: negative utilities allowed, the raw item still present, and
// that item selected.
bool TKJVSurveyMain_Form::RawView() const {
    return FConj.FAllowNegUtils && ConjUtilShow_Combo->count() > 1 && ConjUtilShow_Combo->currentIndex() == 1;
}

// ARebuild false means only the labels are rewritten (TFill::Texts); the rows and numbers are
// kept.
void TKJVSurveyMain_Form::FillGrid(bool ARebuild) {
    Fill(ARebuild ? TFill::Rebuild : TFill::Texts);
}

void TKJVSurveyMain_Form::RefreshN() {
    // The rows follow the tab, the scale and the model's attributes and variables, none of which a
    // filter or a weight changes: once built, the table only takes the new numbers.
    Fill(FBuilt ? TFill::Numbers : TFill::Rebuild);
}

// FFilling stops re-entry, for example from grid or widget signals raised while filling. TReset
// clears the flag on every exit, including an exception. Only Rebuild reads the current tab into
// FShownTab; Numbers and Texts work on the table that was last built.
void TKJVSurveyMain_Form::Fill(TFill AFill) {
    if (FFilling) {
        return;
    }
    FFilling = true;
    struct TReset {
        bool& FFlag;
        ~TReset() { FFlag = false; }
    } reset{FFilling};
    TKJVPaintLock paintLock(this);

    TKJVGrid& grid = *SurveyVars_Grid;
    TKJVGridUpdate gridLock(grid);
    const int tab = std::max(0, SurveyVars_TabControl->currentIndex());
    if (AFill == TFill::Texts) {
        // The scale controls stay usable only on the conjoint table and only when raw utilities
        // are possible.
        const bool conj = FShownTab == 0;
        ConjUtilShow_Label->setEnabled(conj && FConj.FAllowNegUtils);
        ConjUtilShow_Combo->setEnabled(conj && FConj.FAllowNegUtils);
    }
    if (AFill == TFill::Rebuild) {
        FShownTab = tab;
        FBuilt = true;
        grid.Reset(kFirstDataRow, kColCount, 1, 0);
        grid.SetNodeColumn(0);
        grid.SetColWidth(0, 20);
        grid.SetColWidth(1, 30);
        grid.SetColWidth(2, 150);
        grid.SetStretchCol(2);
        grid.SetColWidth(3, 50);
    }
    if (FShownTab == 0) {
        FillConjRows(AFill);
    } else {
        FillVarsRows(AFill);
    }
    // A relabel leaves the numbers alone, so column 3's width needs no new measure.
    if (AFill == TFill::Texts) {
        return;
    }
    // Column 3 is 50 pixels wide unless its numbers need more in the font at hand.
    grid.SetColWidth(3, std::max(50, grid.ColTextWidth(3) + 8));
}

void TKJVSurveyMain_Form::FillConjRows(TFill AFill) {
    TKJVGrid& grid = *SurveyVars_Grid;
    const bool raw = RawView();
    const bool structure = AFill == TFill::Rebuild;
    const bool numbers = AFill != TFill::Texts;
    if (structure) {
        ConjUtilShow_Label->setEnabled(FConj.FAllowNegUtils);
        ConjUtilShow_Combo->setEnabled(FConj.FAllowNegUtils);
        grid.SetColWidth(4, raw ? 50 : 100);
        grid.SetColWidth(5, raw ? 50 : 0);
    }

    // The numbers come from the attributes' table (the TXT copy and the exports read the same one): its
    // rows are each attribute's heading, then its levels.
    const kj::TKJResultTable table = kj::AttributesTable(FConj, raw, FVars);
    // Rows whose column 1 is not strong are level rows (headings are strong). The first level
    // value seeds both the minimum and the maximum; with no levels both stay 0.
    double maxU = 0;
    double minU = 0;
    bool any = false;
    for (const std::vector<kj::TKJCell>& cells : table.FRows) {
        if (!cells[1].FStrong) {
            const double u = cells[2].FValue.value_or(0.0);
            maxU = any ? std::max(maxU, u) : u;
            minU = any ? std::min(minU, u) : u;
            any = true;
        }
    }

    // Header.
    grid.SetText(0, 0, LangQStr("[PL]Atrybuty conjoint[EN]Conjoint Attributes"));
    grid.SetText(0, 3, LangQStr("[PL]Ważność / Użyteczność[EN]Importance / Utility"));
    if (structure) {
        // Each attribute takes its heading row plus its levels, plus one separator row before
        // every attribute except the first. For attributes with 3 and 2 levels this gives 2 + 4 +
        // (3 + 1) = 10 rows.
        int rows = kFirstDataRow;
        for (int a = 0; a < FConj.Count(); ++a) {
            rows += std::max(0, FConj.At(a)->FLvlCount) + 1 + (a > 0 ? 1 : 0);
        }
        grid.SetRowCount(rows);
        grid.Merge(0, 0, 1, 3);
        // In raw view the "Importance / Utility" header also spans both bar columns (3 to 5);
        // otherwise it spans columns 3 and 4.
        grid.Merge(0, 3, 1, raw ? 3 : 2);
        grid.SetBold(0, 0, true);
        grid.SetBold(0, 3, true);
        grid.SetAlign(0, 0, Qt::AlignCenter);
        grid.SetAlign(0, 3, Qt::AlignCenter);
    }

    // The constant-added bars run from a quarter of the smallest utility, rounded and kept at 0 or
    // above, up to 1.25 times the largest, all in hundredths. Example: minU 2 and maxU 10 give
    // round(0.5) = 0, so 0 to 1200. The raw bars span ±rawM hundredths: minU -3.4 and maxU 2.1
    // give rawM 3, so -300 to 0 and 0 to 300.
    const long long constMin = std::max(0LL, RoundHalfEven(minU - 0.75 * minU)) * 100;
    const long long constMax = RoundHalfEven(maxU + 0.25 * maxU) * 100;
    const long long rawM = RoundHalfEven(std::max(std::fabs(minU), std::fabs(maxU)));

    int row = kFirstDataRow;
    int tableRow = 0;
    for (int a = 0; a < FConj.Count(); ++a) {
        const kj::TKJConjAttr& attr = *FConj.At(a);
        const int headingRow = tableRow;
        // The table has no separator rows, so its row index advances by heading plus levels only,
        // while the grid row also skips separators.
        tableRow += std::max(0, attr.FLvlCount) + 1;
        if (a > 0) {
            ++row; // separator
        }
        const int levels = std::max(0, attr.FLvlCount);
        // Stops when the grid is shorter than this attribute needs, which can happen on a relabel
        // of a grid built for a different structure.
        if (row + levels >= grid.RowCount()) {
            break; // the table does not have this structure (relabelling an older table)
        }
        grid.SetText(row, 1, Q(attr.GetName()));
        if (structure) {
            grid.Merge(row, 1, 1, 2);
            grid.SetBold(row, 1, true);
            grid.SetBold(row, 3, true);
            grid.SetAlign(row, 3, Qt::AlignRight | Qt::AlignVCenter);
            if (raw) {
                grid.Merge(row, 4, 1, 2);
            }
            grid.AddNode(row, levels + 1);
        }
        if (numbers) {
            grid.SetText(row, 3, Q(table.Cell(headingRow, 2).Text()));
            // Importance is a fraction, scaled to a 0 to 100 bar.
            grid.SetBar(row, 4, MakeBar(0, 100, RoundHalfEven(attr.FAttrImportance * 100)));
        }
        for (int l = 0; l < levels; ++l) {
            const int r = row + 1 + l;
            grid.SetText(r, 2, Q(attr.GetLvlLabelEx(l)));
            if (!numbers) {
                continue;
            }
            const kj::TKJCell& utility = table.Cell(headingRow + 1 + l, 2);
            const double u = utility.FValue.value_or(0.0);
            if (structure) {
                grid.SetText(r, 1, QString::number(l + 1));
                grid.SetAlign(r, 1, Qt::AlignRight | Qt::AlignVCenter);
                grid.SetAlign(r, 3, Qt::AlignRight | Qt::AlignVCenter);
            }
            grid.SetText(r, 3, Q(utility.Text()));
            if (!raw) {
                // In constant-added view there is one bar, with its position being the utility
                // rounded to a whole number, in hundredths.
                grid.SetBar(r, 4, MakeBar(constMin, constMax, RoundHalfEven(u) * 100));
            } else {
                // Raw view uses two bars: a reversed one over negative values and a normal one
                // over positive values. Only the bar on the utility's side gets a position. Ceil
                // for positives and floor for negatives round away from zero, so 0.001 still shows
                // 1 and -0.25 shows -25.
                TKJVGridBar negative = MakeBar(-100 * rawM, 0, 0, true);
                TKJVGridBar positive = MakeBar(0, 100 * rawM, 0);
                if (u >= 0) {
                    positive.FPos = static_cast<int>(std::clamp(std::ceil(Hundredfold(u)), -2e9, 2e9));
                } else {
                    negative.FPos = static_cast<int>(std::clamp(std::floor(Hundredfold(u)), -2e9, 2e9));
                }
                grid.SetBar(r, 4, negative);
                grid.SetBar(r, 5, positive);
            }
        }
        row += levels + 1;
    }
}

// Only categorical variables (AtCAT non-null) get rows; the other variables are skipped both in
// the count and in the fill.
void TKJVSurveyMain_Form::FillVarsRows(TFill AFill) {
    TKJVGrid& grid = *SurveyVars_Grid;
    const bool structure = AFill == TFill::Rebuild;
    const bool numbers = AFill != TFill::Texts;
    grid.SetText(0, 0, LangQStr("[PL]Zmienne[EN]Variables"));
    // A relabelled header says "Frequencies"; a filled one "Frequency".
    FFrequenciesHeader = !numbers;
    grid.SetText(0, 3, numbers ? LangQStr("[PL]Liczebność[EN]Frequency") : LangQStr("[PL]Liczebności[EN]Frequencies"));
    if (structure) {
        ConjUtilShow_Label->setEnabled(false);
        ConjUtilShow_Combo->setEnabled(false);
        grid.SetColWidth(4, 100);
        // A zero width hides the second bar column, which only the raw conjoint view uses.
        grid.SetColWidth(5, 0);
        int rows = kFirstDataRow;
        int shown = 0;
        for (int v = 0; v < FVars.Count(); ++v) {
            if (const kj::TKJVarCAT* var = FVars.AtCAT(v)) {
                // Separators are counted by shown variables, not by index, so skipped
                // non-categorical variables add no empty rows.
                rows += std::max(0, var->FValCount) + 1 + (shown > 0 ? 1 : 0);
                ++shown;
            }
        }
        grid.SetRowCount(rows);
        grid.Merge(0, 0, 1, 3);
        grid.Merge(0, 3, 1, 2);
        grid.SetBold(0, 0, true);
        grid.SetBold(0, 3, true);
        grid.SetAlign(0, 0, Qt::AlignCenter);
        grid.SetAlign(0, 3, Qt::AlignCenter);
    }

    // The frequencies come from the variables' table (its rows: each variable's heading, then its
    // categories), as the TXT copy and the exports read them.
    const kj::TKJResultTable table = kj::SurveyVarsTable(FVars);
    int row = kFirstDataRow;
    int tableRow = 0;
    int shown = 0;
    for (int v = 0; v < FVars.Count(); ++v) {
        const kj::TKJVarCAT* var = FVars.AtCAT(v);
        if (var == nullptr) {
            continue;
        }
        const int headingRow = tableRow;
        tableRow += std::max(0, var->FValCount) + 1;
        if (shown++ > 0) {
            ++row; // separator
        }
        const int values = std::max(0, var->FValCount);
        if (row + values >= grid.RowCount()) {
            break;
        }
        grid.SetText(row, 1, Q(var->GetName()));
        if (structure) {
            grid.Merge(row, 1, 1, 2);
            grid.SetBold(row, 1, true);
            grid.AddNode(row, values + 1);
        }
        for (int k = 0; k < values; ++k) {
            const int r = row + 1 + k;
            grid.SetText(r, 2, Q(var->GetValLabel(k)));
            if (!numbers) {
                continue;
            }
            const int cellsRow = headingRow + 1 + k;
            if (structure) {
                // The category number in column 1 comes from the table's first column and is
                // written only on rebuild.
                grid.SetText(r, 1, Q(table.Cell(cellsRow, 0).Text()));
                grid.SetAlign(r, 1, Qt::AlignRight | Qt::AlignVCenter);
                grid.SetAlign(r, 3, Qt::AlignRight | Qt::AlignVCenter);
            }
            // With no weight in the filtered records the shares are undefined: "-" and an empty bar.
            const kj::TKJCell& share = table.Cell(cellsRow, 2);
            grid.SetText(r, 3, Q(share.Text()));
            // A share of 0.42 becomes a bar position of 42 out of 100.
            grid.SetBar(r, 4, MakeBar(0, 100, share.FValue ? RoundHalfEven(*share.FValue * 100) : 0));
        }
        row += values + 1;
    }
}

// Reads the same table that export would write, so the copy follows FShownTab and the current
// scale. Heading rows leave the first column empty, and an empty row goes before every heading
// except the first. The table's notes line is appended at the end.
QString TKJVSurveyMain_Form::TableText() const {
    const kj::TKJResultTable table = ExportTables().front().second;
    const auto cell = [&table](int ARow, int ACol) { return Q(table.Cell(ARow, ACol).Text()); };
    // As the grid reads: the header, the empty row under it, then each attribute or variable (an empty
    // row between two) with its name and figure over its levels or categories.
    QString valueHeader = Q(table.Header(2));
    if (FShownTab != 0 && FFrequenciesHeader) {
        valueHeader = LangQStr("[PL]Liczebności[EN]Frequencies");
    }
    std::vector<QStringList> rows{{QString(), Q(table.Header(1)), valueHeader}, {QString(), QString(), QString()}};
    for (int k = 0; k < table.RowCount(); ++k) {
        const bool heading = table.Cell(k, 1).FStrong;
        if (heading && k > 0) {
            rows.push_back({QString(), QString(), QString()});
        }
        rows.push_back({heading ? QString() : cell(k, 0), cell(k, 1), cell(k, 2)});
    }
    return JoinTabText(rows) + Q(table.NotesLine());
}

void TKJVSurveyMain_Form::ConjVarsCopy_ButtonClick() {
    CopyTextToClipboard(TableText());
}

TKJVExportTables TKJVSurveyMain_Form::ExportTables() const {
    // The table chosen depends on the table last built (FShownTab), not on the tab bar; in raw
    // view the attributes table carries raw utilities.
    if (FShownTab == 0) {
        return {{LangText("Atrybuty", "Attributes").toStdString(), kj::AttributesTable(FConj, RawView(), FVars)}};
    }
    return {{LangText("Zmienne", "Variables").toStdString(), kj::SurveyVarsTable(FVars)}};
}

void TKJVSurveyMain_Form::ExportTable_MenuItemClick() {
    ExportTablesToFile(ExportTables(), kj::SurveyProvenance(FVars, kj::TKJSampleView::Of(FVars)), std::string(),
                       FUser.FCsvSeparator);
}

// The grid's hint follows the tab at once, but the grid itself is rebuilt only after the first
// showing.
void TKJVSurveyMain_Form::SurveyVars_TabControlChange(int) {
    NameVarsGrid();
    if (FShown) {
        FillGrid(true);
    }
}

void TKJVSurveyMain_Form::ConjUtilShow_ComboChange(int) {
    if (FShown) {
        FillGrid(true);
    }
}

} // namespace kjv
