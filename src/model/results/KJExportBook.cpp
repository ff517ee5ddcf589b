/*
 * Builds the export workbook for one run. ExportBook calls the kSheetMakers in order, and each
 * appends sheets from the shared TKJExportRun: the project, the scenarios, their results by
 * position, the compared index, the sample and the options. Then it fills in the provenance.
 * ShareRanges adds no sheet; it fills ARun.FShareRanges, which PrefSheets reads next to add range
 * columns. Scenario 0 is the current market, and the progress object counts the flex sweeps, with
 * cancellation checked between makers and inside the longer loops.
 */
#include "model/results/KJExportBook.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <iomanip>
#include <iterator>
#include <sstream>

#include "model/analysis/KJScenarioRanges.h"
#include "model/analysis/KJSegments.h"
#include "model/data/KJConj.h"
#include "model/data/KJConjOffer.h"
#include "model/data/KJConjScenario.h"
#include "model/data/KJVars.h"
#include "model/engine/KJProgress.h"
#include "model/engine/KJShareRows.h"
#include "model/engine/KJSimulate.h"
#include "model/files/KJProject.h"
#include "model/report/KJUserRep.h"
#include "xr/XRAppVersion.h"
#include "xr/XRLocale.h"
#include "xr/XRStrings.h"
#include "yac/YACLangStr.h"

