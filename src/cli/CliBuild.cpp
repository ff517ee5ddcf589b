#include "cli/CliBuild.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "cli/CliCommon.h"
#include "model/KJBinFile.h"
#include "model/KJFileKinds.h"
#include "model/KJRecordTable.h"
#include "model/KJStudyBuilder.h"
#include "xr/XRAppVersion.h"
#include "xr/XRAtomicFile.h"
#include "xr/XRStrings.h"
#include "yac/YACClasses.h"
#include "yac/YACCodePage.h"
#include "yac/YACLangStr.h"

namespace cli {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

constexpr double kMaxMagnitude = 1e12; // larger numbers have no fixed form the definition reader takes
constexpr std::int64_t kMaxBlockBytes = std::numeric_limits<std::int32_t>::max();

// ---------------------------------------------------------------------------------------------
// The build description, as read from JSON.

struct TSpecVar {
    std::string FID, FName, FColumn;
    std::vector<std::int32_t> FCodes;
    std::vector<std::string> FLabels;
};

struct TSpecWeight {
    std::string FName, FColumn; // no column: derived from the current market
};

struct TSpecLevel {
    std::string FID, FLabel, FColumn;
    double FValue = 0, FCost = 0;
};

struct TSpecAttr {
    std::string FID, FName;
    bool FNumeric = false;
    std::vector<TSpecLevel> FLevels;
    std::vector<std::vector<std::int32_t>> FAllowed; // per brand level
    int FDecimals = 0;
    double FStep = 1;
    std::string FPrefix, FPostfix;
};

struct TSpec {
    std::string FSurveyID;
    fs::path FRecords;
    bool FAvgUtils = false, FNegUtils = false, FUserRep = false, FCostRep = false;
    int FCostMinPerc = 0, FCostMaxPerc = 0, FCostAttrIdx = 0;
    std::vector<TSpecVar> FVars;
    std::vector<TSpecWeight> FWeights;
    std::vector<TSpecAttr> FAttrs;
    fs::path FLogo, FRtfAny, FRtfPL, FRtfEN;
};

// Reads the JSON with the path of every element at hand, so a message can name it.
class TSpecReader {
public:
    TSpecReader(std::string AFile, std::uint8_t ALang, fs::path AFolder)
        : FFile(std::move(AFile)), FLang(ALang), FFolder(std::move(AFolder)) {}

    TSpec Read(const json& ARoot);

private:
    [[noreturn]] void Fail(const std::string& APath, const std::string& APolish, const std::string& AEnglish) const {
        throw ECli(FFile + ": " + (APath.empty() ? "" : APath + ": ") + Bilingual(APolish, AEnglish, FLang));
    }
    void Keys(const json& AObj, const std::string& APath, std::initializer_list<const char*> AKeys) const;
    const json& Object(const json& AValue, const std::string& APath) const;
    const json& Array(const json& AValue, const std::string& APath, bool ANonEmpty) const;
    const json* Member(const json& AObj, const char* AKey) const;
    const json& Required(const json& AObj, const char* AKey, const std::string& APath) const;
    std::string PlainText(const json& AValue, const std::string& APath, bool AAllowEmpty) const;
    std::string Text(const json& AValue, const std::string& APath) const;
    std::string Identifier(const json& AValue, const std::string& APath) const;
    bool Bool(const json& AValue, const std::string& APath) const;
    std::int32_t Int(const json& AValue, const std::string& APath) const;
    double Number(const json& AValue, const std::string& APath) const;
    fs::path File(const json& AValue, const std::string& APath) const;
    void CheckAnsi(const std::string& AText, const std::string& APath) const;

    void ReadVar(const json& AValue, const std::string& APath, TSpec& ASpec) const;
    void ReadAttr(const json& AValue, const std::string& APath, TSpec& ASpec) const;
    void ReadAllowed(const json* AValue, const std::string& APath, const TSpecAttr& ABrand, TSpecAttr& AAttr) const;

    std::string FFile;
    std::uint8_t FLang;
    fs::path FFolder;
};

std::string Quoted(std::string_view AText) {
    return "'" + std::string(AText) + "'";
}

void TSpecReader::Keys(const json& AObj, const std::string& APath, std::initializer_list<const char*> AKeys) const {
    for (auto it = AObj.begin(); it != AObj.end(); ++it) {
        const bool known = std::any_of(AKeys.begin(), AKeys.end(), [&](const char* k) { return it.key() == k; });
        if (!known) {
            Fail(APath, "nieznany element " + Quoted(it.key()), "unknown entry " + Quoted(it.key()));
        }
    }
}

const json& TSpecReader::Object(const json& AValue, const std::string& APath) const {
    if (!AValue.is_object()) {
        Fail(APath, "oczekiwano obiektu JSON", "expected a JSON object");
    }
    return AValue;
}

const json& TSpecReader::Array(const json& AValue, const std::string& APath, bool ANonEmpty) const {
    if (!AValue.is_array()) {
        Fail(APath, "oczekiwano tablicy JSON", "expected a JSON array");
    }
    if (ANonEmpty && AValue.empty()) {
        Fail(APath, "tablica nie może być pusta", "the array must not be empty");
    }
    return AValue;
}

const json* TSpecReader::Member(const json& AObj, const char* AKey) const {
    const auto it = AObj.find(AKey);
    return it == AObj.end() || it->is_null() ? nullptr : &*it;
}

const json& TSpecReader::Required(const json& AObj, const char* AKey, const std::string& APath) const {
    const json* value = Member(AObj, AKey);
    if (value == nullptr) {
        Fail(APath, std::string("brak wymaganego elementu '") + AKey + "'",
             std::string("the required entry '") + AKey + "' is missing");
    }
    return *value;
}

void TSpecReader::CheckAnsi(const std::string& AText, const std::string& APath) const {
    if (yac::AnsiToUtf8(yac::Utf8ToAnsi(AText)) != AText) {
        Fail(APath, "tekst " + Quoted(AText) + " zawiera znaki spoza strony kodowej Windows-1250",
             "the text " + Quoted(AText) + " holds characters outside the Windows-1250 code page");
    }
}

std::string TSpecReader::PlainText(const json& AValue, const std::string& APath, bool AAllowEmpty) const {
    if (!AValue.is_string()) {
        Fail(APath, "oczekiwano tekstu", "expected a string");
    }
    const std::string text = AValue.get<std::string>();
    if (!AAllowEmpty && text.empty()) {
        Fail(APath, "tekst nie może być pusty", "the text must not be empty");
    }
    if (std::any_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20; })) {
        Fail(APath, "tekst nie może zawierać znaków sterujących ani końców wierszy",
             "the text must not hold control characters or line breaks");
    }
    CheckAnsi(text, APath);
    return text;
}

