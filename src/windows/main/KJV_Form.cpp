/*
 * Implements the program's main window: a fixed header dock with one button per registered
 * analysis window, report buttons, weight and filter groups, language radios and a logo, plus a
 * bottom dock with the filter info panel and an about link around an MDI area. The project arrives
 * through TKJVProjectHooks: FirstIdle opens a project named at start or chosen in a picker, and
 * OpenProject loads it and sets FLoaded, before which Project and Vars return null. Each
 * registered window has a TChildSlot holding its traits, button, optional factory and, while open,
 * its form and sub-window; FFormZOrder lists open kinds front first and decides which header
 * groups show. Language, weight and filter changes reach open windows through SetLangSet,
 * RefreshFilterN and ApplyGridSettings, and FormDestroy saves the settings once and deletes the
 * sub-windows under FClosing.
 */
#include "windows/main/KJV_Form.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/analysis/KJBootstrap.h"
#include "model/data/KJVars.h"
#include "model/files/KJFileKinds.h"
#include "model/files/KJProject.h"
#include "windows/common/KJVDialogs.h"
#include "windows/conjoint/KJVConj_Form.h"
#include "windows/grid/KJVGrid.h"
#include "windows/main/KJVBinFiles_Form.h"
#include "windows/main/KJVFilterPanel.h"
#include "windows/main/KJVUserIni.h"
#include "windows/main/KJVUser_Form.h"
#include "windows/market/KJVMarket_Form.h"
#include "windows/survey/KJVSurvey_Form.h"
#include "xr/XRDialogs.h"
#include "yac/YACClasses.h"
#include "yac/YACLangStr.h"

namespace kjv {
namespace {

// The analysis windows, in the order of their buttons in the header. A new window is one class that
// declares its traits and one line here.
const TKJVChildTraits* const kChildWindows[] = {
    &TKJVSurveyMain_Form::ChildTraits(),
    &TKJVMarketMain_Form::ChildTraits(),
    &TKJVConjMain_Form::ChildTraits(),
};

// Names a widget and returns the same typed pointer, so creation and naming fit in one expression.
template <typename T>
T* Named(T* AWidget, const char* AName) {
    AWidget->setObjectName(QString::fromLatin1(AName));
    return AWidget;
}

// Header buttons are flat, text-only tool buttons; the report buttons switch to icons after
// creation.
QToolButton* MakeButton(QWidget* AParent, const char* AName) {
    auto* button = Named(new QToolButton(AParent), AName);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    return button;
}

// The window's designed logo, shown until a project brings its own.
QPixmap DesignedLogo() {
    // A solid 120 by 48 pixmap with bold white centred text; OpenProject replaces it when the
    // project supplies a JPEG logo.
    QPixmap logo(120, 48);
    logo.fill(QColor(0x33, 0x66, 0x99));
    QPainter painter(&logo);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(14);
    painter.setFont(font);
    painter.drawText(logo.rect(), Qt::AlignCenter, QStringLiteral("ORVA"));
    return logo;
}

// QColor::name with HexRgb gives "#rrggbb", the form the style sheets below take.
QString Hex(const QColor& AColor) {
    return AColor.name(QColor::HexRgb);
}

// Converts to std::string for the shared error box.
void ShowError(const QString& AText) {
    xr::ShowErrorBox(AText.toStdString());
}

} // namespace

// Construction order matters: BuildHeader creates the language radios used further down, and the
// filter panel must exist before BuildFooter places its info panel.
TKJVMain_Form::TKJVMain_Form(std::string AProgramFolder, TKJVProjectHooks AHooks, kj::TKJVUser& AUser, QWidget* AParent)
    : QMainWindow(AParent), FUser(AUser), FHooks(std::move(AHooks)), FProgramFolder(std::move(AProgramFolder)) {
    setObjectName(QStringLiteral("KJVMain_Form"));
    // The application identity, the user settings with their language, and the caption.
    FAppVersion = xr::TXRAppVersion::Viewer();
    FLogo = DesignedLogo();

    Client_Area = Named(new QMdiArea(this), "Client_Area");
    Client_Area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Client_Area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(Client_Area);
    connect(Client_Area, &QMdiArea::subWindowActivated, this, &TKJVMain_Form::ChildActivated);

    BuildHeader();
    // Made after the header and before the footer, since BuildFooter embeds this panel's
    // InfoPanel.
    FilterMain_Panel = new TKJVFilterPanel(this);
    addDockWidget(Qt::RightDockWidgetArea, FilterMain_Panel);
    // Hidden until the filter button toggles it.
    FilterMain_Panel->setVisible(false);
    connect(FilterMain_Panel, &TKJVFilterPanel::FilterChanged, this, &TKJVMain_Form::RefreshFilterN);
    BuildFooter();
    // The designed minimum, but never more than a small screen has room for.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableGeometry().size();
        setMinimumSize(std::min(1024, room.width()), std::min(730, room.height()));
    } else {
        setMinimumSize(1024, 730);
    }

    std::string settingsDamage;
    // When LoadUserINI reports false, the language is taken from the system locale name;
    // settingsDamage receives any message about a damaged settings file.
    if (!LoadUserINI(FUser, QString::fromStdString(FProgramFolder), &settingsDamage)) {
        // First start: the language of the system, until the user chooses one.
        FUser.FLangSet = LanguageOfLocale(QLocale::system().name());
    }
    // For Polish, checking the radio fires its toggled handler, which applies the language;
    // English is already checked from BuildHeader, so setChecked would emit nothing and SetLangSet
    // is called directly.
    if (FUser.FLangSet == yac::LangPL) {
        LangPL_Radio->setChecked(true); // its handler applies Polish
    } else {
        SetLangSet(FUser.FLangSet);
    }
    setWindowTitle(QString::fromStdString(FAppVersion.GetFullAppName()));
    // Told once, in the language just read: the next save writes the file whole again.
    if (!settingsDamage.empty()) {
        // The message passes through yac::LangStr, so it can carry both languages and is shown
        // after the language is in force.
        xr::ShowMessageBox(yac::LangStr(settingsDamage), xr::TXRMsgDlgType::Warning, xr::mbOK);
    }
}