namespace kj {
namespace {

// A sheet's wished name: a short kind, the scenario's number (0 the current market) and a name.
std::string SheetName(std::string_view AKind, int AScenario, std::string_view AName) {
    // Kind "Pref", scenario 2 and name "Promo" give "Pref 2 Promo"; a name too long or already
    // taken is fixed by LegalSheetName when it is written.
    return yac::LangStr(AKind) + " " + std::to_string(AScenario) + " " + yac::LangStr(AName);
}

// The table's title followed by the scenario's name.
void TitleFor(TKJResultTable& ATable, const TKJConjScenario& AScenario) {
    // The title is put into one language before the scenario's name is appended.
    ATable.FTitle = yac::LangStr(ATable.FTitle) + ": " + yac::LangStr(AScenario.FName);
}

// The result of scenario AScenario of the run (an empty one when the run has none).
const TKJSimResult& ResultOf(const TKJExportRun& ARun, std::size_t AScenario) {
    // A static empty result gives a reference that stays valid for any index without a result.
    static const TKJSimResult kNone;
    return AScenario < ARun.FResults.size() ? ARun.FResults[AScenario] : kNone;
}

// A negative FCompared falls back to scenario 0. The result is nullptr when the shown scenario is
// the compared one or the index is out of range: with FCompared -1, AShown 0 gives nullptr and
// AShown 3 gives scenario 0.
const TKJConjScenario* ComparedOf(const TKJExportRun& ARun, std::size_t AShown) {
    const int compared = ARun.FCompared >= 0 ? ARun.FCompared : 0;
    const auto c = static_cast<std::size_t>(compared);
    return c != AShown && c < ARun.FScenarios.size() ? ARun.FScenarios[c] : nullptr;
}

void SurveySheets(TKJExportRun& ARun, TKJWorkbook& ABook) {
    // The Attributes sheet is always added; Variables only when the project has variables.
    const TKJProject& project = *ARun.FProject;
    ABook.Add(yac::LangStr("[PL]Atrybuty[EN]Attributes"),
              AttributesTable(*project.FConj, ARun.FRawUtilities, *project.FVars));
    if (project.FVars->Count() > 0) {
        ABook.Add(yac::LangStr("[PL]Zmienne[EN]Variables"), SurveyVarsTable(*project.FVars));
    }
}

void MarketSheet(TKJExportRun& ARun, TKJWorkbook& ABook) {
    // The first scenario is the current market and is paired with result 0.
    if (!ARun.FScenarios.empty()) {
        ABook.Add(
            yac::LangStr("[PL]Aktualny rynek[EN]Current market"),
            MarketTable(*ARun.FScenarios.front(), ResultOf(ARun, 0), *ARun.FProject->FConj, *ARun.FProject->FVars));
    }
}

// The ranges of every scenario's shares when they are asked for (no sheet of its own: the preferences
// sheets show them). Every scenario draws the same replicates, as `quantello simulate --ci` does.
void ShareRanges(TKJExportRun& ARun, TKJWorkbook& /*ABook*/) {
    // Cleared first so that ranges from an earlier export never carry over. Nothing is computed
    // unless ranges are asked for, an input builder exists and every scenario has a result, so
    // entry s belongs to scenario s. A cancel leaves ranges for only the first scenarios, and
    // PrefSheets adds columns only for those.
    ARun.FShareRanges.clear();
    if (!ARun.FRanges || !ARun.FInputFor || ARun.FResults.size() != ARun.FScenarios.size()) {
        return;
    }
    for (std::size_t s = 0; s < ARun.FScenarios.size() && !Cancelled(ARun.FProgress); ++s) {
        // Each request uses that scenario's rebuilt input, its result's choices and share rule,
        // and the run's common bootstrap settings.
        const TKJSimInput input = ARun.FInputFor(*ARun.FScenarios[s]);
        TKJRangeRequest request;
        request.FShownInput = &input;
        request.FShownChoices = ARun.FResults[s].Choices();
        request.FRule = ARun.FResults[s].FRule;
        ARun.FShareRanges.push_back(ScenarioRanges(request, ARun.FBoot));
    }
}

// Low and high columns of the share ranges, inserted before column AAt of a table with a row per offer
// of AScenario ("-" where an offer is off the market or has no range).
void AddRangeColumns(TKJResultTable& ATable, const TKJConjScenario& AScenario, const TKJScenarioRanges& ARanges,
                     std::size_t AAt) {
    // Row k is offer k. An insertion point past the header count leaves the table unchanged.
    if (AAt > ATable.FColumns.size()) {
        return;
    }
    const auto at = static_cast<std::ptrdiff_t>(AAt);
    ATable.FColumns.insert(ATable.FColumns.begin() + at,
                           {{"[PL]Dolna granica[EN]Low", true}, {"[PL]Górna granica[EN]High", true}});
    for (std::size_t k = 0; k < ATable.FRows.size(); ++k) {
        std::vector<TKJCell>& row = ATable.FRows[k];
        const bool active = static_cast<int>(k) < AScenario.Count() && AScenario.Offer(static_cast<int>(k))->FActive;
        // Rows past the scenario's offers, and offers off the market, get an empty range, which
        // shows as "-" in both columns.
        const TKJRange range = active && k < ARanges.FOffers.size() ? ARanges.FOffers[k] : TKJRange{};
        const auto cell = [&range](double AValue) {
            return range.Valid() ? TKJCell::Number(TKJCellKind::Share, AValue, 2, true) : TKJCell::Label("-");
        };
        // A row shorter than AAt gets no range cells, so its existing cells keep their places.
        if (AAt <= row.size()) {
            row.insert(row.begin() + at, {cell(range.FLow), cell(range.FHigh)});
        }
    }
}

void PrefSheets(TKJExportRun& ARun, TKJWorkbook& ABook) {
    const TKJProject& project = *ARun.FProject;
    for (std::size_t s = 0; s < ARun.FScenarios.size(); ++s) {
        const TKJConjScenario& shown = *ARun.FScenarios[s];
        const TKJConjScenario* compared = ComparedOf(ARun, s);
        // The result index uses the same fallback to 0 as ComparedOf, so the compared scenario and
        // its result match.
        const TKJSimResult* comparedResult =
            compared != nullptr ? &ResultOf(ARun, static_cast<std::size_t>(std::max(ARun.FCompared, 0))) : nullptr;
        TKJResultTable pref =
            PrefTable(shown, ResultOf(ARun, s), compared, comparedResult, *project.FConj, *project.FVars);
        if (s < ARun.FShareRanges.size()) {
            // The range columns go in at the attribute count plus two: index 6 for 4 attributes.
            AddRangeColumns(pref, shown, ARun.FShareRanges[s], static_cast<std::size_t>(project.FConj->Count()) + 2);
        }
        TitleFor(pref, shown);
        ABook.Add(SheetName("[PL]Pref[EN]Pref", static_cast<int>(s), shown.FName), std::move(pref));
        // A Groups sheet follows each Pref sheet only when the project defines groups.
        if (!project.FGroups.Empty()) {
            TKJResultTable groups = GroupsTable(ResultOf(ARun, s), comparedResult, project.FGroups, *project.FVars);
            TitleFor(groups, shown);
            ABook.Add(SheetName("[PL]Grupy[EN]Groups", static_cast<int>(s), shown.FName), std::move(groups));
        }
    }
}

// Runs one sweep for each scenario and each attribute from 1, which is the scenarios × (attributes
// − 1) that ExportBook gives SetTotal; each sheet advances the progress once. A cancel stops both
// loops, and flex sheets made before it stay.
void FlexSheets(TKJExportRun& ARun, TKJWorkbook& ABook) {
    const TKJProject& project = *ARun.FProject;
    if (!ARun.FInputFor) {
        return;
    }
    for (std::size_t s = 0; s < ARun.FScenarios.size() && !Cancelled(ARun.FProgress); ++s) {
        const TKJConjScenario& shown = *ARun.FScenarios[s];
        // The brand (attribute 0) is not swept: an offer is its brand.
        for (int a = 1; a < project.FConj->Count() && !Cancelled(ARun.FProgress); ++a) {
            // The input is rebuilt for every sweep from the shown scenario.
            const TKJSimResult sweep = SimulateFlex(ARun.FInputFor(shown), a);
            TKJResultTable flex = FlexTable(shown, sweep, *project.FConj->At(a), *project.FVars);
            flex.FTitle =
                yac::LangStr(flex.FTitle) + ": " + yac::LangStr(shown.FName) + ", " + project.FConj->At(a)->GetName();
            ABook.Add(SheetName("[PL]Elast[EN]Flex", static_cast<int>(s),
                                std::to_string(a) + " " + project.FConj->At(a)->GetName()),
                      NumberedRows(std::move(flex)));
            if (ARun.FProgress != nullptr) {
                ARun.FProgress->Advance();
            }
        }
    }
}

void SofBSheets(TKJExportRun& ARun, TKJWorkbook& ABook) {
    const TKJProject& project = *ARun.FProject;
    // Share-by sheets need variables; without them the maker adds nothing.
    if (project.FVars->Count() == 0) {
        return;
    }
    for (std::size_t s = 0; s < ARun.FScenarios.size(); ++s) {
        const TKJConjScenario& shown = *ARun.FScenarios[s];
        TKJResultTable sob = NumberedRows(SofBTable(shown, ResultOf(ARun, s), *project.FVars));
        TitleFor(sob, shown);
        ABook.Add(SheetName("SOB", static_cast<int>(s), shown.FName), std::move(sob));
    }
}

// Nothing is added when the compared index is out of range or results are incomplete. Every other
// scenario gets one sheet against the compared one, so 4 scenarios with FCompared 1 give sheets
// for 0, 2 and 3.
void ComparisonSheets(TKJExportRun& ARun, TKJWorkbook& ABook) {
    const TKJProject& project = *ARun.FProject;
    const std::size_t compared = ARun.FCompared >= 0 ? static_cast<std::size_t>(ARun.FCompared) : 0;
    if (compared >= ARun.FScenarios.size() || ARun.FResults.size() != ARun.FScenarios.size()) {
        return;
    }
    for (std::size_t s = 0; s < ARun.FScenarios.size(); ++s) {
        if (s == compared) {
            continue;
        }
        const TKJConjScenario& shown = *ARun.FScenarios[s];
        const TKJConjScenario& other = *ARun.FScenarios[compared];
        TKJComparisonTable table =
            ComparisonTable(shown, ARun.FResults[s], other, ARun.FResults[compared],
                            CalcSwitchingTable(ARun.FResults[s], shown.Count(), ARun.FResults[compared], other.Count(),
                                               ARun.FSample, project.FShareBase),
                            *project.FVars);
        TKJResultTable sheet = ComparisonSheet(table);
        sheet.FTitle =
            yac::LangStr(table.FTitle) + ": " + yac::LangStr(shown.FName) + " / " + yac::LangStr(other.FName);
        ABook.Add(SheetName("[PL]Por[EN]Comp", static_cast<int>(s), shown.FName), std::move(sheet));
    }
}

// The shares per value of the segments variable, a sheet per scenario: the Segments tab's table, from
// each scenario's own result (as `quantello simulate --by`).
void SegmentSheets(TKJExportRun& ARun, TKJWorkbook& ABook) {
    // Needs a segments variable, an input builder and a result for every scenario. The sample and
    // share base come from each scenario's rebuilt input, not from the run.
    const TKJProject& project = *ARun.FProject;
    if (ARun.FSegmentVar == nullptr || !ARun.FInputFor || ARun.FResults.size() != ARun.FScenarios.size()) {
        return;
    }
    for (std::size_t s = 0; s < ARun.FScenarios.size(); ++s) {
        const TKJConjScenario& shown = *ARun.FScenarios[s];
        const TKJSimInput input = ARun.FInputFor(shown);
        const TKJSimShareRows rows(input, ARun.FResults[s]);
        const std::vector<TKJSegment> segments =
            SegmentShares(input.FSample, rows, *ARun.FSegmentVar, input.FShareBase);
        TKJResultTable table =
            SegmentsTable(shown, *ARun.FSegmentVar, TotalSegment(input.FSample, shown, ARun.FResults[s]), segments,
                          nullptr, ARun.FWarnN, ARun.FAlertN);
        SetSampleNotes(table, *project.FVars);
        TitleFor(table, shown);
        ABook.Add(SheetName("[PL]Segm[EN]Segm", static_cast<int>(s), shown.FName), std::move(table));
    }
}

// The user report of every offer of every scenario: a sheet per scenario, a column per offer. The
// report is calculated on a copy, so that the one the window shows keeps its offer and figures.
void UserReportSheets(TKJExportRun& ARun, TKJWorkbook& ABook) {
    // Skipped without a user report, when the conjoint does not allow one, or when there are no
    // scenarios.
    const TKJProject& project = *ARun.FProject;
    if (!project.FUserRep || !project.FConj->FAllowUserRep || ARun.FScenarios.empty()) {
        return;
    }
    // Every offer of every scenario is calculated with this one copy, against the shown scenario
    // with result s and the market with result 0.
    TKJUserRep rep = *project.FUserRep;
    const TKJConjScenario& market = *ARun.FScenarios.front();
    for (std::size_t s = 0; s < ARun.FScenarios.size(); ++s) {
        const TKJConjScenario& shown = *ARun.FScenarios[s];
        TKJResultTable sheet;
        sheet.FTitle = yac::LangStr("[PL]Raport użytkownika[EN]User report") + ": " + yac::LangStr(shown.FName);
        for (int k = 0; k < shown.Count(); ++k) {
            rep.SetActOfferIdx(k);
            rep.CalcRep(MakeUserRepInput(*project.FConj, &shown, &ResultOf(ARun, s), market, ResultOf(ARun, 0),
                                         &project.FGroups));
            const TKJResultTable offer = UserReportTable(rep, *project.FVars);
            // The first offer gives the label column (its column 0 and the first cell of every
            // row) and the notes. Each offer then adds its second cell per row as a new column,
            // headed by its 1-based number and brand level label.
            if (k == 0) {
                sheet.FColumns = {offer.FColumns[0]};
                for (const std::vector<TKJCell>& row : offer.FRows) {
                    sheet.FRows.push_back({row.front()});
                }
                sheet.FWeightNote = offer.FWeightNote;
                sheet.FFilterNote = offer.FFilterNote;
                sheet.FFilteredN = offer.FFilteredN;
            }
            const TKJConjOffer& o = *shown.Offer(k);
            sheet.FColumns.push_back(
                {std::to_string(k + 1) + " " + project.FConj->At(0)->GetLvlLabelEx(o.GetBrandLvl()), false});
            // Rows past the first offer's count are dropped, and a row of the offer with only a
            // label adds no cell, which leaves that sheet row shorter.
            for (std::size_t r = 0; r < offer.FRows.size() && r < sheet.FRows.size(); ++r) {
                if (offer.FRows[r].size() > 1) {
                    sheet.FRows[r].push_back(offer.FRows[r][1]);
                }
            }
        }
        ABook.Add(SheetName("[PL]Raport[EN]Report", static_cast<int>(s), shown.FName), std::move(sheet));
    }
}

// The tables of the workbook, in order; a new result view adds its line.
using TSheetMaker = void (*)(TKJExportRun&, TKJWorkbook&);
// This order is the order of sheets in the workbook; ShareRanges has to stay before PrefSheets,
// which reads what it computes.
constexpr TSheetMaker kSheetMakers[] = {
    SurveySheets, MarketSheet,      ShareRanges,      PrefSheets,    FlexSheets,
    SofBSheets,   ComparisonSheets, UserReportSheets, SegmentSheets,
};

// Local time as "YYYY-MM-DD HH:MM:SS"; localtime_r fills the caller's struct instead of shared
// static storage.
std::string NowText() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    std::ostringstream text;
    text << std::put_time(&local, "%Y-%m-%d %H:%M:%S");
    return text.str();
}

// The shortest text that reads back as AValue, with the program's decimal mark.
std::string ShortNumber(double AValue) {
    // to_chars without a format gives the shortest text that reads back exactly: 0.1 gives "0.1",
    // 0.00001 gives "1e-05".
    char buffer[64];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), AValue);
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    std::replace(text.begin(), text.end(), '.', xr::DecimalMark());
    return text;
}