std::string TSpecReader::Text(const json& AValue, const std::string& APath) const {
    if (AValue.is_object()) {
        Keys(AValue, APath, {"pl", "en"});
        const std::string pl = PlainText(Required(AValue, "pl", APath), APath + ".pl", false);
        const std::string en = PlainText(Required(AValue, "en", APath), APath + ".en", false);
        return yac::MakeLangStr(pl, en);
    }
    return PlainText(AValue, APath, false);
}

std::string TSpecReader::Identifier(const json& AValue, const std::string& APath) const {
    const std::string id = PlainText(AValue, APath, false);
    if (id.find('"') != std::string::npos) {
        Fail(APath, "identyfikator nie może zawierać cudzysłowu", "an identifier must not hold a quote character");
    }
    return id;
}

bool TSpecReader::Bool(const json& AValue, const std::string& APath) const {
    if (!AValue.is_boolean()) {
        Fail(APath, "oczekiwano wartości true lub false", "expected true or false");
    }
    return AValue.get<bool>();
}

std::int32_t TSpecReader::Int(const json& AValue, const std::string& APath) const {
    if (!AValue.is_number_integer()) {
        Fail(APath, "oczekiwano liczby całkowitej", "expected a whole number");
    }
    const auto value = AValue.get<std::int64_t>();
    if (AValue.is_number_unsigned() && AValue.get<std::uint64_t>() > std::uint64_t{INT32_MAX}) {
        Fail(APath, "liczba poza zakresem 32 bitów", "the number is outside the 32-bit range");
    }
    if (value <= std::int64_t{INT32_MIN} || value > std::int64_t{INT32_MAX}) {
        // INT32_MIN itself is the marker of a missing value.
        Fail(APath, "liczba poza zakresem 32 bitów", "the number is outside the 32-bit range");
    }
    return static_cast<std::int32_t>(value);
}

double TSpecReader::Number(const json& AValue, const std::string& APath) const {
    if (!AValue.is_number()) {
        Fail(APath, "oczekiwano liczby", "expected a number");
    }
    const double value = AValue.get<double>();
    if (!(value > -kMaxMagnitude && value < kMaxMagnitude)) {
        Fail(APath, "liczba musi leżeć w przedziale (-1e12, 1e12)", "the number must lie in (-1e12, 1e12)");
    }
    return value;
}

fs::path TSpecReader::File(const json& AValue, const std::string& APath) const {
    if (!AValue.is_string() || AValue.get<std::string>().empty()) {
        Fail(APath, "oczekiwano nazwy pliku", "expected a file name");
    }
    const std::string name = AValue.get<std::string>();
    const fs::path path = fs::path(std::u8string(name.begin(), name.end()));
    return path.is_absolute() ? path : FFolder / path;
}