// FDestroyed makes this a no-op when closeEvent has already run FormDestroy.
TKJVMain_Form::~TKJVMain_Form() {
    FormDestroy();
}

// Registers one slot per kChildWindows entry, in that order, and builds every header control;
// anything that needs a project, a factory or report actions starts hidden or disabled until
// OpenProject, SetChildFactory or SetReportActions turns it on.
void TKJVMain_Form::BuildHeader() {
    auto* header = Named(new QWidget(this), "Header_Panel");
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(4, 4, 4, 4);

    KJV_Group = Named(new QGroupBox(header), "KJV_Group");
    auto* group = new QHBoxLayout(KJV_Group);
    KJV1_Panel = Named(new QWidget(KJV_Group), "KJV1_Panel");
    auto* buttons = new QHBoxLayout(KJV1_Panel);
    buttons->setContentsMargins(0, 0, 0, 0);
    for (const TKJVChildTraits* traits : kChildWindows) {
        // The order of FChildren is the order of kChildWindows, which closeEvent and FormDestroy
        // walk backwards.
        TChildSlot& slot = FChildren.emplace_back();
        slot.FTraits = traits;
        slot.FButton = MakeButton(KJV1_Panel, traits->FButtonObjectName);
        // Windows that are not part of this build keep their buttons hidden (a factory shows them).
        slot.FButton->setVisible(false);
        buttons->addWidget(slot.FButton);
        const TKJVChildKind kind = traits->FKind;
        // The kind is captured by value and looked up at click time, so the slot's factory and
        // window are read as they are when clicked.
        connect(slot.FButton, &QToolButton::clicked, this, [this, kind] { ShowChildForm(kind); });
    }
    ConjRepOpen_Button = MakeButton(KJV1_Panel, "ConjRepOpen_Button");
    ConjRepSave_Button = MakeButton(KJV1_Panel, "ConjRepSave_Button");
    // The report buttons show the desktop's open and save icons (a text glyph may be missing in the font).
    ConjRepOpen_Button->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    ConjRepSave_Button->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    for (QToolButton* button : {ConjRepOpen_Button, ConjRepSave_Button}) {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    // With MenuButtonPopup the main part of the button runs Save and its arrow opens the menu with
    // Save As.
    auto* saveMenu = new QMenu(ConjRepSave_Button);
    ConjRepSaveAs_MenuItem = saveMenu->addAction(QString());
    ConjRepSaveAs_MenuItem->setObjectName(QStringLiteral("ConjRepSaveAs_MenuItem"));
    ConjRepSave_Button->setMenu(saveMenu);
    ConjRepSave_Button->setPopupMode(QToolButton::MenuButtonPopup);
    ConjRep_Label = Named(new QLabel(KJV1_Panel), "ConjRep_Label");
    for (QWidget* w : {static_cast<QWidget*>(ConjRepOpen_Button), static_cast<QWidget*>(ConjRepSave_Button),
                       static_cast<QWidget*>(ConjRep_Label)}) {
        buttons->addWidget(w);
    }
    buttons->addStretch(1);
    // Report buttons stay disabled until a window that owns the report is in front, and hidden
    // until SetReportActions supplies actions; the whole button panel appears only once a project
    // has loaded.
    ConjRepOpen_Button->setEnabled(false);
    ConjRepSave_Button->setEnabled(false);
    ConjRepOpen_Button->setVisible(false);
    ConjRepSave_Button->setVisible(false);
    ConjRep_Label->setVisible(false);
    KJV1_Panel->setVisible(false);
    group->addWidget(KJV1_Panel);
    KJV_Group->setMinimumWidth(300);
    row->addWidget(KJV_Group, 1);

    MainWeight_Group = Named(new QGroupBox(header), "MainWeight_Group");
    auto* weight = new QHBoxLayout(MainWeight_Group);
    Weight_ComboBox = Named(new QComboBox(MainWeight_Group), "Weight_ComboBox");
    Weight_ComboBox->setMinimumWidth(160);
    // OpenProject enables the combo only when the project has two or more weights.
    Weight_ComboBox->setEnabled(false);
    weight->addWidget(Weight_ComboBox);
    MainWeight_Group->setVisible(false);
    row->addWidget(MainWeight_Group);

    MainFilter_Group = Named(new QGroupBox(header), "MainFilter_Group");
    auto* filter = new QHBoxLayout(MainFilter_Group);
    auto* counts = new QVBoxLayout();
    N_Label = Named(new QLabel(MainFilter_Group), "N_Label");
    N_Progress = Named(new QProgressBar(MainFilter_Group), "N_Progress");
    // The bar shows the filtered count as a percentage of the total, set by ShowNTexts.
    N_Progress->setRange(0, 100);
    N_Progress->setFormat(QStringLiteral("%p%"));
    N_Progress->setTextVisible(true);
    N_Progress->setMinimumWidth(140);
    EffN_Label = Named(new QLabel(MainFilter_Group), "EffN_Label");
    auto* sizes = new QHBoxLayout();
    sizes->addWidget(N_Label);
    sizes->addStretch(1);
    sizes->addWidget(EffN_Label);
    counts->addLayout(sizes);
    counts->addWidget(N_Progress);
    filter->addLayout(counts);
    Filter_Button = MakeButton(MainFilter_Group, "Filter_Button");
    Filter_Button->setText(QStringLiteral("▼"));
    // Enabled by OpenProject only when the project has variables.
    Filter_Button->setEnabled(false);
    filter->addWidget(Filter_Button);
    MainFilter_Group->setVisible(false);
    row->addWidget(MainFilter_Group);

    UserProfile_Button = MakeButton(header, "UserProfile_Button");
    UserProfile_Button->setText(QStringLiteral("⚙"));
    row->addWidget(UserProfile_Button);

    auto* langs = new QVBoxLayout();
    LangEN_Radio = Named(new QRadioButton(QStringLiteral("EN"), header), "LangEN_Radio");
    LangPL_Radio = Named(new QRadioButton(QStringLiteral("PL"), header), "LangPL_Radio");
    // English is the default checked language; the constructor relies on this when it picks how to
    // apply the stored language.
    LangEN_Radio->setChecked(true);
    langs->addWidget(LangEN_Radio);
    langs->addWidget(LangPL_Radio);
    row->addLayout(langs);

    Logo_Image = Named(new QLabel(header), "Logo_Image");
    Logo_Image->setPixmap(FLogo);
    Logo_Image->setFixedHeight(56);
    row->addWidget(Logo_Image);

    // An empty title-bar widget and no dock features keep the header fixed: it cannot be moved,
    // floated or closed.
    auto* headerDock = Named(new QDockWidget(this), "Header_Dock");
    headerDock->setTitleBarWidget(new QWidget(headerDock));
    headerDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    headerDock->setWidget(header);
    addDockWidget(Qt::TopDockWidgetArea, headerDock);

    // Only the radio turned on reacts, so each switch runs SetLangSet once even though both radios
    // emit toggled.
    connect(LangPL_Radio, &QRadioButton::toggled, this, [this](bool AOn) {
        if (AOn) {
            SetLangSet(yac::LangPL);
        }
    });
    connect(LangEN_Radio, &QRadioButton::toggled, this, [this](bool AOn) {
        if (AOn) {
            SetLangSet(yac::LangEN);
        }
    });
    connect(Weight_ComboBox, &QComboBox::currentIndexChanged, this, &TKJVMain_Form::Weight_ComboBoxChange);
    // Toggles the filter panel; ApplyFrontVisibility may hide it again when the front window does
    // not use the sample.
    connect(Filter_Button, &QToolButton::clicked, this,
            [this] { FilterMain_Panel->setVisible(FilterMain_Panel->isHidden()); });
    connect(UserProfile_Button, &QToolButton::clicked, this, &TKJVMain_Form::ShowUserSettings);
    // The actions are read from FReportActions at click time, so a later SetReportActions takes
    // effect without reconnecting.
    connect(ConjRepOpen_Button, &QToolButton::clicked, this, [this] { RunReportAction(FReportActions.FOpen); });
    connect(ConjRepSave_Button, &QToolButton::clicked, this, [this] { RunReportAction(FReportActions.FSave); });
    connect(ConjRepSaveAs_MenuItem, &QAction::triggered, this, [this] { RunReportAction(FReportActions.FSaveAs); });
}

// The bottom dock holds the filter panel's info panel over a row with the about link and the web
// link, fixed like the header.
void TKJVMain_Form::BuildFooter() {
    auto* bottom = Named(new QWidget(this), "Bottom_Panel");
    auto* column = new QVBoxLayout(bottom);
    column->setContentsMargins(4, 2, 4, 2);
    column->addWidget(FilterMain_Panel->InfoPanel());
    auto* footer = new QHBoxLayout();
    Info_Label = Named(new QLabel(bottom), "Info_Label");
    // The application name is HTML-escaped because it goes into rich text; any link activation on
    // this label opens the about box.
    Info_Label->setText(QStringLiteral("<a href=\"about\">%1</a>")
                            .arg(QString::fromStdString(FAppVersion.GetFullAppName()).toHtmlEscaped()));
    Info_Label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(Info_Label, &QLabel::linkActivated, this, [this](const QString&) { ShowAboutBox(); });
    WebLink_Label = Named(new QLabel(bottom), "WebLink_Label");
    WebLink_Label->setText(QStringLiteral("<a href=\"https://www.orva.example/quantello\">www.orva.example</a>"));
    WebLink_Label->setOpenExternalLinks(true);
    footer->addWidget(Info_Label);
    footer->addStretch(1);
    footer->addWidget(WebLink_Label);
    column->addLayout(footer);

    auto* bottomDock = Named(new QDockWidget(this), "Bottom_Dock");
    bottomDock->setTitleBarWidget(new QWidget(bottomDock));
    bottomDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    bottomDock->setWidget(bottom);
    addDockWidget(Qt::BottomDockWidgetArea, bottomDock);
}

// Forwards to the const overload; the cast only removes the const that the forwarding added.
TKJVMain_Form::TChildSlot& TKJVMain_Form::Slot(TKJVChildKind AKind) {
    return const_cast<TChildSlot&>(std::as_const(*this).Slot(AKind));
}

// Linear search by kind; when nothing matches, the first slot is returned in place of the missing
// one, and FChildren is never empty because kChildWindows has entries.
const TKJVMain_Form::TChildSlot& TKJVMain_Form::Slot(TKJVChildKind AKind) const {
    const auto found = std::find_if(FChildren.begin(), FChildren.end(),
                                    [AKind](const TChildSlot& ASlot) { return ASlot.FTraits->FKind == AKind; });
    // Every kind is in kChildWindows; the first window stands in should one be missing.
    return yac::Expects(found != FChildren.end(), "TKJVMain_Form::Slot: every kind is registered") ? *found
                                                                                                   : FChildren.front();
}

// The button is visible exactly when the factory is non-empty, so passing an empty factory hides
// it again; an open window is left as it is.
void TKJVMain_Form::SetChildFactory(TKJVChildKind AKind, TKJVChildFactory AFactory) {
    TChildSlot& slot = Slot(AKind);
    slot.FFactory = std::move(AFactory);
    slot.FButton->setVisible(static_cast<bool>(slot.FFactory));
}

// Each button or menu item shows only when its action exists; the label shows when either Open or
// Save does.
void TKJVMain_Form::SetReportActions(TKJVReportActions AActions) {
    FReportActions = std::move(AActions);
    ConjRepOpen_Button->setVisible(static_cast<bool>(FReportActions.FOpen));
    ConjRepSave_Button->setVisible(static_cast<bool>(FReportActions.FSave));
    ConjRepSaveAs_MenuItem->setVisible(static_cast<bool>(FReportActions.FSaveAs));
    ConjRep_Label->setVisible(FReportActions.FOpen || FReportActions.FSave);
}

// An empty action does nothing; an action that returns no path leaves the shown name. A returned
// path is cut after its last '/', so "dir/sub/report.txt" shows as "report.txt", and a path
// without '/' is shown whole.
void TKJVMain_Form::RunReportAction(const std::function<std::optional<std::string>()>& AAction) {
    if (!AAction) {
        return;
    }
    if (const std::optional<std::string> path = AAction()) {
        const auto slash = path->find_last_of('/');
        FReportFileName = QString::fromStdString(slash == std::string::npos ? *path : path->substr(slash + 1));
        ShowReportName();
    }
}

// Also called from SetLangSet so the empty-report text follows the language.
void TKJVMain_Form::ShowReportName() {
    ConjRep_Label->setText(FReportFileName.isEmpty() ? LangText("Brak raportu...", "No report...") : FReportFileName);
}

// Null until a load succeeds and FLoaded is set, or when no project hook is given.
kj::TKJProject* TKJVMain_Form::Project() const {
    return FLoaded && FHooks.FProject ? FHooks.FProject() : nullptr;
}

kj::TKJVars* TKJVMain_Form::Vars() const {
    kj::TKJProject* project = Project();
    return project != nullptr ? project->FVars.get() : nullptr;
}

TKJVGrid* TKJVMain_Form::FilterGrid() const {
    return FilterMain_Panel->Grid();
}

// The form is returned only while its sub-window exists; ChildFormClosed clears both when the
// window goes.
TKJVAnalysisForm* TKJVMain_Form::ChildForm(TKJVChildKind AKind) const {
    return Slot(AKind).FWindow ? Slot(AKind).FForm.data() : nullptr;
}

// ---- Start-up ---------------------------------------------------------------------------------------

void TKJVMain_Form::FirstIdle(const std::string& AStartProject) {
    // Any later call returns at once, so only one project is opened per run.
    if (FFirstIdleDone) {
        return; // one project per run
    }
    FFirstIdleDone = true;
    // The project kind's file ID is used both to check a named file and to filter the picker.
    const std::string projectFileID = kj::FileID(kj::TFileKind::Project);
    // A project named on the command line opens without the picker. One that is refused or does not
    // load has shown why, and the picker is offered instead of ending the run.
    if (!AStartProject.empty() && CheckProjectFile(AStartProject, projectFileID) && OpenProject(AStartProject)) {
        return;
    }
    TBinFiles_Form picker(FProgramFolder, projectFileID, &FUser, this);
    // Cancelling the picker ends the program; a project chosen there that fails to load also ends
    // it, without a second picker.
    if (picker.exec() != QDialog::Accepted) {
        close();
        return;
    }
    if (!OpenProject(picker.BinFileName())) {
        close();
    }
}

bool TKJVMain_Form::OpenProject(const std::string& AChosenPath) {
    // A project where the user cannot write may be opened from a copy of their own.
    const std::string aContainerPath =
        FHooks.FPlaceProject ? FHooks.FPlaceProject(AChosenPath, FProgramFolder) : AChosenPath;
    // The folder with its separator, and the file name without its last 4 characters (the extension).
    const auto slash = aContainerPath.find_last_of('/');
    // For "dir/survey.ztw" the folder is "dir/" and the name "survey"; without a '/' the folder is
    // empty, and a file name shorter than 4 characters is kept whole.
    FProjectFolder = slash == std::string::npos ? std::string() : aContainerPath.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? aContainerPath : aContainerPath.substr(slash + 1);
    FProjectName = file.size() >= 4 ? file.substr(0, file.size() - 4) : file;
    try {
        // Missing hooks raise the same error type as a failed load, so both take the cleanup path
        // at the end.
        if (!FHooks.FLoad || !FHooks.FProject) {
            throw yac::EYAC("[PL]Brak modułu wczytywania projektu.[EN]No project loader is available.");
        }
        FHooks.FLoad(aContainerPath);
        kj::TKJProject* project = FHooks.FProject();
        // A project without survey variables counts as a failed load and names the path.
        if (project == nullptr || !project->FVars) {
            throw yac::EYAC("[PL]Projekt nie zawiera danych badania.[EN]The project holds no survey data.",
                            aContainerPath);
        }
        // Set before the rest so Project and Vars, used by RefreshFilterN and the filter panel
        // below, already return the project; a later throw resets it.
        FLoaded = true;
        kj::TKJVars& vars = *project->FVars;

        // The logo bytes are decoded as JPEG; empty or undecodable bytes keep the current logo,
        // and a decoded one is scaled smoothly to the label's height.
        if (FHooks.FLogoBytes) {
            const std::string bytes = FHooks.FLogoBytes();
            if (!bytes.empty()) {
                const QImage image = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                                                      static_cast<int>(bytes.size()), "JPEG");
                if (!image.isNull()) {
                    FLogo = QPixmap::fromImage(image);
                    Logo_Image->setPixmap(FLogo.scaledToHeight(Logo_Image->height(), Qt::SmoothTransformation));
                }
            }
        }
        Filter_Button->setEnabled(vars.Count() > 0);
        // Signals are blocked while the list is refilled, so Weight_ComboBoxChange does not run
        // per item; the first weight is then chosen once, directly on the project.
        if (vars.WeightCount() > 0) {
            {
                const QSignalBlocker block(Weight_ComboBox);
                Weight_ComboBox->clear();
                for (int i = 0; i < vars.WeightCount(); ++i) {
                    Weight_ComboBox->addItem(QString::fromStdString(vars.FRecWeightList->At(i)->GetName()));
                }
                Weight_ComboBox->setCurrentIndex(0);
            }
            project->ChooseWeight(0);
        }
        // A single weight leaves nothing to choose, so the combo stays disabled.
        Weight_ComboBox->setEnabled(Weight_ComboBox->count() > 1);
        RefreshFilterN();
        FilterMain_Panel->SetProject(project);
        KJV1_Panel->setVisible(true);
        // Windows marked to open with the project are shown in registration order, and each new
        // one goes to the front of FFormZOrder, so the last one shown ends in front.
        for (const TChildSlot& slot : FChildren) {
            if (slot.FTraits->FOpensWithProject && slot.FFactory) {
                ShowChildForm(slot.FTraits->FKind);
            }
        }
        KJV_Group->setTitle(LangText("Projekt [.ztw]: ", "Project [.ztw]: ") + QString::fromStdString(FProjectName));
        // Only a successful load is added to the recent projects.
        FUser.AddRecentProject(aContainerPath);
        return true;
    } catch (const yac::EYAC& e) {
        ShowError(QString::fromStdString(e.Text()));
    } catch (const std::exception& e) {
        ShowError(LangText("Nie można otworzyć projektu: ", "The project cannot be opened: ") +
                  QString::fromStdString(aContainerPath) + QStringLiteral("\n\n") + QString::fromLocal8Bit(e.what()));
    }
    // A failed load leaves no model behind, so nothing is written beside the project at exit.
    FLoaded = false;
    // The unload hook runs after every failure, including one raised before the loader was called.
    if (FHooks.FUnload) {
        FHooks.FUnload();
    }
    return false;
}

