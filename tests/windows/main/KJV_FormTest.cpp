// The main window on hand-made surveys: start and exit, language switch, the filter grid and its
// rules, the N indicator, the weight choice, the analysis windows' bookkeeping and a failed load.

#include "windows/main/KJV_Form.h"

#include <cmath>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "model/data/KJStudyBuilder.h"
#include "model/files/KJProject.h"
#include "model/settings/KJUser.h"
#include "support/ModalDialogs.h"
#include "windows/conjoint/KJVConj_Form.h"
#include "windows/grid/KJVGrid.h"
#include "windows/market/KJVMarket_Form.h"
#include "windows/survey/KJVSurvey_Form.h"
#include "xr/XRDialogs.h"
#include "yac/YACClasses.h"
#include "yac/YACLangStr.h"

using kjv::TKJVChildKind;
using kjv::TKJVMain_Form;
using kjv::TKJVNLevel;

namespace {

using guitest::WhenModalOpens;

// Ten records: "Sex" (codes 1, 2) and "Region" (codes 1, 2, 3), optionally with weights (the second one
// AWeightB when given).
kj::TKJStudy MakeStudy(int AWeights, const std::vector<double>& AWeightB = {}) {
    // Builds the same ten-record study for every test that opens a project, so the counts the
    // tests expect (N = 10, 40.0% men and so on) come from the data given here.
    kj::TKJStudyBuilder builder(10);
    // The same survey ID and attribute are used by the study with no variables further down. There
    // only the variables are left out.
    builder.SurveyID("S1").CatAttr("Brand", {"A", "B"});
    builder.CatVar("Sex", {1, 2}, {"[PL]Mężczyzna[EN]Man", "[PL]Kobieta[EN]Woman"});
    // Sex: records 0–3 are men and 4–9 women. So Man is 4 of 10 = 40.0% and Woman 60.0%, and
    // filtering men out leaves N = 6.
    builder.VarData(0, {1, 1, 1, 1, 2, 2, 2, 2, 2, 2});
    builder.CatVar("Region", {1, 2, 3}, {"[PL]Północ[EN]North", "[PL]Środek[EN]Centre", "[PL]Południe[EN]South"});
    // Region: North falls on records 0, 3, 6 and 9 (four), Centre on 1, 4 and 7, and South on 2, 5
    // and 8. Unchecking North therefore also leaves N = 6.
    builder.VarData(1, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1});
    // Weight w gets the constant 1.0 + w for every record, so the first is all 1.0 and the second
    // all 2.0. Only the second is replaced by AWeightB, and only when AWeightB is non-empty. Every
    // weight after the first is labelled Weight B.
    for (int w = 0; w < AWeights; ++w) {
        builder.Weight(w == 0 ? "[PL]Waga A[EN]Weight A" : "[PL]Waga B[EN]Weight B",
                       w == 1 && !AWeightB.empty() ? AWeightB : std::vector<double>(10, 1.0 + w));
    }
    return builder.Build();
}

// The project side of the window, recording what the window asked for.
struct TFakeProject {
    // An empty study for tests that never open a project.
    TFakeProject() = default;
    explicit TFakeProject(kj::TKJStudy AStudy) : FStudy(std::move(AStudy)) {}

    kj::TKJStudy FStudy;
    std::unique_ptr<kj::TKJProject> FProject;
    kj::TKJVars* FVars = nullptr; // the loaded project's survey
    std::string FLoadError;       // non-empty: Load throws this bilingual text
    // FSaves counts FSaveOnExit calls and FUnloads counts FUnload calls. The first-start and
    // failed-load tests check these counts.
    int FSaves = 0;
    int FUnloads = 0;

    // Every hook captures this. The TFakeProject must therefore outlive the form given these
    // hooks. Each test declares the project before the form, so the form is destroyed first.
    kjv::TKJVProjectHooks Hooks() {
        kjv::TKJVProjectHooks hooks;
        hooks.FLoad = [this](const std::string& AContainerPath) {
            // A set FLoadError makes the load throw before FProject is touched, so the project
            // stays absent. The failed-load test looks for this text, the path, and the numbers 3
            // and 7 in the message shown.
            if (!FLoadError.empty()) {
                throw yac::EYAC(FLoadError, AContainerPath, 3, 7);
            }
            // Each load builds a new project from a copy of FStudy. Repeated loads therefore start
            // from the same unfiltered data, and FStudy itself is never changed by filtering.
            FProject = kj::TKJProject::FromStudy(kj::TKJStudy(FStudy));
            // FVars points into FProject. It stays valid only while FProject lives, which is why
            // FUnload clears both together.
            FVars = FProject->FVars.get();
        };
        // Returns null until a load succeeds and again after FUnload.
        hooks.FProject = [this] { return FProject.get(); };
        hooks.FUnload = [this] {
            ++FUnloads;
            FProject.reset();
            FVars = nullptr;
        };
        // Only counts. The first-start and failed-load tests expect zero, because no project is
        // loaded at exit.
        hooks.FSaveOnExit = [this] { ++FSaves; };
        return hooks;
    }
};

// A stand-in analysis window that counts the calls it gets.
struct TChildCalls {
    // How many times the language switch reached this window.
    int FSetLangSet = 0;
    // Counts the filter-change notices. The check-all and traits tests compare these before and
    // after one action.
    int FRefreshN = 0;
    // Stays 0 in the window test, because the market window is deleted before ApplyGridSettings.
    int FRefreshGrids = 0;
    // The conjoint window gets this once when it is first shown.
    int FOnMarketChanged = 0;
};

// Overrides the four calls the main window sends its analysis windows and counts each one in a
// TChildCalls the test owns. The counts stay readable after the window is deleted.
class TCountingForm : public kjv::TKJVAnalysisForm {
public:
    TCountingForm(const char* AName, TChildCalls& ACalls)
        : TKJVAnalysisForm(QString::fromLatin1(AName), QString::fromLatin1(AName), nullptr), FCalls(ACalls) {
        // The header title is the fixed name, which the single-title test reads back as "Survey".
        SetTitle(QString::fromLatin1(AName));
    }
    void SetLangSet() override {
        ++FCalls.FSetLangSet;
        // Resets the title to the current window title, so the header keeps the same name through
        // language switches.
        SetTitle(windowTitle());
    }
    void RefreshN() override { ++FCalls.FRefreshN; }
    void RefreshGrids() override { ++FCalls.FRefreshGrids; }
    void OnMarketChanged() override { ++FCalls.FOnMarketChanged; }

private:
    // A reference, so the counts live in the test's TChildCalls and survive the deletion of this
    // window.
    TChildCalls& FCalls;
};