TSpec TSpecReader::Read(const json& ARoot) {
    TSpec spec;
    Object(ARoot, "");
    Keys(ARoot, "",
         {"survey_id", "records", "allow", "cost_report", "variables", "weights", "attributes", "logo", "description"});
    spec.FSurveyID = Identifier(Required(ARoot, "survey_id", ""), "survey_id");
    spec.FRecords = File(Required(ARoot, "records", ""), "records");
    if (const json* allow = Member(ARoot, "allow")) {
        Object(*allow, "allow");
        Keys(*allow, "allow", {"avg_utils", "neg_utils", "user_report", "cost_report"});
        const auto flag = [&](const char* AKey, bool& AOut) {
            if (const json* value = Member(*allow, AKey)) {
                AOut = Bool(*value, std::string("allow.") + AKey);
            }
        };
        flag("avg_utils", spec.FAvgUtils);
        flag("neg_utils", spec.FNegUtils);
        flag("user_report", spec.FUserRep);
        flag("cost_report", spec.FCostRep);
    }
    if (const json* vars = Member(ARoot, "variables")) {
        Array(*vars, "variables", false);
        for (std::size_t i = 0; i < vars->size(); ++i) {
            ReadVar((*vars)[i], "variables[" + std::to_string(i) + "]", spec);
        }
    }
    if (const json* weights = Member(ARoot, "weights")) {
        Array(*weights, "weights", false);
        for (std::size_t i = 0; i < weights->size(); ++i) {
            const std::string path = "weights[" + std::to_string(i) + "]";
            const json& w = Object((*weights)[i], path);
            Keys(w, path, {"name", "column"});
            TSpecWeight weight;
            weight.FName = Text(Required(w, "name", path), path + ".name");
            if (const json* column = Member(w, "column")) {
                weight.FColumn = PlainText(*column, path + ".column", false);
            }
            spec.FWeights.push_back(std::move(weight));
        }
    }
    const json& attrs = Array(Required(ARoot, "attributes", ""), "attributes", true);
    for (std::size_t i = 0; i < attrs.size(); ++i) {
        ReadAttr(attrs[i], "attributes[" + std::to_string(i) + "]", spec);
    }
    if (const json* cost = Member(ARoot, "cost_report")) {
        Object(*cost, "cost_report");
        Keys(*cost, "cost_report", {"min_perc", "max_perc", "price_attribute"});
        spec.FCostMinPerc = Int(Required(*cost, "min_perc", "cost_report"), "cost_report.min_perc");
        spec.FCostMaxPerc = Int(Required(*cost, "max_perc", "cost_report"), "cost_report.max_perc");
        if (spec.FCostMinPerc < 0 || spec.FCostMinPerc > 100 || spec.FCostMaxPerc < 0 || spec.FCostMaxPerc > 1000) {
            Fail("cost_report", "procenty muszą leżeć w przedziałach 0-100 (min_perc) i 0-1000 (max_perc)",
                 "the percentages must lie in 0-100 (min_perc) and 0-1000 (max_perc)");
        }
        const std::string price =
            PlainText(Required(*cost, "price_attribute", "cost_report"), "cost_report.price_attribute", false);
        const auto it = std::find_if(spec.FAttrs.begin(), spec.FAttrs.end(),
                                     [&](const TSpecAttr& a) { return kj::SameIDText(a.FID, price); });
        if (it == spec.FAttrs.end()) {
            Fail("cost_report.price_attribute", "nieznany atrybut " + Quoted(price),
                 "unknown attribute " + Quoted(price));
        }
        if (!it->FNumeric) {
            Fail("cost_report.price_attribute", "atrybut ceny musi być liczbowy",
                 "the price attribute must be numeric");
        }
        spec.FCostAttrIdx = static_cast<int>(it - spec.FAttrs.begin());
    } else if (spec.FCostRep) {
        Fail("cost_report", "allow.cost_report wymaga elementu cost_report",
             "allow.cost_report needs the cost_report entry");
    }
    if (const json* logo = Member(ARoot, "logo")) {
        spec.FLogo = File(*logo, "logo");
    }
    if (const json* desc = Member(ARoot, "description")) {
        Object(*desc, "description");
        Keys(*desc, "description", {"any", "pl", "en"});
        if (const json* f = Member(*desc, "any")) {
            spec.FRtfAny = File(*f, "description.any");
        }
        if (const json* f = Member(*desc, "pl")) {
            spec.FRtfPL = File(*f, "description.pl");
        }
        if (const json* f = Member(*desc, "en")) {
            spec.FRtfEN = File(*f, "description.en");
        }
    }
    return spec;
}

void TSpecReader::ReadVar(const json& AValue, const std::string& APath, TSpec& ASpec) const {
    const json& v = Object(AValue, APath);
    Keys(v, APath, {"id", "name", "column", "values"});
    TSpecVar var;
    var.FID = Identifier(Required(v, "id", APath), APath + ".id");
    for (const TSpecVar& other : ASpec.FVars) {
        if (kj::SameIDText(other.FID, var.FID)) {
            Fail(APath + ".id", "powtórzony identyfikator zmiennej " + Quoted(var.FID),
                 "duplicate variable identifier " + Quoted(var.FID));
        }
    }
    var.FName = Text(Required(v, "name", APath), APath + ".name");
    var.FColumn = var.FID;
    if (const json* column = Member(v, "column")) {
        var.FColumn = PlainText(*column, APath + ".column", false);
    }
    const json& values = Array(Required(v, "values", APath), APath + ".values", true);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string path = APath + ".values[" + std::to_string(i) + "]";
        const json& item = Object(values[i], path);
        Keys(item, path, {"code", "label"});
        const std::int32_t code = Int(Required(item, "code", path), path + ".code");
        if (std::find(var.FCodes.begin(), var.FCodes.end(), code) != var.FCodes.end()) {
            Fail(path + ".code", "powtórzony kod " + std::to_string(code), "duplicate code " + std::to_string(code));
        }
        var.FCodes.push_back(code);
        var.FLabels.push_back(Text(Required(item, "label", path), path + ".label"));
    }
    ASpec.FVars.push_back(std::move(var));
}