// ---- Exit -------------------------------------------------------------------------------------------

void TKJVMain_Form::closeEvent(QCloseEvent* AEvent) {
    // An analysis window may hold unsaved work and refuse to close when the user cancels; the program
    // then stays open with everything as it was.
    // The last registered first (the conjoint window, whose report may ask to be saved).
    for (auto slot = FChildren.rbegin(); slot != FChildren.rend(); ++slot) {
        // Each open window is asked to close; the first refusal ignores the event, so the main
        // window stays open and FormDestroy does not run.
        if (QMdiSubWindow* window = slot->FWindow; window != nullptr && !window->close()) {
            AEvent->ignore();
            return;
        }
    }
    // The settings are saved and the windows torn down before the base handler accepts the close.
    FormDestroy();
    QMainWindow::closeEvent(AEvent);
}

// Runs once, from closeEvent or the destructor. The window place is stored only while visible, and
// the conjoint pane width and ranges only when that window kept them; the exit save hook runs only
// for a loaded project, and its exceptions are shown rather than passed on, which matters because
// the destructor calls this.
void TKJVMain_Form::FormDestroy() {
    if (FDestroyed) {
        return;
    }
    FDestroyed = true;
    if (isVisible()) {
        FUser.FMainWindow = PlaceText(normalGeometry(), isMaximized());
    }
    if (TKJVConjMain_Form::KeptScenarioPaneWidth() > 0) {
        FUser.FConjPaneWidth = TKJVConjMain_Form::KeptScenarioPaneWidth();
    }
    if (TKJVConjMain_Form::KeptShowRanges()) {
        FUser.FConjRanges = *TKJVConjMain_Form::KeptShowRanges();
    }
    SaveUserINI(FUser, QString::fromStdString(FProgramFolder));
    if (FLoaded && FHooks.FSaveOnExit) {
        try {
            FHooks.FSaveOnExit();
        } catch (const yac::EYAC& e) {
            ShowError(QString::fromStdString(e.Text()));
        } catch (const std::exception& e) {
            ShowError(QString::fromLocal8Bit(e.what()));
        }
    }
    // The analysis windows go before the model they show.
    FClosing = true;
    // FClosing is set first, so the destroyed handlers skip ChildFormClosed while the windows are
    // deleted in reverse registration order and the form pointers cleared.
    for (auto slot = FChildren.rbegin(); slot != FChildren.rend(); ++slot) {
        if (QMdiSubWindow* window = slot->FWindow) {
            delete window;
        }
        slot->FForm.clear();
    }
    FFormZOrder.clear();
}