// AName is captured as a pointer, which is fine here because only string literals are passed.
// ACalls is captured by reference and must outlive every window made. Each call of the factory
// makes a new window.
kjv::TKJVChildFactory CountingFactory(const char* AName, TChildCalls& ACalls) {
    return [AName, &ACalls] { return new TCountingForm(AName, ACalls); };
}

// All three analysis windows as counting stand-ins.
void SetCountingFactories(TKJVMain_Form& AForm, TChildCalls& ASurvey, TChildCalls& AMarket, TChildCalls& AConj) {
    // Setting a factory is what shows a window's header button. The traits test checks that button
    // before and after this call.
    AForm.SetChildFactory(TKJVChildKind::Survey, CountingFactory("Survey", ASurvey));
    AForm.SetChildFactory(TKJVChildKind::Market, CountingFactory("Market", AMarket));
    AForm.SetChildFactory(TKJVChildKind::Conj, CountingFactory("Conj", AConj));
}

template <typename T>
T* Child(QWidget& AForm, const char* AName) {
    // Looks the widget up by object name anywhere beneath AForm.
    T* widget = AForm.findChild<T*>(QString::fromLatin1(AName));
    if (widget == nullptr) {
        // qFatal aborts the whole run rather than failing one test, so a renamed widget stops
        // everything with its name printed.
        qFatal("missing child %s", AName);
    }
    return widget;
}

// Grid rows of the two variables: Sex node 1 (values 2, 3), Region node 4 (values 5, 6, 7).
constexpr int kSexNode = 1, kMan = 2, kWoman = 3, kRegionNode = 4, kNorth = 5, kSouth = 7;

} // namespace

// Each private slot is one test, run by Qt Test in order. init runs before each of them.
class KJV_FormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FConfig;
    // The program folder passed to every form. It is new for each test.
    std::unique_ptr<QTemporaryDir> FProgram;
    // The trailing slash lets the form use this as a folder prefix.
    std::string ProgramFolder() const { return FProgram->path().toStdString() + "/"; }
    // The settings file the form writes at exit is expected at this path beneath the temporary
    // config folder.
    QString SettingsIni() const { return FConfig->path() + QStringLiteral("/ORVA Software/ZTW/ZTW.ini"); }