void TSpecReader::ReadAttr(const json& AValue, const std::string& APath, TSpec& ASpec) const {
    const json& a = Object(AValue, APath);
    Keys(a, APath, {"id", "name", "kind", "levels", "allowed", "decimals", "step", "prefix", "postfix"});
    TSpecAttr attr;
    attr.FID = Identifier(Required(a, "id", APath), APath + ".id");
    for (const TSpecAttr& other : ASpec.FAttrs) {
        if (kj::SameIDText(other.FID, attr.FID)) {
            Fail(APath + ".id", "powtórzony identyfikator atrybutu " + Quoted(attr.FID),
                 "duplicate attribute identifier " + Quoted(attr.FID));
        }
    }
    attr.FName = Text(Required(a, "name", APath), APath + ".name");
    for (const TSpecAttr& other : ASpec.FAttrs) {
        if (other.FName == attr.FName) {
            Fail(APath + ".name", "powtórzona nazwa atrybutu", "duplicate attribute name");
        }
    }
    const std::string kind = PlainText(Required(a, "kind", APath), APath + ".kind", false);
    if (kind != "categorical" && kind != "numeric") {
        Fail(APath + ".kind", "oczekiwano \"categorical\" lub \"numeric\"", "expected \"categorical\" or \"numeric\"");
    }
    attr.FNumeric = kind == "numeric";
    if (ASpec.FAttrs.empty() && attr.FNumeric) {
        Fail(APath + ".kind", "pierwszy atrybut (marka) musi być kategorialny",
             "the first attribute (the brand) must be categorical");
    }
    for (const char* key : {"decimals", "step", "prefix", "postfix"}) {
        if (!attr.FNumeric && Member(a, key) != nullptr) {
            Fail(APath + "." + key, "dotyczy tylko atrybutów liczbowych", "applies to numeric attributes only");
        }
    }
    if (attr.FNumeric) {
        if (const json* d = Member(a, "decimals")) {
            attr.FDecimals = Int(*d, APath + ".decimals");
            if (attr.FDecimals < 0 || attr.FDecimals > 6) {
                Fail(APath + ".decimals", "oczekiwano liczby od 0 do 6", "expected a number from 0 to 6");
            }
        }
        if (const json* s = Member(a, "step")) {
            attr.FStep = Number(*s, APath + ".step");
            if (!(attr.FStep > 0)) {
                Fail(APath + ".step", "krok musi być dodatni", "the step must be positive");
            }
        }
        if (const json* p = Member(a, "prefix")) {
            attr.FPrefix = PlainText(*p, APath + ".prefix", true);
        }
        if (const json* p = Member(a, "postfix")) {
            attr.FPostfix = PlainText(*p, APath + ".postfix", true);
        }
    }
    const json& levels = Array(Required(a, "levels", APath), APath + ".levels", true);
    if (levels.size() > 255) {
        Fail(APath + ".levels", "atrybut może mieć najwyżej 255 poziomów", "an attribute can have at most 255 levels");
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const std::string path = APath + ".levels[" + std::to_string(i) + "]";
        const json& l = Object(levels[i], path);
        if (attr.FNumeric) {
            Keys(l, path, {"id", "value", "cost", "column"});
        } else {
            Keys(l, path, {"id", "label", "cost", "column"});
        }
        TSpecLevel level;
        level.FID = Identifier(Required(l, "id", path), path + ".id");
        for (const TSpecLevel& other : attr.FLevels) {
            if (kj::SameIDText(other.FID, level.FID)) {
                Fail(path + ".id", "powtórzony identyfikator poziomu " + Quoted(level.FID),
                     "duplicate level identifier " + Quoted(level.FID));
            }
        }
        if (attr.FNumeric) {
            level.FValue = Number(Required(l, "value", path), path + ".value");
            if (!attr.FLevels.empty() && !(level.FValue > attr.FLevels.back().FValue)) {
                Fail(path + ".value", "wartości poziomów muszą rosnąć", "level values must be strictly ascending");
            }
        } else {
            level.FLabel = Text(Required(l, "label", path), path + ".label");
            for (const TSpecLevel& other : attr.FLevels) {
                if (other.FLabel == level.FLabel) {
                    Fail(path + ".label", "powtórzona etykieta poziomu", "duplicate level label");
                }
            }
        }
        if (const json* cost = Member(l, "cost")) {
            level.FCost = Number(*cost, path + ".cost");
        }
        level.FColumn = attr.FID + "." + level.FID;
        if (const json* column = Member(l, "column")) {
            level.FColumn = PlainText(*column, path + ".column", false);
        }
        attr.FLevels.push_back(std::move(level));
    }
    if (ASpec.FAttrs.empty()) {
        if (Member(a, "allowed") != nullptr) {
            Fail(APath + ".allowed", "pierwszy atrybut (marka) nie ma list dozwolonych poziomów",
                 "the first attribute (the brand) has no allowed lists");
        }
    } else {
        ReadAllowed(Member(a, "allowed"), APath + ".allowed", ASpec.FAttrs.front(), attr);
    }
    ASpec.FAttrs.push_back(std::move(attr));
}

void TSpecReader::ReadAllowed(const json* AValue, const std::string& APath, const TSpecAttr& ABrand,
                              TSpecAttr& AAttr) const {
    const std::size_t brands = ABrand.FLevels.size();
    AAttr.FAllowed.assign(brands, {});
    if (AValue == nullptr) {
        for (auto& list : AAttr.FAllowed) {
            for (std::size_t j = 0; j < AAttr.FLevels.size(); ++j) {
                list.push_back(static_cast<std::int32_t>(j));
            }
        }
        return;
    }
    Object(*AValue, APath);
    for (auto it = AValue->begin(); it != AValue->end(); ++it) {
        const bool known = std::any_of(ABrand.FLevels.begin(), ABrand.FLevels.end(),
                                       [&](const TSpecLevel& l) { return kj::SameIDText(l.FID, it.key()); });
        if (!known) {
            Fail(APath, "nieznana marka " + Quoted(it.key()), "unknown brand " + Quoted(it.key()));
        }
    }
    for (std::size_t b = 0; b < brands; ++b) {
        const json* list = nullptr;
        std::string key;
        for (auto it = AValue->begin(); it != AValue->end(); ++it) {
            if (kj::SameIDText(it.key(), ABrand.FLevels[b].FID)) {
                list = &*it;
                key = it.key();
            }
        }
        if (list == nullptr) {
            Fail(APath, "brak listy dla marki " + Quoted(ABrand.FLevels[b].FID),
                 "no list for the brand " + Quoted(ABrand.FLevels[b].FID));
        }
        const std::string path = APath + "." + key;
        Array(*list, path, true);
        std::set<std::int32_t> levels;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const std::string itemPath = path + "[" + std::to_string(i) + "]";
            const std::string id = PlainText((*list)[i], itemPath, false);
            const auto lvl = std::find_if(AAttr.FLevels.begin(), AAttr.FLevels.end(),
                                          [&](const TSpecLevel& l) { return kj::SameIDText(l.FID, id); });
            if (lvl == AAttr.FLevels.end()) {
                Fail(itemPath, "nieznany poziom " + Quoted(id) + " atrybutu " + AAttr.FID,
                     "unknown level " + Quoted(id) + " of attribute " + AAttr.FID);
            }
            if (!levels.insert(static_cast<std::int32_t>(lvl - AAttr.FLevels.begin())).second) {
                Fail(itemPath, "poziom " + Quoted(id) + " powtórzony", "level " + Quoted(id) + " listed twice");
            }
        }
        AAttr.FAllowed[b].assign(levels.begin(), levels.end());
    }
}