// Accepts "x,y,w,h" or "x,y,w,h,max"; other part counts, a fifth part other than "max",
// non-integers or a non-positive size return the whole available area, not maximized.
// "1800,50,1200,900" on an available 0,0,1920x1040 keeps 1200x900 and clamps left to 1920-1200 =
// 720 and top to 50, giving 720,50,1200,900.
QRect TKJVMain_Form::PlaceOnScreen(const std::string& ASaved, const QRect& AAvailable, bool& AOutMaximized) {
    AOutMaximized = false;
    const QStringList parts = QString::fromStdString(ASaved).split(QLatin1Char(','));
    if (parts.size() < 4 || parts.size() > 5 || (parts.size() == 5 && parts[4] != QStringLiteral("max"))) {
        return AAvailable;
    }
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) {
            return AAvailable;
        }
    }
    if (values[2] <= 0 || values[3] <= 0) {
        return AAvailable;
    }
    AOutMaximized = parts.size() == 5;
    // Cut to the available size, then moved inside it (a screen that shrank or went away since).
    QRect place(values[0], values[1], std::min(values[2], AAvailable.width()),
                std::min(values[3], AAvailable.height()));
    place.moveLeft(std::clamp(place.left(), AAvailable.left(), AAvailable.right() + 1 - place.width()));
    place.moveTop(std::clamp(place.top(), AAvailable.top(), AAvailable.bottom() + 1 - place.height()));
    return place;
}