// Strips trailing spaces and newlines, so a weight or filter text that is only those counts as
// none.
std::string Trimmed(std::string AText) {
    while (!AText.empty() && (AText.back() == ' ' || AText.back() == '\n')) {
        AText.pop_back();
    }
    return AText;
}

} // namespace

// Kish's effective sample size, (Σw)²/Σw², over records passing the filter: weights 1, 1 and 2
// give 16/6 ≈ 2.67, and equal weights give the count. It is 0 when no record passes or all weights
// are zero.
double EffectiveN(const TKJSampleView& ASample) {
    double sum = 0;
    double squares = 0;
    for (int r = 0; r < ASample.RecCount(); ++r) {
        if (ASample.Passes(r)) {
            const double w = ASample.Weight(r);
            sum += w;
            squares += w * w;
        }
    }
    return squares > 0 ? sum * sum / squares : 0.0;
}

// Adds the date, program, language, weight, filter, N and effective N, in that order. An empty
// weight or filter is recorded as "none" in the current language. N is stored under the plain
// label "N", which ProvenanceTable reads back.
TKJProvenance SurveyProvenance(const TKJVars& AVars, const TKJSampleView& ASample) {
    const std::string none = yac::LangStr("[PL]brak[EN]none");
    TKJProvenance about;
    about.Add("[PL]Data i czas[EN]Date and time", NowText());
    about.Add("[PL]Program[EN]Program", xr::TXRAppVersion::Viewer().GetFullAppName());
    about.Add("[PL]Język[EN]Language", yac::LangStr("[PL]polski[EN]English"));
    const std::string weight = Trimmed(AVars.GetRecWeightText());
    const std::string filter = Trimmed(AVars.GetRecFilterText());
    about.Add("[PL]Waga[EN]Weight", weight.empty() ? none : weight);
    about.Add("[PL]Filtr[EN]Filter", filter.empty() ? none : filter);
    about.Add("N", std::to_string(ASample.FilteredCount()));
    about.Add("[PL]Efektywne N (Kish)[EN]Effective N (Kish)", xr::FloatToFixedStr(EffectiveN(ASample), 1));
    return about;
}