// ---------------------------------------------------------------------------------------------
// The respondent table.

struct TCsv {
    std::vector<std::string> FHeader;
    std::vector<std::vector<std::string>> FRows;
    std::vector<int> FLines; // 1-based line of each row
};

TCsv ReadCsv(std::string_view AText, const std::string& AFile, std::uint8_t ALang) {
    const auto fail = [&](int ALine, const std::string& APolish, const std::string& AEnglish) {
        throw ECli(AFile + ", " + Bilingual("wiersz ", "line ", ALang) + std::to_string(ALine) + ": " +
                   Bilingual(APolish, AEnglish, ALang));
    };
    if (AText.substr(0, 3) == "\xEF\xBB\xBF") {
        AText.remove_prefix(3);
    }
    TCsv csv;
    std::size_t i = 0;
    int line = 1;
    while (i < AText.size()) {
        const int rowLine = line;
        std::vector<std::string> row;
        std::string field;
        bool rowDone = false;
        while (!rowDone) {
            field.clear();
            if (i < AText.size() && AText[i] == '"') {
                ++i;
                for (;;) {
                    if (i >= AText.size()) {
                        fail(rowLine, "niezamknięty cudzysłów", "unterminated quoted field");
                    }
                    const char ch = AText[i++];
                    if (ch == '"') {
                        if (i < AText.size() && AText[i] == '"') {
                            field.push_back('"');
                            ++i;
                            continue;
                        }
                        break;
                    }
                    if (ch == '\n') {
                        ++line;
                    }
                    field.push_back(ch);
                }
                if (i < AText.size() && AText[i] != ',' && AText[i] != '\n' && AText[i] != '\r') {
                    fail(line, "po zamykającym cudzysłowie oczekiwano przecinka",
                         "expected a comma after the closing quote");
                }
            } else {
                while (i < AText.size() && AText[i] != ',' && AText[i] != '\n' && AText[i] != '\r') {
                    field.push_back(AText[i++]);
                }
            }
            row.push_back(field);
            if (i < AText.size() && AText[i] == ',') {
                ++i;
                continue;
            }
            if (i < AText.size() && AText[i] == '\r') {
                ++i;
            }
            if (i < AText.size() && AText[i] == '\n') {
                ++i;
            }
            ++line;
            rowDone = true;
        }
        const bool blank = row.size() == 1 && row[0].find_first_not_of(" \t") == std::string::npos;
        if (blank) {
            continue;
        }
        if (csv.FHeader.empty()) {
            csv.FHeader = std::move(row);
            continue;
        }
        if (row.size() != csv.FHeader.size()) {
            fail(rowLine,
                 "oczekiwano " + std::to_string(csv.FHeader.size()) + " pól, jest " + std::to_string(row.size()),
                 "expected " + std::to_string(csv.FHeader.size()) + " fields, found " + std::to_string(row.size()));
        }
        csv.FRows.push_back(std::move(row));
        csv.FLines.push_back(rowLine);
    }
    if (csv.FHeader.empty()) {
        fail(1, "brak wiersza nagłówka", "the header line is missing");
    }
    if (csv.FRows.empty()) {
        fail(line, "brak respondentów (wiersz nagłówka bez danych)", "no respondents (a header line without data)");
    }
    for (std::size_t c = 0; c < csv.FHeader.size(); ++c) {
        for (std::size_t d = 0; d < c; ++d) {
            if (csv.FHeader[c] == csv.FHeader[d] && !csv.FHeader[c].empty()) {
                fail(1, "powtórzona kolumna " + Quoted(csv.FHeader[c]), "duplicate column " + Quoted(csv.FHeader[c]));
            }
        }
    }
    return csv;
}

std::string_view Trim(std::string_view AText) {
    while (!AText.empty() && static_cast<unsigned char>(AText.front()) <= ' ') {
        AText.remove_prefix(1);
    }
    while (!AText.empty() && static_cast<unsigned char>(AText.back()) <= ' ') {
        AText.remove_suffix(1);
    }
    return AText;
}

// ---------------------------------------------------------------------------------------------
// Writing the blocks.

// The shortest fixed form with at least AMinDecimals decimals that reads back as the same number.
std::string DotNumber(double AValue, int AMinDecimals) {
    for (int d = AMinDecimals; d <= 12; ++d) {
        std::string text = xr::FloatToDotStr(AValue, d);
        double back = 0;
        if (kj::ParseFloatAnySep(text, back) && back == AValue) {
            return text;
        }
    }
    return xr::FloatToDotStr(AValue, 12);
}