// The inverse of PlaceOnScreen: a 10,20 800 by 600 rect that is maximized gives
// "10,20,800,600,max".
std::string TKJVMain_Form::PlaceText(const QRect& ARect, bool AMaximized) {
    return QStringLiteral("%1,%2,%3,%4%5")
        .arg(ARect.x())
        .arg(ARect.y())
        .arg(ARect.width())
        .arg(ARect.height())
        .arg(AMaximized ? QStringLiteral(",max") : QString())
        .toStdString();
}

// With no saved place, the parse fails, so the window takes the available area less its frame
// margins and opens maximized; a saved place is used as the client geometry, and a saved maximized
// state is restored after it, so leaving maximized returns to that place.
void TKJVMain_Form::ShowAtSavedPlace() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 730);
    bool maximized = false;
    const QRect place = PlaceOnScreen(FUser.FMainWindow, available, maximized);
    // The frame the desktop adds goes inside the place too.
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    setGeometry(FUser.FMainWindow.empty() ? place.marginsRemoved(margins) : place);
    if (maximized || FUser.FMainWindow.empty()) {
        showMaximized();
    } else {
        show();
    }
}

// The grid look is reapplied on every show, after the base handler.
void TKJVMain_Form::showEvent(QShowEvent* AEvent) {
    QMainWindow::showEvent(AEvent);
    ApplyGridSettings();
}

