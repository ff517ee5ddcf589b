#pragma once

// The analysis windows (survey information, market data, conjoint) as the main window drives them.
// The main window creates each one through a factory, places it in its client area and calls it when
// the language, the filter or the weight, the table look or the current market changes. The base also
// gives every analysis window its single header: the title and the close button.

#include <functional>

#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kjv {

// The analysis windows the main window opens in its client area.
enum class TKJVChildKind { Survey, Market, Conj };

// A text in both languages, as a window declares it.
struct TKJVBilingual {
    const char* FPolish;
    const char* FEnglish;
    // In the current language.
    QString Text() const;
};

// What the main window knows of an analysis window: each window declares it once (its ChildTraits())
// and the main window keeps the list, its header button and its behaviour following from it.
struct TKJVChildTraits {
    TKJVChildKind FKind;
    const char* FButtonObjectName; // of its button in the main window's header
    TKJVBilingual FButtonText;
    TKJVBilingual FButtonAccessibleName;
    TKJVBilingual FButtonHint; // the button's tooltip
    TKJVBilingual FTitle;      // the window's title in its header
    // Shows numbers of the filtered and weighted sample: while in front the main window shows the
    // weight and filter groups (otherwise it hides them and the filter panel), and a filter or weight
    // change refreshes it.
    bool FUsesSample;
    // Holds the report of scenarios: the report buttons are enabled while it is in front, it is
    // refreshed when it comes to the front (the current market may have changed), and the report's
    // name goes with it when it closes.
    bool FOwnsReport;
    // Opens as soon as a project has loaded.
    bool FOpensWithProject;
};

class TKJVAnalysisForm : public QWidget {
    Q_OBJECT

public:
    // Relabels every text for the current language (the main window switched it).
    virtual void SetLangSet() = 0;
    // The filter or the weight changed: shows the new numbers.
    virtual void RefreshN() = 0;
    // The user's table look changed: gives it to every table of the window again.
    virtual void RefreshGrids() = 0;
    // The current market may have changed.
    virtual void OnMarketChanged() = 0;

    // Closes the window: the sub-window that holds it in the main window, or the window itself.
    void CloseMe();

    // The header: the window's title and its close button.
    QLabel* TitleLabel() const { return FTitleLabel; }
    QToolButton* CloseButton() const { return FCloseButton; }

protected:
    // AFormName is the window's object name. APanelName prefixes the names of the panel that fills
    // the window and of its header controls: <APanelName>_Panel, <APanelName>_Title, <APanelName>_Close.
    TKJVAnalysisForm(const QString& AFormName, const QString& APanelName, QWidget* AParent);

    // The title in the header and of the window, in the current language; also relabels the close
    // button. Each window calls it from its SetLangSet.
    void SetTitle(const QString& ATitle);
    // Where the window puts its content, under the header.
    QVBoxLayout* BodyLayout() const { return FBodyLayout; }

private:
    QLabel* FTitleLabel = nullptr;
    QToolButton* FCloseButton = nullptr;
    QVBoxLayout* FBodyLayout = nullptr;
};

// Creates an analysis window, owned by the main window once returned; nullptr when none can be made.
using TKJVChildFactory = std::function<TKJVAnalysisForm*()>;

} // namespace kjv