class TDefWriter {
public:
    void Line(const std::string& AText) {
        FText.append(static_cast<std::size_t>(FIndent), ' ');
        FText += AText;
        FText += "\r\n";
    }
    void Start(const std::string& AName) {
        Line("Set " + AName);
        FIndent += 2;
    }
    void End() {
        FIndent -= 2;
        Line("End;");
    }
    void Value(const std::string& AName, const std::string& AValue) { Line(AName + " = " + AValue + ";"); }
    void Str(const std::string& AName, const std::string& AValue) { Value(AName, xr::QuoteStr(AValue)); }
    void Int(const std::string& AName, std::int64_t AValue) { Value(AName, std::to_string(AValue)); }
    const std::string& Text() const { return FText; }

private:
    std::string FText;
    int FIndent = 0;
};

template <typename T, typename F>
std::string Join(const std::vector<T>& AItems, F AFormat) {
    std::string out;
    for (std::size_t i = 0; i < AItems.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += AFormat(AItems[i]);
    }
    return out;
}

std::string FieldText(std::string_view AText, std::size_t AWidth) {
    std::string out(AWidth - AText.size(), ' ');
    out += AText;
    return out;
}

TBuiltProject Build(const TSpec& ASpec, const std::string& ASpecName, const std::string* ACsv, std::uint8_t ALang) {
    const std::string csvName = PathText(ASpec.FRecords);
    const std::string csvText = ACsv != nullptr ? *ACsv : ReadFileBytes(ASpec.FRecords, ALang);
    const TCsv csv = ReadCsv(csvText, csvName, ALang);
    const std::size_t recCount = csv.FRows.size();
    if (recCount > static_cast<std::size_t>(INT32_MAX)) {
        throw ECli(csvName + ": " + Bilingual("zbyt wielu respondentów", "too many respondents", ALang));
    }

    const auto columnOf = [&](const std::string& AColumn, const std::string& AWhere) {
        const auto it = std::find(csv.FHeader.begin(), csv.FHeader.end(), AColumn);
        if (it == csv.FHeader.end()) {
            throw ECli(csvName + ": " +
                       Bilingual("brak kolumny " + Quoted(AColumn) + " (" + AWhere + ")",
                                 "no column " + Quoted(AColumn) + " (" + AWhere + ")", ALang));
        }
        return static_cast<std::size_t>(it - csv.FHeader.begin());
    };
    const auto cellFail = [&](std::size_t ARow, std::size_t ACol, const std::string& APolish,
                              const std::string& AEnglish) {
        throw ECli(csvName + ", " + Bilingual("wiersz ", "line ", ALang) + std::to_string(csv.FLines[ARow]) + ", " +
                   Bilingual("kolumna ", "column ", ALang) + Quoted(csv.FHeader[ACol]) + ": " +
                   Bilingual(APolish, AEnglish, ALang));
    };

    // Every field of the record table: its texts per record and its width.
    struct TField {
        std::vector<std::string> FTexts;
        std::size_t FWidth = 0;
    };
    std::vector<TField> fields;
    const auto addField = [&](std::vector<std::string> ATexts) {
        TField field;
        field.FTexts = std::move(ATexts);
        for (const auto& t : field.FTexts) {
            field.FWidth = std::max(field.FWidth, t.size());
        }
        fields.push_back(std::move(field));
        return fields.size() - 1;
    };

    std::vector<std::size_t> varField;
    for (const TSpecVar& var : ASpec.FVars) {
        const std::size_t col = columnOf(var.FColumn, Bilingual("zmienna ", "variable ", ALang) + var.FID);
        std::vector<std::string> texts(recCount);
        for (std::size_t r = 0; r < recCount; ++r) {
            const std::string_view cell = Trim(csv.FRows[r][col]);
            if (cell.empty()) {
                continue; // missing value
            }
            std::int32_t code = 0;
            if (!kj::ParseInt32(cell, code) || code == INT32_MIN) {
                cellFail(r, col, Quoted(cell) + " nie jest liczbą całkowitą", Quoted(cell) + " is not a whole number");
            }
            texts[r] = std::to_string(code);
        }
        varField.push_back(addField(std::move(texts)));
    }
    std::vector<std::size_t> weightField;
    for (const TSpecWeight& weight : ASpec.FWeights) {
        if (weight.FColumn.empty()) {
            weightField.push_back(SIZE_MAX);
            continue;
        }
        const std::size_t col = columnOf(weight.FColumn, Bilingual("waga ", "weight ", ALang) + weight.FName);
        std::vector<std::string> texts(recCount);
        for (std::size_t r = 0; r < recCount; ++r) {
            const std::string_view cell = Trim(csv.FRows[r][col]);
            double value = 0;
            if (!kj::ParseFloatAnySep(cell, value)) {
                cellFail(r, col, "waga " + Quoted(cell) + " nie jest liczbą",
                         "the weight " + Quoted(cell) + " is not a number");
            }
            if (value < 0) {
                cellFail(r, col, "waga nie może być ujemna", "a weight must not be negative");
            }
            texts[r] = std::string(cell);
        }
        weightField.push_back(addField(std::move(texts)));
    }
    std::vector<std::vector<std::size_t>> levelField(ASpec.FAttrs.size());
    std::vector<std::size_t> attrWidth(ASpec.FAttrs.size(), 0);
    for (std::size_t a = 0; a < ASpec.FAttrs.size(); ++a) {
        const TSpecAttr& attr = ASpec.FAttrs[a];
        for (const TSpecLevel& level : attr.FLevels) {
            const std::size_t col =
                columnOf(level.FColumn, Bilingual("poziom ", "level ", ALang) + attr.FID + "." + level.FID);
            std::vector<std::string> texts(recCount);
            for (std::size_t r = 0; r < recCount; ++r) {
                const std::string_view cell = Trim(csv.FRows[r][col]);
                double value = 0;
                if (!cell.empty() && !kj::ParseFloatAnySep(cell, value)) {
                    cellFail(r, col, "użyteczność " + Quoted(cell) + " nie jest liczbą",
                             "the utility " + Quoted(cell) + " is not a number");
                }
                if (!cell.empty() && !(value > -kMaxMagnitude && value < kMaxMagnitude)) {
                    cellFail(r, col, "użyteczność poza przedziałem (-1e12, 1e12)",
                             "the utility lies outside (-1e12, 1e12)");
                }
                texts[r] = std::string(cell);
            }
            levelField[a].push_back(addField(std::move(texts)));
            attrWidth[a] = std::max(attrWidth[a], fields.back().FWidth);
        }
    }
    // Widths: one blank before every field; all levels of an attribute share the attribute's width.
    for (auto& field : fields) {
        field.FWidth += 1;
    }
    for (std::size_t a = 0; a < ASpec.FAttrs.size(); ++a) {
        for (const std::size_t f : levelField[a]) {
            fields[f].FWidth = attrWidth[a] + 1;
        }
    }
    std::vector<std::size_t> position(fields.size());
    std::size_t pos = 1;
    for (std::size_t f = 0; f < fields.size(); ++f) {
        position[f] = pos;
        pos += fields[f].FWidth;
    }
    const std::size_t recWidth = pos - 1 + 2;
    if (pos > static_cast<std::size_t>(INT32_MAX) ||
        static_cast<double>(recWidth) * static_cast<double>(recCount) > static_cast<double>(kMaxBlockBytes) - 64) {
        throw ECli(csvName + ": " +
                   Bilingual("tabela respondentów przekracza 2 GB", "the respondent table exceeds 2 GB", ALang));
    }
    std::string records;
    records.reserve(recWidth * recCount);
    for (std::size_t r = 0; r < recCount; ++r) {
        for (const auto& field : fields) {
            records += FieldText(field.FTexts[r], field.FWidth);
        }
        records += "\r\n";
    }

    TDefWriter w;
    w.Start("ZTWProject");
    w.Str("SurveyID", ASpec.FSurveyID);
    w.Start("VarsDef");
    w.Int("RecCount", static_cast<std::int64_t>(recCount));
    for (std::size_t v = 0; v < ASpec.FVars.size(); ++v) {
        const TSpecVar& var = ASpec.FVars[v];
        w.Start("VarsCATDef");
        w.Str("Id", var.FID);
        w.Str("Name", var.FName);
        w.Int("Len", static_cast<std::int64_t>(fields[varField[v]].FWidth));
        w.Int("Pos", static_cast<std::int64_t>(position[varField[v]]));
        w.Int("ValCount", static_cast<std::int64_t>(var.FCodes.size()));
        w.Value("ValValue", Join(var.FCodes, [](std::int32_t c) { return std::to_string(c); }));
        w.Value("ValLabel", Join(var.FLabels, [](const std::string& s) { return xr::QuoteStr(s); }));
        w.End();
    }
    for (std::size_t i = 0; i < ASpec.FWeights.size(); ++i) {
        w.Start("RecWeight");
        w.Str("Name", ASpec.FWeights[i].FName);
        const bool inData = weightField[i] != SIZE_MAX;
        w.Int("Len", inData ? static_cast<std::int64_t>(fields[weightField[i]].FWidth) : 0);
        w.Int("Pos", inData ? static_cast<std::int64_t>(position[weightField[i]]) : 0);
        w.End();
    }
    w.End();
    w.Start("ConjDef");
    w.Int("AllowAvgUtils", ASpec.FAvgUtils ? 1 : 0);
    w.Int("AllowNegUtils", ASpec.FNegUtils ? 1 : 0);
    w.Int("AllowUserRep", ASpec.FUserRep ? 1 : 0);
    w.Int("AllowCostRep", ASpec.FCostRep ? 1 : 0);
    if (ASpec.FCostRep) {
        w.Int("CostRepMinPerc", ASpec.FCostMinPerc);
        w.Int("CostRepMaxPerc", ASpec.FCostMaxPerc);
        w.Int("CostRepAttrIdx", ASpec.FCostAttrIdx);
    }
    for (std::size_t a = 0; a < ASpec.FAttrs.size(); ++a) {
        const TSpecAttr& attr = ASpec.FAttrs[a];
        w.Start(attr.FNumeric ? "ConjNUMDef" : "ConjCATDef");
        w.Str("ID", attr.FID);
        w.Str("Label", attr.FName);
        w.Int("LvlCount", static_cast<std::int64_t>(attr.FLevels.size()));
        w.Int("LvlLen", static_cast<std::int64_t>(attrWidth[a] + 1));
        w.Value("LvlPos", Join(levelField[a], [&](std::size_t f) { return std::to_string(position[f]); }));
        if (a > 0) {
            for (std::size_t b = 0; b < attr.FAllowed.size(); ++b) {
                w.Value("Allowed" + std::to_string(b),
                        Join(attr.FAllowed[b], [](std::int32_t l) { return std::to_string(l); }));
            }
        }
        w.Value("LvlCosts", Join(attr.FLevels, [](const TSpecLevel& l) { return DotNumber(l.FCost, 2); }));
        w.Value("LvlIDs", Join(attr.FLevels, [](const TSpecLevel& l) { return xr::QuoteStr(l.FID); }));
        if (attr.FNumeric) {
            const int decimals = std::max(2, attr.FDecimals);
            w.Value("LvlValue", Join(attr.FLevels, [&](const TSpecLevel& l) { return DotNumber(l.FValue, decimals); }));
            w.Value("IncValue", DotNumber(attr.FStep, 2));
            w.Int("Decimals", attr.FDecimals);
            w.Str("Prefix", attr.FPrefix);
            w.Str("Postfix", attr.FPostfix);
        } else {
            w.Value("LvlLabel", Join(attr.FLevels, [](const TSpecLevel& l) { return xr::QuoteStr(l.FLabel); }));
        }
        w.End();
    }
    w.End();
    w.End();

    TBuiltProject project;
    project.FSurveyID = ASpec.FSurveyID;
    project.FBlocks.push_back({0, yac::Utf8ToAnsi(w.Text())});
    project.FBlocks.push_back({1, std::move(records)});

    // What the viewer would read, read by its own loader.
    try {
        (void)kj::ReadStudy(project.FBlocks[0].FPlain, project.FBlocks[1].FPlain, ASpecName);
    } catch (const yac::EYAC& e) {
        throw ECli(OneLine(e, ALang));
    }

    if (!ASpec.FLogo.empty()) {
        std::string logo = ReadFileBytes(ASpec.FLogo, ALang);
        if (logo.size() < 4 || logo.compare(0, 3, "\xFF\xD8\xFF") != 0) {
            throw ECli(PathText(ASpec.FLogo) + ": " + Bilingual("to nie jest obraz JPEG", "not a JPEG image", ALang));
        }
        project.FBlocks.push_back({99, std::move(logo)});
    }
    const std::pair<std::uint8_t, const fs::path*> rtfs[] = {
        {100, &ASpec.FRtfAny}, {101, &ASpec.FRtfPL}, {102, &ASpec.FRtfEN}};
    for (const auto& [id, path] : rtfs) {
        if (path->empty()) {
            continue;
        }
        std::string rtf = ReadFileBytes(*path, ALang);
        if (rtf.compare(0, 5, "{\\rtf") != 0) {
            throw ECli(PathText(*path) + ": " + Bilingual("to nie jest dokument RTF", "not an RTF document", ALang));
        }
        project.FBlocks.push_back({id, std::move(rtf)});
    }
    return project;
}