// ---- Language ---------------------------------------------------------------------------------------

void TKJVMain_Form::SetLangSet(std::uint8_t ALang) {
    // The language is stored in the user settings so the next save keeps it, and the current text
    // language changes before any LangText below.
    FUser.FLangSet = ALang;
    yac::SetCurrentLang(ALang);
    ApplyToolkitLanguage(ALang);
    {
        // Signals are blocked so syncing the radios does not call SetLangSet again.
        const QSignalBlocker blockPL(LangPL_Radio);
        const QSignalBlocker blockEN(LangEN_Radio);
        LangPL_Radio->setChecked(ALang == yac::LangPL);
        LangEN_Radio->setChecked(ALang != yac::LangPL);
    }
    KJV_Group->setTitle(LangText("Projekt [.ztw]: ", "Project [.ztw]: ") + QString::fromStdString(FProjectName));
    for (const TChildSlot& slot : FChildren) {
        // Each window button takes its text, accessible name and hint from its traits in the new
        // language.
        slot.FButton->setText(slot.FTraits->FButtonText.Text());
        SetControlHint(slot.FButton, slot.FTraits->FButtonAccessibleName.Text(), slot.FTraits->FButtonHint.Text());
    }
    // Buttons that show only a sign are known by their name and hint alone.
    SetControlHint(ConjRepOpen_Button, LangText("Wczytaj raport", "Load report"));
    SetControlHint(ConjRepSave_Button, LangText("Zapisz raport", "Save report"));
    ConjRepSaveAs_MenuItem->setText(LangText("Zapisz raport jako...", "Save report as..."));
    MainWeight_Group->setTitle(LangText("Waga", "Weight"));
    SetControlHint(Weight_ComboBox, LangText("Waga respondentów", "Respondent weight"));
    MainFilter_Group->setTitle(LangText("Główny filtr danych", "Major data filter"));
    SetControlHint(Filter_Button, LangText("Pokaż / ukryj panel filtra danych", "Show / hide data filter panel"));
    SetControlHint(UserProfile_Button, LangText("Ustawienia użytkownika", "User settings"));
    SetControlHint(LangPL_Radio, LangText("Język polski", "Polish language"),
                   LangText("Przełącz na język polski", "Switch to Polish"));
    SetControlHint(LangEN_Radio, LangText("Język angielski", "English language"),
                   LangText("Przełącz na język angielski", "Switch to English"));

    ShowReportName();
    FilterMain_Panel->SetLangSet();
    // Texts built from tagged names follow the language too.
    RelabelWeights();
    ShowNTexts();
    // Open analysis windows are re-translated too.
    for (const TChildSlot& slot : FChildren) {
        if (TKJVAnalysisForm* form = ChildForm(slot.FTraits->FKind)) {
            form->SetLangSet();
        }
    }
    NameTabScrollButtons(this);
}

// Names are set by index, only up to the smaller of the weight count and the item count, with
// signals blocked so the chosen weight stays.
void TKJVMain_Form::RelabelWeights() {
    kj::TKJVars* vars = Vars();
    if (vars == nullptr) {
        return;
    }
    const QSignalBlocker block(Weight_ComboBox);
    for (int i = 0; i < vars->WeightCount() && i < Weight_ComboBox->count(); ++i) {
        Weight_ComboBox->setItemText(i, QString::fromStdString(vars->FRecWeightList->At(i)->GetName()));
    }
}

// ---- Filter and weight ------------------------------------------------------------------------------

TKJVNLevel TKJVMain_Form::NLevel(int ARecCountFN, const kj::TKJVUser& AUser) {
    // Levels are exclusive above each threshold: with FFilterNW 100 and FFilterNA 50, N = 120 is
    // Normal, 100 is Warning, 51 is Warning and 50 is Alert, matching the "N <=" captions.
    if (ARecCountFN > AUser.FFilterNW) {
        return TKJVNLevel::Normal;
    }
    if (ARecCountFN > AUser.FFilterNA) {
        return TKJVNLevel::Warning;
    }
    return TKJVNLevel::Alert;
}

// Alert and any other value take red.
QColor TKJVMain_Form::NDarkColor(TKJVNLevel ALevel) {
    switch (ALevel) {
    case TKJVNLevel::Normal:
        return QColor(51, 153, 102);
    case TKJVNLevel::Warning:
        return QColor(255, 128, 0);
    default:
        return QColor(255, 0, 0);
    }
}