// Adds the project items, then the survey items, then the share rule with only the parameters of
// the kind in use, then the ranges and segment settings. Labels stay bilingual, and values are in
// the language current at export time.
TKJProvenance ExportProvenance(const TKJExportRun& ARun) {
    const TKJProject& project = *ARun.FProject;
    const std::string none = yac::LangStr("[PL]brak[EN]none");
    TKJProvenance about;
    about.Add("[PL]Plik projektu[EN]Project file", project.ContainerPath());
    about.Add("[PL]Identyfikator badania[EN]Survey identifier", project.FSurveyID);
    about.Add("[PL]Plik raportu[EN]Report file", ARun.FReportFile.empty() ? none : ARun.FReportFile);
    for (auto& item : SurveyProvenance(*project.FVars, ARun.FSample).FItems) {
        about.FItems.push_back(std::move(item));
    }
    const TKJShareRule& rule = ARun.FRule;
    // Any kind other than Logit and Rfc is named first choice.
    const char* ruleName =
        rule.FKind == TKJShareRuleKind::Logit ? "[PL]logit (udział preferencji)[EN]logit (share of preference)"
        : rule.FKind == TKJShareRuleKind::Rfc ? "[PL]losowy pierwszy wybór (rfc)[EN]randomized first choice (rfc)"
                                              : "[PL]pierwszy wybór[EN]first choice";
    about.Add("[PL]Reguła udziałów[EN]Share rule", yac::LangStr(ruleName) +
                                                       yac::LangStr("[PL], tolerancja [EN], tolerance ") +
                                                       ShortNumber(rule.FCalcEpsilon));
    if (rule.FKind == TKJShareRuleKind::Logit) {
        about.Add("[PL]Skala logitu[EN]Logit scale", ShortNumber(rule.FScale));
    } else if (rule.FKind == TKJShareRuleKind::Rfc) {
        about.Add("[PL]RFC: losowania[EN]RFC draws", std::to_string(rule.FRfc.FDraws));
        about.Add("[PL]RFC: błąd atrybutów[EN]RFC attribute error", ShortNumber(rule.FRfc.FAttrError));
        about.Add("[PL]RFC: błąd produktów[EN]RFC product error", ShortNumber(rule.FRfc.FProductError));
        about.Add("[PL]RFC: ziarno[EN]RFC seed", std::to_string(rule.FRfc.FSeed));
    }
    about.Add("[PL]Podstawa udziałów[EN]Share base",
              yac::LangStr(project.FShareBase == TKJShareBase::Filtered
                               ? "[PL]ważeni respondenci po filtrze[EN]weighted respondents passing the filter"
                               : "[PL]cała próba[EN]the whole sample"));
    about.Add("[PL]Przedziały ufności[EN]Confidence ranges",
              yac::LangStr(ARun.FRanges ? "[PL]pokazane[EN]shown" : "[PL]niepokazane[EN]not shown"));
    // The bootstrap level, replicates and seed are listed only when ranges are shown.
    if (ARun.FRanges) {
        about.Add("[PL]Poziom przedziałów[EN]Range level", ShortNumber(ARun.FBoot.FLevel));
        about.Add("[PL]Replikacje bootstrapu[EN]Bootstrap replicates", std::to_string(ARun.FBoot.FReplicates));
        about.Add("[PL]Ziarno bootstrapu[EN]Bootstrap seed", std::to_string(ARun.FBoot.FSeed));
    }
    about.Add("[PL]Zmienna segmentów[EN]Segments variable",
              ARun.FSegmentVar == nullptr ? none : ARun.FSegmentVar->FID + " " + ARun.FSegmentVar->GetName());
    return about;
}

// Returns the workbook for the run, with the provenance after the sheets. The progress total
// matches FlexSheets' Advance calls: scenarios × (attributes − 1), 0 when only the brand exists.
// Cancellation is checked before each maker, and a cancelled export still returns the sheets made
// so far with their provenance.
TKJWorkbook ExportBook(TKJExportRun& ARun) {
    TKJWorkbook book;
    if (ARun.FProgress != nullptr) {
        ARun.FProgress->SetTotal(static_cast<std::int64_t>(ARun.FScenarios.size()) *
                                 std::max(0, ARun.FProject->FConj->Count() - 1));
    }
    for (const TSheetMaker make : kSheetMakers) {
        if (Cancelled(ARun.FProgress)) {
            break;
        }
        make(ARun, book);
    }
    book.FAbout = ExportProvenance(ARun);
    return book;
}

} // namespace kj