TBuiltProject BuildFromText(std::string_view AJson, const std::string& ASpecName, const fs::path& AFolder,
                            const std::string* ACsv, std::uint8_t ALang) {
    constexpr int kMaxDepth = 32; // the description nests 6 deep; deeper text is refused, not recursed into
    const auto depthLimit = [&](int ADepth, json::parse_event_t, json&) {
        if (ADepth > kMaxDepth) {
            throw ECli(ASpecName + ": " +
                       Bilingual("zbyt głęboko zagnieżdżony JSON", "the JSON is nested too deeply", ALang));
        }
        return true;
    };
    json root;
    try {
        root = json::parse(AJson.begin(), AJson.end(), depthLimit);
    } catch (const json::exception& e) {
        std::string what = e.what();
        const auto close = what.find("] ");
        if (what.rfind("[json.exception", 0) == 0 && close != std::string::npos) {
            what.erase(0, close + 2);
        }
        throw ECli(ASpecName + ": " + Bilingual("niepoprawny JSON: ", "malformed JSON: ", ALang) + OneLine(what));
    }
    TSpecReader reader(ASpecName, ALang, AFolder);
    const TSpec spec = reader.Read(root);
    return Build(spec, ASpecName, ACsv, ALang);
}

} // namespace

TBuiltProject BuildProjectBlocks(const std::filesystem::path& ASpecPath, std::uint8_t ALang) {
    const std::string text = ReadFileBytes(ASpecPath, ALang);
    return BuildFromText(text, PathText(ASpecPath), ASpecPath.parent_path(), nullptr, ALang);
}