QColor TKJVMain_Form::NLightColor(TKJVNLevel ALevel) {
    switch (ALevel) {
    case TKJVNLevel::Normal:
        return QColor(153, 204, 0);
    case TKJVNLevel::Warning:
        return QColor(255, 201, 147);
    default:
        return QColor(255, 185, 185);
    }
}

// Nothing runs before a project is loaded; otherwise the header counts are redrawn and only open
// windows that use the sample refresh their N.
void TKJVMain_Form::RefreshFilterN() {
    if (Vars() == nullptr) {
        return;
    }
    ShowNTexts();
    for (const TChildSlot& slot : FChildren) {
        if (TKJVAnalysisForm* form = ChildForm(slot.FTraits->FKind); form != nullptr && slot.FTraits->FUsesSample) {
            form->RefreshN();
        }
    }
}

// The N label, its level colours and the bar from the current counts.
void TKJVMain_Form::ShowNTexts() {
    kj::TKJVars* vars = Vars();
    if (vars == nullptr) {
        return;
    }
    // fn is shown against wn: with fn 240 and wn 300 the label reads "N = 240 of 300" and the bar
    // 80%; with equal counts only "N = 300" appears, and wn 0 gives a bar of 0, avoiding a
    // division by zero.
    const int fn = vars->FRecCountFN;
    const int wn = vars->FRecCountWN;
    if (wn == fn) {
        N_Label->setText(QStringLiteral("N = %1").arg(fn));
    } else {
        N_Label->setText(QStringLiteral("N = %1 ").arg(fn) + LangQStr("[PL]z[EN]of") + QStringLiteral(" %1").arg(wn));
    }
    FNLevel = NLevel(fn, FUser);
    const QColor dark = NDarkColor(FNLevel);
    const QColor light = NLightColor(FNLevel);
    QPalette palette = N_Label->palette();
    palette.setColor(QPalette::WindowText, dark);
    N_Label->setPalette(palette);
    // The bar chunk runs light to dark to light in the level's colours.
    N_Progress->setStyleSheet(
        QStringLiteral("QProgressBar { text-align: center; } QProgressBar::chunk { background: "
                       "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:0.5 %2, stop:1 %1); }")
            .arg(Hex(light), Hex(dark)));
    N_Progress->setValue(wn > 0 ? static_cast<int>(std::lround(100.0 * fn / wn)) : 0);
    // A filter flag and a weight for each of the FRecCount records (a negative count is taken as
    // 0) go to KishN for the effective sample size.
    std::vector<std::uint8_t> passes(static_cast<std::size_t>(std::max(vars->FRecCount, 0)));
    std::vector<double> weights(passes.size());
    for (std::size_t r = 0; r < passes.size(); ++r) {
        passes[r] = vars->GetRecFilter(static_cast<int>(r)) ? 1 : 0;
        weights[r] = vars->GetRecWeight(static_cast<int>(r));
    }
    ShowEffectiveN(EffN_Label, kj::KishN(vars->FRecCount, passes.data(), weights.data()), FUser);
}

// The effective N is floored, so 87.9 shows as 87, and graded with the same filter thresholds as
// N; the accessible name repeats the shown text.
void TKJVMain_Form::ShowEffectiveN(QLabel* ALabel, double AKishN, const kj::TKJVUser& AUser) {
    // The sample-size levels of the user settings mark a small effective sample as they mark N.
    const int effective = static_cast<int>(std::floor(AKishN));
    ALabel->setText(LangText("N efekt.", "Eff. N") + QStringLiteral(" = %1").arg(effective));
    QPalette palette = ALabel->palette();
    palette.setColor(QPalette::WindowText, NDarkColor(NLevel(effective, AUser)));
    ALabel->setPalette(palette);
    ALabel->setToolTip(LangText("Efektywna liczebność próby (Kisha) przy obecnych wagach; oznaczenia małej "
                                "próby jak dla N",
                                "Effective sample size (Kish) under the current weights; marked for a small "
                                "base as N is"));
    ALabel->setAccessibleName(ALabel->text());
}

// Before a project is loaded a change does nothing; afterwards the weight is chosen on the
// project, N is refreshed and the filter grid refilled.
void TKJVMain_Form::Weight_ComboBoxChange(int AIndex) {
    kj::TKJProject* project = Project();
    if (project == nullptr) {
        return;
    }
    project->ChooseWeight(AIndex);
    RefreshFilterN();
    // The values' shares are weighted.
    FilterMain_Panel->FillFilterGrid(false);
}

// ---- Settings and about box -------------------------------------------------------------------------

void TKJVMain_Form::ApplyGridSettings() {
    // The filter grid takes the look directly; open analysis windows refresh their own grids.
    ApplyGridLook(*FilterMain_Panel->Grid(), FUser);
    for (const TChildSlot& slot : FChildren) {
        if (TKJVAnalysisForm* form = ChildForm(slot.FTraits->FKind)) {
            form->RefreshGrids();
        }
    }
}

// The dialog writes the user settings itself only on OK; then the hook runs, grids take the new
// look and N is regraded against the new thresholds. Cancel changes nothing.
void TKJVMain_Form::ShowUserSettings() {
    TKJVUserMain_Form form(FUser, this);
    if (form.exec() == QDialog::Accepted) {
        if (FHooks.FSettingsChanged) {
            FHooks.FSettingsChanged();
        }
        ApplyGridSettings();
        RefreshFilterN();
    }
}