private slots:
    // New temporary folders for each test mean settings written by one test are never read by the
    // next. Replacing the pointers deletes the previous folders.
    void init() {
        FConfig = std::make_unique<QTemporaryDir>();
        FProgram = std::make_unique<QTemporaryDir>();
        // Points the settings location at the new folder, so that ZTW.ini is created beneath it.
        qputenv("XDG_CONFIG_HOME", FConfig->path().toLocal8Bit());
        // The current language is set through a free function and outlives a test that switched to
        // Polish, so every test starts in English.
        yac::SetCurrentLang(yac::LangEN);
    }

    void FirstStartWritesDefaultSettingsAtExit() {
        kj::TKJVUser user;
        TFakeProject project;
        {
            // A default user and no project: nothing is loaded before close.
            TKJVMain_Form form(ProgramFolder(), project.Hooks(), user);
            QCOMPARE(form.windowTitle(), QStringLiteral("ORVA Quantello [viewer] v1.60.0211"));
            // The designed minimum, cut to the available screen (the offscreen screen is smaller).
            const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
            // boundedTo takes the smaller value in each dimension. On an 800 x 600 screen, for
            // example, the expected minimum is 800 x 600.
            QCOMPARE(form.minimumSize(), QSize(1024, 730).boundedTo(room));
            // Settings are written only when the window closes, not at construction.
            QVERIFY(!QFile::exists(SettingsIni()));
            // Closing writes the settings. The block end then destroys the form before the file is
            // read.
            form.close();
        }
        QFile file(SettingsIni());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The defaults a first start writes, among them the warning level 200 and alert level 75
        // that the N tests rely on.
        for (const char* line : {"Lang=EN", "CalcEpsilon=0.001", "FilterNW=200", "FilterNA=75", "OfferNW=50",
                                 "OfferNA=20", "FontSize=8", "RowSize=18"}) {
            QVERIFY2(text.contains(line), line);
        }
        // No project was opened, so there is no recent-files list.
        QVERIFY(!text.contains("RecentFiles"));
        QCOMPARE(project.FSaves, 0); // no project: nothing beside it is written
    }

    // Where the main window opens on a 1366 x 768 screen whose panel takes the top 32 pixels.
    void PlaceOnScreen_data() {
        // Each row gives the saved text, the place expected on the screen with y from 32 to 767,
        // and whether the window opens maximised.
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<bool>("maximized");
        // The panel takes the top 32 pixels, so the available area starts at y = 32 and is 768 −
        // 32 = 736 high.
        const QRect available(0, 32, 1366, 736);
        QTest::newRow("first start fills the screen") << QString() << available << false;
        QTest::newRow("kept") << QStringLiteral("100,80,1100,600") << QRect(100, 80, 1100, 600) << false;
        QTest::newRow("kept maximised") << QStringLiteral("100,80,1100,600,max") << QRect(100, 80, 1100, 600) << true;
        // A saved size of 1900 x 1000 exceeds 1366 x 736, so the whole available area is used.
        QTest::newRow("too large: cut") << QStringLiteral("0,32,1900,1000") << available << false;
        // x 1800 with width 1000 ends past the right edge 1366. It is moved left to 1366 − 1000 =
        // 366, and the size is kept.
        QTest::newRow("off to the right: moved in")
            << QStringLiteral("1800,100,1000,600") << QRect(366, 100, 1000, 600) << false;
        // y 0 lies under the panel, so it is moved down to the top of the available area, 32.
        QTest::newRow("above the panel: moved down")
            << QStringLiteral("10,0,800,600") << QRect(10, 32, 800, 600) << false;
        // An unreadable number, a zero width or a flag other than max is not patched: the whole
        // available area is used instead.
        QTest::newRow("malformed") << QStringLiteral("10,20,x,600") << available << false;
        QTest::newRow("empty size") << QStringLiteral("10,20,0,600") << available << false;
        QTest::newRow("unknown flag") << QStringLiteral("10,20,800,600,min") << available << false;
    }
    void PlaceOnScreen() {
        QFETCH(QString, saved);
        QFETCH(QRect, place);
        QFETCH(bool, maximized);
        // Starts opposite to the expected value, so the check proves PlaceOnScreen writes the flag
        // in every case.
        bool outMaximized = !maximized;
        QCOMPARE(TKJVMain_Form::PlaceOnScreen(saved.toStdString(), QRect(0, 32, 1366, 736), outMaximized), place);
        QCOMPARE(outMaximized, maximized);
        // What is saved reads back as the same place.
        bool again = !maximized;
        // PlaceText must produce text that PlaceOnScreen turns back into the same rectangle and
        // flag.
        QCOMPARE(
            TKJVMain_Form::PlaceOnScreen(TKJVMain_Form::PlaceText(place, maximized), QRect(0, 32, 1366, 736), again),
            place);
        QCOMPARE(again, maximized);
    }

    // The place the user left the window in is kept in the settings and taken at the next start.
    void PlaceIsKeptBetweenRuns() {
        kj::TKJVUser user;
        TFakeProject project;
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // Inset by 10 and 20 pixels and smaller by 40 and 60, so the place lies inside the screen
        // and differs from the whole available area.
        const QRect place(available.left() + 10, available.top() + 20, available.width() - 40, available.height() - 60);
        {
            TKJVMain_Form form(ProgramFolder(), project.Hooks(), user);
            form.setMinimumSize(0, 0); // the offscreen screen is smaller than the designed minimum
            // No place is saved yet.
            form.ShowAtSavedPlace();
            QVERIFY(form.isMaximized()); // first start: the whole available screen
            QVERIFY(available.contains(form.normalGeometry()));
            // Leaves the maximised state first, so the geometry set next is the normal one saved
            // at close.
            form.showNormal();
            form.setGeometry(place);
            // Closing saves the place into the settings file of this test's config folder.
            form.close();
        }
        // A new user and form read that same file, as a next run would.
        kj::TKJVUser next;
        TKJVMain_Form form(ProgramFolder(), project.Hooks(), next);
        form.setMinimumSize(0, 0);
        form.ShowAtSavedPlace();
        QCOMPARE(form.geometry(), place);
        form.close();
    }

    void StoredPolishIsAppliedAtStart() {
        QDir().mkpath(FConfig->path() + QStringLiteral("/ORVA Software/ZTW"));
        QFile file(SettingsIni());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A minimal file holding only the language, written before the form is built so the form
        // reads it at start.
        file.write("[User]\nLang=PL\n");
        file.close();
        kj::TKJVUser user;
        TFakeProject project;
        TKJVMain_Form form(ProgramFolder(), project.Hooks(), user);
        QCOMPARE(yac::CurrentLang(), std::uint8_t(yac::LangPL));
        QVERIFY(Child<QRadioButton>(form, "LangPL_Radio")->isChecked());
        // The weight group title is already in Polish before any switch.
        QCOMPARE(Child<QGroupBox>(form, "MainWeight_Group")->title(), QStringLiteral("Waga"));
    }

    // A settings file cut short and ending in garbage (a crash while it was written by an older
    // version): what precedes the damage is used, the rest takes defaults, the user is told once, in
    // the language read, and the save at exit writes the file whole again.
    void DamagedSettingsAreReadAsFarAsValidAndToldOnce() {
        QDir().mkpath(FConfig->path() + QStringLiteral("/ORVA Software/ZTW"));
        QFile file(SettingsIni());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The length 35 is needed because the literal holds a NUL. It counts the 32 readable bytes
        // up to "RowSi" plus the three damaged bytes. "RowSize=30" follows the damage.
        file.write(QByteArray("[User]\nLang=PL\nFontSize=12\nRowSi\0\xff\x01", 35) + "\nRowSize=30\n");
        file.close();
        // Two starts: the second reads the file the first start rewrote at exit, so it must find
        // no damage and show no message.
        for (int start = 0; start < 2; ++start) {
            // Records the message boxes shown instead of displaying them, so their text and type
            // can be checked.
            xr::TXRScriptedDialogsScope dialogs;
            kj::TKJVUser user;
            TFakeProject project;
            {
                TKJVMain_Form form(ProgramFolder(), project.Hooks(), user);
                QCOMPARE(user.FFontSize, 12);
                QCOMPARE(user.FRowSize, 18);
                QCOMPARE(yac::CurrentLang(), std::uint8_t(yac::LangPL));
                if (start == 0) {
                    QCOMPARE(dialogs->Calls().size(), std::size_t(1));
                    const std::string& text = dialogs->Calls()[0].FText;
                    QVERIFY2(text.find("uszkodzony od wiersza 4") != std::string::npos, text.c_str());
                    QVERIFY2(text.find("ZTW.ini") != std::string::npos, text.c_str());
                    QVERIFY(dialogs->Calls()[0].FType == xr::TXRMsgDlgType::Warning);
                } else {
                    QCOMPARE(dialogs->Calls().size(), std::size_t(0));
                }
                form.close();
            }
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            file.close();
            // The rewritten file has all three keys as whole lines.
            QVERIFY(text.contains("FontSize=12\n") && text.contains("RowSize=18\n") && text.contains("Lang=PL\n"));
            QVERIFY(!text.contains('\0'));
        }
    }

    void LoadFillsTheWindow() {
        kj::TKJVUser user;
        TFakeProject project(MakeStudy(0));
        TChildCalls survey;
        TKJVMain_Form form(ProgramFolder(), project.Hooks(), user);
        // Only the survey window gets a factory, so the other header buttons stay hidden.
        form.SetChildFactory(TKJVChildKind::Survey, CountingFactory("Survey", survey));
        QVERIFY(form.OpenProject("/p/demo.ztw"));
        kjv::TKJVGrid& grid = *form.FilterGrid();
        // 1 header row + Sex (node + 2 values) + Region (node + 3 values) = 8 rows.
        QCOMPARE(grid.RowCount(), 1 + 3 + 4);
        QCOMPARE(grid.Text(0, 1), QStringLiteral("%"));
        QCOMPARE(grid.Text(0, 2), QStringLiteral("Variables"));
        QCOMPARE(grid.Text(kSexNode, 1), QStringLiteral("Sex"));
        // Value labels are indented by one space below their node.
        QCOMPARE(grid.Text(kMan, 2), QStringLiteral(" Man"));
        // 4 men of 10 records gives 40.0%, with one decimal place.
        QCOMPARE(grid.Text(kMan, 1), QStringLiteral("40.0%"));
        QCOMPARE(grid.Text(kWoman, 1), QStringLiteral("60.0%"));
        // Column 2 holds the check box. Every value starts checked.
        QVERIFY(grid.IsChecked(kSouth, 2));
        QVERIFY(grid.IsNode(kRegionNode));
        // The span counts the node with its three values.
        QCOMPARE(grid.NodeSpan(kRegionNode), 4);
        // The project name shown is the file's base name without its folder or extension.
        QCOMPARE(Child<QGroupBox>(form, "KJV_Group")->title(), QStringLiteral("Project [.ztw]: demo"));
        QVERIFY(Child<QToolButton>(form, "Filter_Button")->isEnabled());
        // No weight list: the box stays empty and disabled.
        QCOMPARE(Child<QComboBox>(form, "Weight_ComboBox")->count(), 0);
        QVERIFY(!Child<QComboBox>(form, "Weight_ComboBox")->isEnabled());
        // The survey window opened and shows the weight and filter groups.
        QVERIFY(form.ChildForm(TKJVChildKind::Survey) != nullptr);
        QVERIFY(!Child<QGroupBox>(form, "MainFilter_Group")->isHidden());
        // With every record passing, the label shows no "of 10".
        QCOMPARE(Child<QLabel>(form, "N_Label")->text(), QStringLiteral("N = 10"));
        // Market, conjoint and report buttons of windows this build does not have stay hidden.
        QVERIFY(Child<QToolButton>(form, "Market_Button")->isHidden());
        QVERIFY(Child<QToolButton>(form, "ConjRepOpen_Button")->isHidden());
    }

    void WeightChoice_data() {
        QTest::addColumn<int>("weights");
        QTest::addColumn<bool>("enabled");
        // A single weight is selected but cannot be changed.
        QTest::newRow("one weight: selected, box disabled") << 1 << false;
        QTest::newRow("two weights: first selected, box enabled") << 2 << true;
    }
    void WeightChoice() {
        QFETCH(int, weights);
        QFETCH(bool, enabled);
        kj::TKJVUser user;
        TFakeProject project(MakeStudy(weights));
        TKJVMain_Form form(ProgramFolder(), project.Hooks(), user);
        QVERIFY(form.OpenProject("/p/demo.ztw"));
        auto* box = Child<QComboBox>(form, "Weight_ComboBox");
        QCOMPARE(box->count(), weights);
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(box->itemText(0), QStringLiteral("Weight A"));
        QCOMPARE(box->isEnabled(), enabled);
        // The combo box choice sets the active weight of the loaded survey itself.
        QCOMPARE(project.FVars->ActiveWeightIdx(), 0);
        if (weights > 1) {
            box->setCurrentIndex(1);
            QCOMPARE(project.FVars->ActiveWeightIdx(), 1);
        }
    }

    void LastValueOfAVariableCannotBeUnchecked() {
        kj::TKJVUser user;
        TFakeProject project(MakeStudy(0));
        TKJVMain_Form form(ProgramFolder(), project.Hooks(), user);
        QVERIFY(form.OpenProject("/p/demo.ztw"));
        kjv::TKJVGrid& grid = *form.FilterGrid();
        // Unchecking Man leaves the six women, so N = 6 of 10.
        grid.SetChecked(kMan, 2, false, true);
        QVERIFY(!grid.IsChecked(kMan, 2));
        QCOMPARE(Child<QLabel>(form, "N_Label")->text(), QStringLiteral("N = 6 of 10"));
        // Woman is now the only checked value of Sex. The uncheck is refused, and the box stays
        // checked.
        grid.SetChecked(kWoman, 2, false, true);
        QVERIFY(grid.IsChecked(kWoman, 2));
        const auto* sex = project.FVars->AtCAT(0);
        // The survey's filter for Sex now holds Man off and Woman on.
        QCOMPARE(sex->FValFilter, (std::vector<std::uint8_t>{0, 1}));
        QCOMPARE(project.FVars->FRecCountFN, 6);
        // The filter summary names the value still chosen.
        QVERIFY(Child<QLabel>(form, "FilterInfo_Label")->text().contains(QStringLiteral("Woman")));
    }

    void CheckAllChoosesEveryValueWithOneRefresh() {
        kj::TKJVUser user;
        TFakeProject project(MakeStudy(0));
        TChildCalls survey;
        TKJVMain_Form form(ProgramFolder(), project.Hooks(), user);
        form.SetChildFactory(TKJVChildKind::Survey, CountingFactory("Survey", survey));
        QVERIFY(form.OpenProject("/p/demo.ztw"));
        kjv::TKJVGrid& grid = *form.FilterGrid();
        // Man, North and South off leave women in Centre: records 4 and 7, so N = 2.
        grid.SetChecked(kMan, 2, false, true);
        grid.SetChecked(kNorth, 2, false, true);
        grid.SetChecked(kSouth, 2, false, true);
        QCOMPARE(project.FVars->FRecCountFN, 2);
        const int before = survey.FRefreshN;
        QTest::mouseClick(Child<QToolButton>(form, "FilterAllCheck_Button"), Qt::LeftButton);
        // Checking all values sends exactly one RefreshN, not one per value changed.
        QCOMPARE(survey.FRefreshN, before + 1);
        for (int row : {kMan, kNorth, kSouth}) {
            QVERIFY(grid.IsChecked(row, 2));
        }
        QCOMPARE(project.FVars->FRecCountFN, 10);
        QCOMPARE(Child<QLabel>(form, "N_Label")->text(), QStringLiteral("N = 10"));
    }

    void LanguageSwitchRelabelsWithoutLosingTheFilter() {
        kj::TKJVUser user;
        TFakeProject project(MakeStudy(1));
        TChildCalls survey;
        TKJVMain_Form form(ProgramFolder(), project.Hooks(), user);
        form.SetChildFactory(TKJVChildKind::Survey, CountingFactory("Survey", survey));
        QVERIFY(form.OpenProject("/p/demo.ztw"));
        kjv::TKJVGrid& grid = *form.FilterGrid();
        // North off removes records 0, 3, 6 and 9, leaving N = 6, which shows as "6 z 10" in
        // Polish.
        grid.SetChecked(kNorth, 2, false, true);
        // Sex is collapsed, to show that the node state also survives the switch.
        grid.SetCollapsed(kSexNode, true);
        const int langCalls = survey.FSetLangSet;
        QTest::mouseClick(Child<QRadioButton>(form, "LangPL_Radio"), Qt::LeftButton);
        QCOMPARE(yac::CurrentLang(), std::uint8_t(yac::LangPL));
        // The user setting changes too, so the language is saved at exit.
        QCOMPARE(user.FLangSet, std::uint8_t(yac::LangPL));
        QCOMPARE(Child<QGroupBox>(form, "KJV_Group")->title(), QStringLiteral("Projekt [.ztw]: demo"));
        QCOMPARE(Child<QGroupBox>(form, "MainFilter_Group")->title(), QStringLiteral("Główny filtr danych"));
        QCOMPARE(Child<QToolButton>(form, "Survey_Button")->text(), QStringLiteral("Badanie..."));
        QCOMPARE(Child<QComboBox>(form, "Weight_ComboBox")->itemText(0), QStringLiteral("Waga A"));
        QCOMPARE(grid.Text(0, 2), QStringLiteral("Zmienne"));
        QCOMPARE(grid.Text(kMan, 2), QStringLiteral(" Mężczyzna"));
        QCOMPARE(grid.Text(kSouth, 2), QStringLiteral(" Południe"));
        QCOMPARE(Child<QLabel>(form, "N_Label")->text(), QStringLiteral("N = 6 z 10"));
        // The relabelled grid keeps which values are checked and which nodes are collapsed.
        QVERIFY(!grid.IsChecked(kNorth, 2));
        QVERIFY(grid.IsChecked(kSouth, 2));
        QVERIFY(grid.IsCollapsed(kSexNode));
        QVERIFY(!grid.IsCollapsed(kRegionNode));
        // The open survey window gets exactly one language call per switch.
        QCOMPARE(survey.FSetLangSet, langCalls + 1);
        QTest::mouseClick(Child<QRadioButton>(form, "LangEN_Radio"), Qt::LeftButton);
        QCOMPARE(grid.Text(kMan, 2), QStringLiteral(" Man"));
        QCOMPARE(Child<QGroupBox>(form, "MainWeight_Group")->title(), QStringLiteral("Weight"));
    }

    void NLevelAtTheThresholds_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("level");
        // Default levels 200 and 75: a count above 200 is Normal.
        QTest::newRow("above the warning level") << 201 << int(TKJVNLevel::Normal);
        // The warning level itself already counts as Warning, so the test is count ≤ level.
        QTest::newRow("at the warning level") << 200 << int(TKJVNLevel::Warning);
        QTest::newRow("above the alert level") << 76 << int(TKJVNLevel::Warning);
        // The same holds for alert: 75 is Alert, 76 is only Warning.
        QTest::newRow("at the alert level") << 75 << int(TKJVNLevel::Alert);
        QTest::newRow("zero") << 0 << int(TKJVNLevel::Alert);
    }
    void NLevelAtTheThresholds() {
        QFETCH(int, count);
        QFETCH(int, level);
        // A default-constructed user supplies the levels 200 and 75.
        QCOMPARE(int(TKJVMain_Form::NLevel(count, kj::TKJVUser{})), level);
    }

    void NLabelColourFollowsTheLevel_data() {
        QTest::addColumn<int>("warning");
        QTest::addColumn<int>("alert");
        QTest::addColumn<QColor>("colour");
        // Six of ten records pass the filter below.
        QTest::newRow("normal") << 5 << 2 << QColor(51, 153, 102);
        // 6 equals the warning level 6, so it is Warning.
        QTest::newRow("warning at the level") << 6 << 2 << QColor(255, 128, 0);
        // 6 is within warning 10 and equals alert 6. Alert is chosen.
        QTest::newRow("alert at the level") << 10 << 6 << QColor(255, 0, 0);
    }
    void NLabelColourFollowsTheLevel() {
        QFETCH(int, warning);
        QFETCH(int, alert);
        QFETCH(QColor, colour);
        kj::TKJVUser user;
        user.FFilterNW = warning;
        user.FFilterNA = alert;
        TFakeProject project(MakeStudy(0));
        TKJVMain_Form form(ProgramFolder(), project.Hooks(), user);
        QVERIFY(form.OpenProject("/p/demo.ztw"));
        // The settings file of the run may not override the levels set here.
        user.FFilterNW = warning;
        user.FFilterNA = alert;
        // Men out leaves 6 of the 10 records.
        form.FilterGrid()->SetChecked(kMan, 2, false, true);
        auto* label = Child<QLabel>(form, "N_Label");
        QCOMPARE(label->text(), QStringLiteral("N = 6 of 10"));
        QCOMPARE(label->palette().color(QPalette::WindowText), colour);
        // The label colour is the one NDarkColor gives for the level the form reports.
        QCOMPARE(TKJVMain_Form::NDarkColor(form.CurrentNLevel()), colour);
        // The bar shows the share passing as a percentage: 6 of 10 → 60.
        QCOMPARE(Child<QProgressBar>(form, "N_Progress")->value(), 60);
    }

    void EffectiveNBesideN_data() {
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("menOut");
        QTest::addColumn<int>("warning");
        QTest::addColumn<int>("alert");
        QTest::addColumn<QColor>("colour");
        // Weight A is all 1.0, so Kish's N is 10²/10 = 10, above the warning level 5.
        QTest::newRow("equal weights: all ten") << 0 << false << 5 << 2 << QColor(51, 153, 102);
        // Weight B is eight 1s and two 4s: (16)²/(8 + 32) = 256/40 = 6.4 → 6. That equals the
        // warning level 6.
        QTest::newRow("unequal weights, warning level") << 1 << false << 6 << 2 << QColor(255, 128, 0);
        // Without the men the weights are 1, 1, 1, 1, 4 and 4: 12²/(4 + 32) = 144/36 = 4. That
        // equals the alert level 4.
        QTest::newRow("unequal weights, men filtered out, alert level") << 1 << true << 5 << 4 << QColor(255, 0, 0);
    }
    void EffectiveNBesideN() {
        QFETCH(int, weight);
        QFETCH(bool, menOut);
        QFETCH(int, warning);
        QFETCH(int, alert);
        QFETCH(QColor, colour);
        // The second weight. Its last two records, both women, weigh four times the others.
        const std::vector<double> weightB{1, 1, 1, 1, 1, 1, 1, 1, 4, 4};
        kj::TKJVUser user;
        // Two weights: index 0 is Weight A (all 1.0) and index 1 is this weightB.
        TFakeProject project(MakeStudy(2, weightB));
        TKJVMain_Form form(ProgramFolder(), project.Hooks(), user);
        QVERIFY(form.OpenProject("/p/demo.ztw"));
        user.FFilterNW = warning;
        user.FFilterNA = alert;
        QTest::mouseClick(Child<QRadioButton>(form, "LangEN_Radio"), Qt::LeftButton);
        Child<QComboBox>(form, "Weight_ComboBox")->setCurrentIndex(weight);
        if (menOut) {
            form.FilterGrid()->SetChecked(kMan, 2, false, true);
        }
        form.RefreshFilterN(); // in the colours of the levels set here
        // Kish's (sum of w)^2 / sum of w^2 over the records passing the filter (the men are the first four).
        double sum = 0;
        double squares = 0;
        for (std::size_t r = menOut ? 4 : 0; r < weightB.size(); ++r) {
            const double w = weight == 1 ? weightB[r] : 1.0;
            sum += w;
            squares += w * w;
        }
        // The label shows the effective N rounded down, for example 6.4 → 6.
        const int expected = static_cast<int>(std::floor(sum * sum / squares));
        auto* label = Child<QLabel>(form, "EffN_Label");
        QVERIFY(!label->isHidden());
        QCOMPARE(label->text(), QStringLiteral("Eff. N = %1").arg(expected));
        // Screen readers get the same text as shown.
        QCOMPARE(label->accessibleName(), label->text());
        QVERIFY(label->toolTip().contains(QStringLiteral("Kish")));
        QCOMPARE(label->palette().color(QPalette::WindowText), colour);
        // The language switch relabels the effective N and keeps its number.
        QTest::mouseClick(Child<QRadioButton>(form, "LangPL_Radio"), Qt::LeftButton);
        QCOMPARE(label->text(), QStringLiteral("N efekt. = %1").arg(expected));
        QVERIFY(label->toolTip().contains(QStringLiteral("Efektywna liczebność")));
        QTest::mouseClick(Child<QRadioButton>(form, "LangEN_Radio"), Qt::LeftButton);
    }

    void ChildWindowsFollowTheFrontWindow() {
        kj::TKJVUser user;
        TFakeProject project(MakeStudy(0));
        TChildCalls survey, market, conj;
        TKJVMain_Form form(ProgramFolder(), project.Hooks(), user);
        SetCountingFactories(form, survey, market, conj);
        QVERIFY(form.OpenProject("/p/demo.ztw"));
        auto* weightGroup = Child<QGroupBox>(form, "MainWeight_Group");
        auto* filterGroup = Child<QGroupBox>(form, "MainFilter_Group");
        auto* reportSave = Child<QToolButton>(form, "ConjRepSave_Button");
        auto* filterPanel = Child<QDockWidget>(form, "FilterMain_Panel");

        // The survey window is already open from the project load, so the conjoint window comes in
        // front of it.
        form.ShowConjForm();
        QVERIFY(reportSave->isEnabled());
        QVERIFY(!weightGroup->isHidden());
        // The conjoint window gets one OnMarketChanged when it is first shown.
        QCOMPARE(conj.FOnMarketChanged, 1);
        // The panel is shown first, so that the next step can prove the market window hides it.
        filterPanel->setVisible(true);
        form.ShowMarketForm();
        QVERIFY(!reportSave->isEnabled()); // only while the report's window is in front
        QVERIFY(weightGroup->isHidden());
        QVERIFY(filterGroup->isHidden());
        QVERIFY(filterPanel->isHidden());
        // Front first: market, then conjoint, then the survey window opened with the project.
        QCOMPARE(form.FormZOrder(),
                 (std::vector<TKJVChildKind>{TKJVChildKind::Market, TKJVChildKind::Conj, TKJVChildKind::Survey}));
        // Conjoint brought forward again, then closed with the market window behind it.
        form.ShowConjForm();
        QCOMPARE(form.FormZOrder().front(), TKJVChildKind::Conj);
        QWidget* conjWindow = form.ChildForm(TKJVChildKind::Conj);
        QVERIFY(conjWindow != nullptr);
        // The conjoint window is removed from the bookkeeping and from the order.
        delete conjWindow->parentWidget(); // the sub-window holding it
        QVERIFY(form.ChildForm(TKJVChildKind::Conj) == nullptr);
        QCOMPARE(form.FormZOrder(), (std::vector<TKJVChildKind>{TKJVChildKind::Market, TKJVChildKind::Survey}));
        // Market is in front again, so its state applies: report save off and groups hidden.
        QVERIFY(!reportSave->isEnabled());
        QVERIFY(weightGroup->isHidden());
        QVERIFY(filterGroup->isHidden());
        // Closing the market window leaves the survey window in front: the groups come back.
        delete form.ChildForm(TKJVChildKind::Market)->parentWidget();
        QVERIFY(!weightGroup->isHidden());
        QVERIFY(!filterGroup->isHidden());
        // Filter and look changes reach the open windows.
        form.RefreshFilterN();
        // The survey window is still open and gets the filter notice.
        QCOMPARE(survey.FRefreshN > 0, true);
        form.ApplyGridSettings();
        QCOMPARE(market.FRefreshGrids, 0); // closed already
    }

    // Each analysis window's declared traits make its header button (name, texts in both languages,
    // hint) and what happens when it comes to the front.
    void ChildWindowsComeFromTheirDeclaredTraits_data() {
        QTest::addColumn<const kjv::TKJVChildTraits*>("traits");
        QTest::newRow("survey") << &kjv::TKJVSurveyMain_Form::ChildTraits();
        QTest::newRow("market") << &kjv::TKJVMarketMain_Form::ChildTraits();
        QTest::newRow("conjoint") << &kjv::TKJVConjMain_Form::ChildTraits();
    }
    void ChildWindowsComeFromTheirDeclaredTraits() {
        QFETCH(const kjv::TKJVChildTraits*, traits);
        kj::TKJVUser user;
        TFakeProject project(MakeStudy(0));
        TChildCalls survey, market, conj;
        TKJVMain_Form form(ProgramFolder(), project.Hooks(), user);
        auto* button = Child<QToolButton>(form, traits->FButtonObjectName);
        // A header button stays hidden until its window kind has a factory.
        QVERIFY(button->isHidden()); // no factory yet
        SetCountingFactories(form, survey, market, conj);
        QVERIFY(!button->isHidden());
        for (const std::uint8_t lang : {yac::LangPL, yac::LangEN}) {
            // SetLangSet is called directly, without the radio buttons.
            form.SetLangSet(lang);
            QCOMPARE(button->text(), QString::fromUtf8(lang == yac::LangPL ? traits->FButtonText.FPolish
                                                                           : traits->FButtonText.FEnglish));
            // Name and hint come from the traits' text in the current language.
            QCOMPARE(button->accessibleName(), traits->FButtonAccessibleName.Text());
            QCOMPARE(button->toolTip(), traits->FButtonHint.Text());
            QVERIFY(!button->toolTip().isEmpty());
        }
        QVERIFY(form.OpenProject("/p/demo.ztw"));
        // Only kinds whose traits say so open with the project.
        QCOMPARE(form.ChildForm(traits->FKind) != nullptr, traits->FOpensWithProject);
        // Clicking the header button opens the window if needed and brings it to the front.
        button->click();
        QCOMPARE(form.FormZOrder().front(), traits->FKind);
        QVERIFY(form.ChildForm(traits->FKind) != nullptr);
        // The weight group shows only for windows on the sample.
        QCOMPARE(Child<QGroupBox>(form, "MainWeight_Group")->isHidden(), !traits->FUsesSample);
        // Report saving is enabled only while a window that owns the report is in front.
        QCOMPARE(Child<QToolButton>(form, "ConjRepSave_Button")->isEnabled(), traits->FOwnsReport);
        const int before = survey.FRefreshN + market.FRefreshN + conj.FRefreshN;
        form.RefreshFilterN();
        const int refreshed = survey.FRefreshN + market.FRefreshN + conj.FRefreshN - before;
        // Open now: the survey window (it opens with the project) and this one; those on the sample follow it.
        const bool surveyUsesSample = kjv::TKJVSurveyMain_Form::ChildTraits().FUsesSample;
        const bool otherUsesSample = traits->FKind != kjv::TKJVChildKind::Survey && traits->FUsesSample;
        // Example: for the survey row only the survey window is open, so the expected count is
        // int(surveyUsesSample) + 0.
        QCOMPARE(refreshed, int(surveyUsesSample) + int(otherUsesSample));
    }

    void ReportButtonsRunTheirActionsAndNameTheReport() {
        kj::TKJVUser user;
        TFakeProject project(MakeStudy(0));
        TChildCalls conj;
        TKJVMain_Form form(ProgramFolder(), project.Hooks(), user);
        form.SetChildFactory(TKJVChildKind::Conj, CountingFactory("Conj", conj));
        auto* save = Child<QToolButton>(form, "ConjRepSave_Button");
        auto* label = Child<QLabel>(form, "ConjRep_Label");
        // There are no report buttons until actions are given.
        QVERIFY(save->isHidden());
        int saves = 0;
        kjv::TKJVReportActions actions;
        // The first save returns a path. Every later one returns nothing, as a cancelled save
        // does.
        actions.FSave = [&saves]() -> std::optional<std::string> {
            ++saves;
            return saves == 1 ? std::optional<std::string>("/data/reports/Q3 plan.zwp") : std::nullopt;
        };
        form.SetReportActions(actions);
        QVERIFY(!save->isHidden());
        // FOpen is unset, so the open button stays hidden while save shows.
        QVERIFY(Child<QToolButton>(form, "ConjRepOpen_Button")->isHidden());
        QCOMPARE(label->text(), QStringLiteral("No report..."));
        QVERIFY(form.OpenProject("/p/demo.ztw"));
        // Save stays disabled until the conjoint window is in front.
        QVERIFY(!save->isEnabled());
        form.ShowConjForm();
        QVERIFY(save->isEnabled());
        save->click();
        QCOMPARE(saves, 1);
        // Only the file name of the returned path is shown.
        QCOMPARE(label->text(), QStringLiteral("Q3 plan.zwp"));
        // A cancelled save keeps the name shown.
        save->click();
        QCOMPARE(saves, 2);
        QCOMPARE(label->text(), QStringLiteral("Q3 plan.zwp"));
    }

    void FailedLoadShowsWhyAndWritesNothingBesideTheProject() {
        xr::TXRScriptedDialogsScope dialogs;
        kj::TKJVUser user;
        TFakeProject project(MakeStudy(0));
        // Bilingual text: the English part is expected, because the current language is English.
        project.FLoadError = "[PL]Błąd w definicji[EN]Error in the definitions";
        {
            TKJVMain_Form form(ProgramFolder(), project.Hooks(), user);
            // A failed load returns false and leaves no project loaded.
            QVERIFY(!form.OpenProject("/p/broken.ztw"));
            QVERIFY(!form.ProjectLoaded());
            QCOMPARE(dialogs->Calls().size(), std::size_t(1));
            const std::string& text = dialogs->Calls()[0].FText;
            QVERIFY2(text.find("Error in the definitions") != std::string::npos, text.c_str());
            QVERIFY2(text.find("broken.ztw") != std::string::npos, text.c_str());
            // The numbers 3 and 7 passed to EYAC appear in the message.
            QVERIFY2(text.find('3') != std::string::npos && text.find('7') != std::string::npos, text.c_str());
            // The failure unloads once, so the half-made state is cleared.
            QCOMPARE(project.FUnloads, 1);
            form.close();
        }
        // No project at exit means nothing is saved beside it. The settings file is still written.
        QCOMPARE(project.FSaves, 0);
        QVERIFY(QFile::exists(SettingsIni()));
    }

    void FilterButtonTogglesThePanel() {
        kj::TKJVUser user;
        TFakeProject project(MakeStudy(0));
        TKJVMain_Form form(ProgramFolder(), project.Hooks(), user);
        QVERIFY(form.OpenProject("/p/demo.ztw"));
        auto* panel = Child<QDockWidget>(form, "FilterMain_Panel");
        // The panel starts hidden after a load.
        QVERIFY(panel->isHidden());
        QTest::mouseClick(Child<QToolButton>(form, "Filter_Button"), Qt::LeftButton);
        QVERIFY(!panel->isHidden());
        QTest::mouseClick(Child<QToolButton>(form, "Filter_Button"), Qt::LeftButton);
        QVERIFY(panel->isHidden());
    }

    void AboutBoxShowsNameEditionAndVersion() {
        kj::TKJVUser user;
        TFakeProject project;
        TKJVMain_Form form(ProgramFolder(), project.Hooks(), user);
        QStringList texts;
        // Runs when the about box opens. It collects the label texts and then accepts, so
        // ShowAboutBox returns.
        WhenModalOpens([&texts](QWidget* AModal) {
            for (QLabel* label : AModal->findChildren<QLabel*>()) {
                texts << label->text();
            }
            qobject_cast<QDialog*>(AModal)->accept();
        });
        form.ShowAboutBox();
        QVERIFY(texts.contains(QStringLiteral("Quantello")));
        QVERIFY(texts.contains(QStringLiteral("[viewer]")));
        QVERIFY(texts.contains(QStringLiteral("v1.60.0211")));
    }

    void UserSettingsOkRestylesTheFilterGridCancelDoesNot_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void UserSettingsOkRestylesTheFilterGridCancelDoesNot() {
        QFETCH(bool, accept);
        kj::TKJVUser user;
        TFakeProject project(MakeStudy(0));
        TKJVMain_Form form(ProgramFolder(), project.Hooks(), user);
        QVERIFY(form.OpenProject("/p/demo.ztw"));
        // Applies the current look first, to read the default font size 8.
        form.ApplyGridSettings();
        QCOMPARE(form.FilterGrid()->Look().FFontSize, 8);
        WhenModalOpens([accept](QWidget* AModal) {
            // The new size is set in the dialog. Only OK is expected to carry it to the user and
            // the grid.
            AModal->findChild<QSpinBox*>(QStringLiteral("FontSize_Spin"))->setValue(13);
            AModal->findChild<QPushButton*>(QLatin1String(accept ? "Accept_Button" : "Cancel_Button"))->click();
        });
        QTest::mouseClick(Child<QToolButton>(form, "UserProfile_Button"), Qt::LeftButton);
        QCOMPARE(user.FFontSize, accept ? 13 : 8);
        QCOMPARE(form.FilterGrid()->Look().FFontSize, accept ? 13 : 8);
    }

    void FilterPanelTitleFollowsTheLanguageBeforeAProjectIsOpen() {
        kj::TKJVUser user;
        TFakeProject project;
        TKJVMain_Form form(ProgramFolder(), project.Hooks(), user);
        auto* panel = Child<QDockWidget>(form, "FilterMain_Panel");
        auto* title = Child<QLabel>(form, "FilterMain_Title");
        // The panel title and its header label are set, and relabelled, before any project exists.
        QCOMPARE(panel->windowTitle(), QStringLiteral("Major data filter"));
        QCOMPARE(title->text(), QStringLiteral("Major data filter"));
        QTest::mouseClick(Child<QRadioButton>(form, "LangPL_Radio"), Qt::LeftButton);
        QCOMPARE(panel->windowTitle(), QStringLiteral("Główny filtr danych"));
        QCOMPARE(title->text(), QStringLiteral("Główny filtr danych"));
        QTest::mouseClick(Child<QRadioButton>(form, "LangEN_Radio"), Qt::LeftButton);
        QCOMPARE(title->text(), QStringLiteral("Major data filter"));
    }

    void EveryButtonHasANameAndAHintInBothLanguages() {
        kj::TKJVUser user;
        TFakeProject project(MakeStudy(2));
        TChildCalls survey, market, conj;
        TKJVMain_Form form(ProgramFolder(), project.Hooks(), user);
        SetCountingFactories(form, survey, market, conj);
        kjv::TKJVReportActions actions;
        // All three report actions are set, so open, save and save as are all shown.
        actions.FOpen = [] { return std::optional<std::string>(); };
        actions.FSave = [] { return std::optional<std::string>(); };
        actions.FSaveAs = [] { return std::optional<std::string>(); };
        form.SetReportActions(actions);
        QVERIFY(form.OpenProject("/p/demo.ztw"));
        // Every window is opened and the filter panel shown, so that every button can be reached.
        form.ShowMarketForm();
        form.ShowConjForm();
        Child<QToolButton>(form, "Filter_Button")->click();
        QVERIFY(!Child<QDockWidget>(form, "FilterMain_Panel")->isHidden());

        // Every button the user can reach, in each language.
        std::map<QString, QStringList> seen; // object name -> name and hint per language
        for (const std::uint8_t lang : {yac::LangEN, yac::LangPL}) {
            QTest::mouseClick(Child<QRadioButton>(form, lang == yac::LangPL ? "LangPL_Radio" : "LangEN_Radio"),
                              Qt::LeftButton);
            QCOMPARE(yac::CurrentLang(), lang);
            for (QAbstractButton* button : form.findChildren<QAbstractButton*>()) {
                // Buttons hidden inside hidden parts are skipped. Only those a user can reach are
                // checked.
                if (!button->isVisibleTo(&form)) {
                    continue;
                }
                // Object name and text identify the button in a failure message.
                const QString id = button->objectName() + QLatin1Char('/') + button->text();
                QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(id));
                QVERIFY2(!button->toolTip().isEmpty(), qPrintable(id));
                // English comes first, so each list reads: English name, English hint, Polish
                // name, Polish hint.
                seen[button->objectName()] << button->accessibleName() << button->toolTip();
            }
        }
        // The buttons that show only a sign change their name and hint with the language.
        for (const char* name :
             {"ConjRepOpen_Button", "ConjRepSave_Button", "UserProfile_Button", "Filter_Button", "LangEN_Radio",
              "LangPL_Radio", "FilterAllExpand_Button", "FilterAllCollapse_Button", "FilterAllCheck_Button",
              "FilterMain_Close", "Conj_Close", "Market_Close", "Survey_Close"}) {
            const QStringList texts = seen[QString::fromLatin1(name)];
            // Four entries mean the button was reachable in both languages.
            QVERIFY2(texts.size() == 4, name);
            // Name and hint must both differ between English and Polish.
            QVERIFY2(texts[0] != texts[2] && texts[1] != texts[3], qPrintable(texts.join(QLatin1Char('|'))));
        }
    }

    void AnalysisWindowsHaveOneTitleAndOneCloseButton() {
        kj::TKJVUser user;
        TFakeProject project(MakeStudy(0));
        TChildCalls survey;
        TKJVMain_Form form(ProgramFolder(), project.Hooks(), user);
        form.SetChildFactory(TKJVChildKind::Survey, CountingFactory("Survey", survey));
        QVERIFY(form.OpenProject("/p/demo.ztw"));
        kjv::TKJVAnalysisForm* child = form.ChildForm(TKJVChildKind::Survey);
        QVERIFY(child != nullptr);
        // The frame around the window draws no title bar: the window's header is its only title.
        auto* frame = qobject_cast<QMdiSubWindow*>(child->parentWidget());
        QVERIFY(frame != nullptr);
        QVERIFY(frame->windowFlags().testFlag(Qt::FramelessWindowHint));
        // The title is the name given by the counting factory.
        QCOMPARE(child->TitleLabel()->text(), QStringLiteral("Survey"));
        QTest::mouseClick(child->CloseButton(), Qt::LeftButton);
        // QTRY_VERIFY keeps processing events and retrying, so a removal that happens after the
        // click returns is still seen.
        QTRY_VERIFY(form.ChildForm(TKJVChildKind::Survey) == nullptr);
        // The survey window was the only one open, so the order becomes empty.
        QVERIFY(form.FormZOrder().empty());
    }

    void ProjectWithoutVariablesKeepsTheFilterButtonDisabled() {
        kj::TKJVUser user;
        // Four records with the attribute but no variables.
        kj::TKJStudyBuilder builder(4);
        builder.SurveyID("S").CatAttr("Brand", {"A", "B"});
        TFakeProject project(builder.Build());
        TKJVMain_Form form(ProgramFolder(), project.Hooks(), user);
        QVERIFY(form.OpenProject("/p/novars.ztw"));
        QVERIFY(!Child<QToolButton>(form, "Filter_Button")->isEnabled());
        QCOMPARE(form.FilterGrid()->RowCount(), 0);
        // There are no variables to filter by, so N is all four records with no "of".
        QCOMPARE(Child<QLabel>(form, "N_Label")->text(), QStringLiteral("N = 4"));
    }
};

// Creates the application and runs every private slot as a test.
QTEST_MAIN(KJV_FormTest)
#include "KJV_FormTest.moc"