TBuiltProject BuildProjectBlocksFromText(std::string_view AJson, const std::string& ACsv,
                                         const std::filesystem::path& AFolder, std::uint8_t ALang) {
    return BuildFromText(AJson, "build.json", AFolder, &ACsv, ALang);
}

void BuildProject(const std::filesystem::path& ASpecPath, const std::filesystem::path& AOutPath, std::uint8_t ALang) {
    const TBuiltProject project = BuildProjectBlocks(ASpecPath, ALang);
    std::int64_t total = 14;
    for (const TBuildBlock& block : project.FBlocks) {
        total += 9 + 16 + static_cast<std::int64_t>(block.FPlain.size());
    }
    if (total > kMaxBlockBytes) {
        throw ECli(PathText(AOutPath) + ": " +
                   Bilingual("kontener projektu przekroczyłby 2 GB", "the project container would exceed 2 GB", ALang));
    }
    std::vector<kj::TKJBinBlock> blocks;
    for (const TBuildBlock& block : project.FBlocks) {
        blocks.push_back({block.FID, block.FPlain});
    }
    const std::string bytes = kj::TKJBinFile::MakeContainerBytes(blocks, xr::TXRAppVersion::Viewer().FAppPass,
                                                                 kj::FileID(kj::FileKind::Project));
    std::string error;
    if (!xr::WriteFileAtomically(AOutPath, bytes, &error)) {
        throw ECli(OneLine(yac::LangStrFor(error, ALang)));
    }
}

} // namespace cli