void TKJVMain_Form::ShowAboutBox() {
    // A local dialog: the labels and button it parents are deleted with it when the method
    // returns.
    QDialog about(this);
    about.setObjectName(QStringLiteral("About_Form"));
    about.setWindowTitle(QString::fromStdString(FAppVersion.GetAppName()));
    auto* column = new QVBoxLayout(&about);
    auto* logo = new QLabel(&about);
    logo->setPixmap(FLogo);
    logo->setAlignment(Qt::AlignCenter);
    column->addWidget(logo);
    // One centred line each for the application name, its sub-name and its version.
    for (const std::string& text : {FAppVersion.FAppName, FAppVersion.FAppSubName, FAppVersion.GetAppVersion()}) {
        auto* label = new QLabel(QString::fromStdString(text), &about);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), &about);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, &about, &QDialog::accept);
    column->addWidget(ok, 0, Qt::AlignCenter);
    about.exec();
}

// ---- Analysis windows -------------------------------------------------------------------------------

void TKJVMain_Form::ShowChildForm(TKJVChildKind AKind) {
    // An open window is brought forward; otherwise the factory builds one, and a null result
    // undoes the flags and returns. A kind with neither window nor factory returns before updates
    // are switched off.
    TChildSlot& slot = Slot(AKind);
    if (!slot.FWindow && !slot.FFactory) {
        return;
    }
    setUpdatesEnabled(false);
    // ChildActivated ignores activations while this is set, since this method reorders FFormZOrder
    // itself.
    FShowingChild = true; // the activation below is this call's own
    if (slot.FWindow) {
        Client_Area->setActiveSubWindow(slot.FWindow);
    } else {
        slot.FForm = slot.FFactory();
        if (slot.FForm == nullptr) {
            FShowingChild = false;
            setUpdatesEnabled(true);
            return;
        }
        // Without a frame: the window's own header is its one title and close button.
        QMdiSubWindow* window = Client_Area->addSubWindow(slot.FForm, Qt::FramelessWindowHint);
        // Closing the frame deletes it, and its destroyed signal reaches ChildFormClosed.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName(slot.FForm->objectName() + QStringLiteral("_Window"));
        slot.FWindow = window;
        // Both the frame and the form report their destruction; the find check in ChildFormClosed
        // makes the second report a no-op.
        connect(window, &QObject::destroyed, this, [this, AKind] {
            if (!FClosing) {
                ChildFormClosed(AKind);
            }
        });
        // A window that deletes itself takes its frame along (the frame is held as a plain object: it
        // may be in its own destruction already).
        connect(slot.FForm, &QObject::destroyed, this, [this, AKind, frame = QPointer<QObject>(window)] {
            if (!FClosing) {
                ChildFormClosed(AKind);
                if (frame) {
                    frame->deleteLater();
                }
            }
        });
        window->showMaximized();
        Client_Area->setActiveSubWindow(window);
    }
    // Moves the kind to the front: with [Market, Survey], showing Survey gives [Survey, Market].
    FFormZOrder.erase(std::remove(FFormZOrder.begin(), FFormZOrder.end(), AKind), FFormZOrder.end());
    FFormZOrder.insert(FFormZOrder.begin(), AKind);
    FShowingChild = false;
    ApplyFrontVisibility();
    NameTabScrollButtons(this);
    setUpdatesEnabled(true);
}

// The header follows the window in front (none: the sample's groups and the report buttons go); a
// window that owns the report is refreshed as it comes forward.
void TKJVMain_Form::ApplyFrontVisibility() {
    // With no open window, the report buttons are disabled and the weight and filter groups
    // hidden, while the filter panel is forced hidden only when a front window does not use the
    // sample.
    const TChildSlot* front = FFormZOrder.empty() ? nullptr : &Slot(FFormZOrder.front());
    const bool usesSample = front != nullptr && front->FTraits->FUsesSample;
    const bool ownsReport = front != nullptr && front->FTraits->FOwnsReport;
    ConjRepSave_Button->setEnabled(ownsReport);
    ConjRepOpen_Button->setEnabled(ownsReport);
    MainWeight_Group->setVisible(usesSample);
    MainFilter_Group->setVisible(usesSample);
    if (front != nullptr && !usesSample) {
        FilterMain_Panel->setVisible(false);
    }
    if (ownsReport && front->FForm) {
        front->FForm->OnMarketChanged();
    }
}

// A window brought forward by the user (a click into it) counts as shown.
void TKJVMain_Form::ChildActivated(QMdiSubWindow* AWindow) {
    // A null window, a close in progress or this class's own activation changes nothing, and a
    // window already in front is not reordered.
    if (AWindow == nullptr || FClosing || FShowingChild) {
        return;
    }
    for (const TChildSlot& slot : FChildren) {
        const TKJVChildKind kind = slot.FTraits->FKind;
        if (slot.FWindow == AWindow && !FFormZOrder.empty() && FFormZOrder.front() != kind) {
            FFormZOrder.erase(std::remove(FFormZOrder.begin(), FFormZOrder.end(), kind), FFormZOrder.end());
            FFormZOrder.insert(FFormZOrder.begin(), kind);
            ApplyFrontVisibility();
        }
    }
}

// Clearing the slot makes ChildForm return null and lets the next ShowChildForm build a new window
// through the factory; the report name goes with a window that owned the report.
void TKJVMain_Form::ChildFormClosed(TKJVChildKind AKind) {
    if (std::find(FFormZOrder.begin(), FFormZOrder.end(), AKind) == FFormZOrder.end()) {
        return; // already done (the window and its frame both report)
    }
    FFormZOrder.erase(std::remove(FFormZOrder.begin(), FFormZOrder.end(), AKind), FFormZOrder.end());
    TChildSlot& slot = Slot(AKind);
    slot.FForm.clear();
    slot.FWindow.clear();
    if (slot.FTraits->FOwnsReport) {
        FReportFileName.clear(); // the report went with the window
        ShowReportName();
    }
    ApplyFrontVisibility();
}

} // namespace kjv
