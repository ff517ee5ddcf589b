/*
 * Parses a build description's JSON under a nesting limit and walks it with TSpecReader into a
 * TBuildSpec: the project definitions, the table column of each variable, weight and level, and
 * the records, logo and description paths. Typed readers check every element, refusing unknown
 * keys, wrong types, out-of-range numbers and texts that are multi-line or outside Windows-1250.
 * The first problem throws ECli naming the file and the element's JSON path, e.g.
 * attributes[1].levels[0].id. Read takes entries in an order that lets later ones refer to earlier
 * ones.
 */
#include "cli/CliBuildSpec.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "cli/CliCommon.h"
#include "model/data/KJVars.h"
#include "yac/YACCodePage.h"
#include "yac/YACLangStr.h"

namespace cli {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Reads the JSON with the path of every element at hand, so a message can name it.
class TSpecReader {
public:
    // AFile names the description in every message, and AFolder is the base that relative file
    // names are joined to.
    TSpecReader(std::string AFile, std::uint8_t ALang, fs::path AFolder)
        : FFile(std::move(AFile)), FLang(ALang), FFolder(std::move(AFolder)) {}

    TBuildSpec Read(const json& ARoot);

private:
    // APath is the JSON path of the element; it is left out of the message when empty, as it is
    // for the root.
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

    void ReadVar(const json& AValue, const std::string& APath, TBuildSpec& ASpec) const;
    void ReadAttr(const json& AValue, const std::string& APath, TBuildSpec& ASpec) const;
    void ReadAllowed(const json* AValue, const std::string& APath, const kj::TKJProjectAttr& ABrand,
                     kj::TKJProjectAttr& AAttr) const;

    std::string FFile;
    std::uint8_t FLang;
    fs::path FFolder;
};

// Refuses the first key of AObj that is not in AKeys. Keys compare exactly, so a key that differs
// only in case is unknown.
void TSpecReader::Keys(const json& AObj, const std::string& APath, std::initializer_list<const char*> AKeys) const {
    for (auto it = AObj.begin(); it != AObj.end(); ++it) {
        const bool known = std::any_of(AKeys.begin(), AKeys.end(), [&](const char* AK) { return it.key() == AK; });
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

// Treats a JSON null like an absent key, so "logo": null is the same as leaving logo out.
const json* TSpecReader::Member(const json& AObj, const char* AKey) const {
    const auto it = AObj.find(AKey);
    return it == AObj.end() || it->is_null() ? nullptr : &*it;
}

// Fails on an absent or null key. APath is the path of the containing object, since the message
// names the missing key itself.
const json& TSpecReader::Required(const json& AObj, const char* AKey, const std::string& APath) const {
    const json* value = Member(AObj, AKey);
    if (value == nullptr) {
        Fail(APath, std::string("brak wymaganego elementu '") + AKey + "'",
             std::string("the required entry '") + AKey + "' is missing");
    }
    return *value;
}

void TSpecReader::CheckAnsi(const std::string& AText, const std::string& APath) const {
    // Converts the text to Windows-1250 and back, and accepts it only if the round trip returns
    // the same UTF-8 bytes, so any character the code page cannot hold is refused.
    if (yac::AnsiToUtf8(yac::Utf8ToAnsi(AText)) != AText) {
        Fail(APath, "tekst " + Quoted(AText) + " zawiera znaki spoza strony kodowej Windows-1250",
             "the text " + Quoted(AText) + " holds characters outside the Windows-1250 code page");
    }
}

// The checks run in this order: string type, then emptiness unless AAllowEmpty, then bytes below
// 0x20 (tab, line feed and carriage return included), then the code page.
std::string TSpecReader::PlainText(const json& AValue, const std::string& APath, bool AAllowEmpty) const {
    if (!AValue.is_string()) {
        Fail(APath, "oczekiwano tekstu", "expected a string");
    }
    const std::string text = AValue.get<std::string>();
    if (!AAllowEmpty && text.empty()) {
        Fail(APath, "tekst nie może być pusty", "the text must not be empty");
    }
    if (std::any_of(text.begin(), text.end(), [](char ACh) { return static_cast<unsigned char>(ACh) < 0x20; })) {
        Fail(APath, "tekst nie może zawierać znaków sterujących ani końców wierszy",
             "the text must not hold control characters or line breaks");
    }
    CheckAnsi(text, APath);
    return text;
}

std::string TSpecReader::Text(const json& AValue, const std::string& APath) const {
    // A bilingual text is an object with exactly the keys pl and en, both required and non-empty,
    // combined into one string by yac::MakeLangStr. Any other value must be a non-empty plain
    // string.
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
    // An identifier is a non-empty plain text without a double quote.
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
    // is_number_integer holds for both signed and unsigned JSON integers; a float such as 3.0 is
    // refused.
    if (!AValue.is_number_integer()) {
        Fail(APath, "oczekiwano liczby całkowitej", "expected a whole number");
    }
    const auto value = AValue.get<std::int64_t>();
    // A large unsigned number would wrap when read as int64 (18446744073709551615 gives -1), so
    // unsigned values are first bounded on their unsigned reading.
    if (AValue.is_number_unsigned() && AValue.get<std::uint64_t>() > std::uint64_t{INT32_MAX}) {
        Fail(APath, "liczba poza zakresem 32 bitów", "the number is outside the 32-bit range");
    }
    // The bounds are asymmetric: -2147483647 is accepted and -2147483648 refused.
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
    // Integers pass is_number too. The negated test also refuses the bounds themselves, 1e12 and
    // -1e12.
    if (!(value > -kMaxMagnitude && value < kMaxMagnitude)) {
        Fail(APath, "liczba musi leżeć w przedziale (-1e12, 1e12)", "the number must lie in (-1e12, 1e12)");
    }
    return value;
}

fs::path TSpecReader::File(const json& AValue, const std::string& APath) const {
    // A file name must be a non-empty string. It becomes a path through std::u8string so it is
    // read as UTF-8, and a relative name is joined to FFolder.
    if (!AValue.is_string() || AValue.get<std::string>().empty()) {
        Fail(APath, "oczekiwano nazwy pliku", "expected a file name");
    }
    const std::string name = AValue.get<std::string>();
    const fs::path path = fs::path(std::u8string(name.begin(), name.end()));
    return path.is_absolute() ? path : FFolder / path;
}

TBuildSpec TSpecReader::Read(const json& ARoot) {
    TBuildSpec spec;
    kj::TKJProjectContent& project = spec.FProject;
    // The root must be an object holding only the listed keys; survey_id, records and attributes
    // are required and the rest are optional.
    Object(ARoot, "");
    Keys(ARoot, "",
         {"survey_id", "records", "allow", "cost_report", "variables", "weights", "attributes", "logo", "description"});
    project.FSurveyID = Identifier(Required(ARoot, "survey_id", ""), "survey_id");
    spec.FRecords = File(Required(ARoot, "records", ""), "records");
    if (const json* allow = Member(ARoot, "allow")) {
        Object(*allow, "allow");
        Keys(*allow, "allow", {"avg_utils", "neg_utils", "user_report", "cost_report"});
        // Each allow flag is set only when present and not null, so an absent flag keeps the value
        // TBuildSpec starts with.
        const auto flag = [&](const char* AKey, bool& AOut) {
            if (const json* value = Member(*allow, AKey)) {
                AOut = Bool(*value, std::string("allow.") + AKey);
            }
        };
        flag("avg_utils", project.FAllowAvgUtils);
        flag("neg_utils", project.FAllowNegUtils);
        flag("user_report", project.FAllowUserRep);
        flag("cost_report", project.FAllowCostRep);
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
            kj::TKJProjectWeight weight;
            weight.FName = Text(Required(w, "name", path), path + ".name");
            std::string column; // none: derived from the current market
            if (const json* c = Member(w, "column")) {
                column = PlainText(*c, path + ".column", false);
            }
            // A weight is in the data exactly when it names a non-empty column. FWeightColumns
            // gets an entry either way, so it stays parallel to FWeights.
            weight.FInData = !column.empty();
            project.FWeights.push_back(std::move(weight));
            spec.FWeightColumns.push_back(std::move(column));
        }
    }
    // Attributes are read before cost_report, because its price_attribute is looked up among them.
    const json& attrs = Array(Required(ARoot, "attributes", ""), "attributes", true);
    for (std::size_t i = 0; i < attrs.size(); ++i) {
        ReadAttr(attrs[i], "attributes[" + std::to_string(i) + "]", spec);
    }
    if (const json* cost = Member(ARoot, "cost_report")) {
        Object(*cost, "cost_report");
        Keys(*cost, "cost_report", {"min_perc", "max_perc", "price_attribute"});
        project.FCostRepMinPerc = Int(Required(*cost, "min_perc", "cost_report"), "cost_report.min_perc");
        project.FCostRepMaxPerc = Int(Required(*cost, "max_perc", "cost_report"), "cost_report.max_perc");
        // When cost_report is present, both percentages are required: min_perc in 0 to 100 and
        // max_perc in 0 to 1000.
        if (project.FCostRepMinPerc < 0 || project.FCostRepMinPerc > 100 || project.FCostRepMaxPerc < 0 ||
            project.FCostRepMaxPerc > 1000) {
            Fail("cost_report", "procenty muszą leżeć w przedziałach 0-100 (min_perc) i 0-1000 (max_perc)",
                 "the percentages must lie in 0-100 (min_perc) and 0-1000 (max_perc)");
        }
        const std::string price =
            PlainText(Required(*cost, "price_attribute", "cost_report"), "cost_report.price_attribute", false);
        // The price attribute is matched by kj::SameIDText, and the project stores its index in
        // FAttrs.
        const auto it = std::find_if(project.FAttrs.begin(), project.FAttrs.end(),
                                     [&](const kj::TKJProjectAttr& AA) { return kj::SameIDText(AA.FID, price); });
        if (it == project.FAttrs.end()) {
            Fail("cost_report.price_attribute", "nieznany atrybut " + Quoted(price),
                 "unknown attribute " + Quoted(price));
        }
        if (!it->FNumeric) {
            Fail("cost_report.price_attribute", "atrybut ceny musi być liczbowy",
                 "the price attribute must be numeric");
        }
        project.FCostRepAttrIdx = static_cast<std::int32_t>(it - project.FAttrs.begin());
    } else if (project.FAllowCostRep) {
        Fail("cost_report", "allow.cost_report wymaga elementu cost_report",
             "allow.cost_report needs the cost_report entry");
    }
    if (const json* logo = Member(ARoot, "logo")) {
        spec.FLogo = File(*logo, "logo");
    }
    // description may name any of the three files; each one named becomes a path resolved like
    // records.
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

void TSpecReader::ReadVar(const json& AValue, const std::string& APath, TBuildSpec& ASpec) const {
    // The variable's id must differ from every earlier one under kj::SameIDText, and its table
    // column defaults to the id.
    const json& v = Object(AValue, APath);
    Keys(v, APath, {"id", "name", "column", "values"});
    kj::TKJProjectVar var;
    var.FID = Identifier(Required(v, "id", APath), APath + ".id");
    for (const kj::TKJProjectVar& other : ASpec.FProject.FVars) {
        if (kj::SameIDText(other.FID, var.FID)) {
            Fail(APath + ".id", "powtórzony identyfikator zmiennej " + Quoted(var.FID),
                 "duplicate variable identifier " + Quoted(var.FID));
        }
    }
    var.FName = Text(Required(v, "name", APath), APath + ".name");
    std::string column = var.FID;
    if (const json* c = Member(v, "column")) {
        column = PlainText(*c, APath + ".column", false);
    }
    // values must be a non-empty array of objects with code and label. Codes must be distinct, and
    // FCodes and FLabels stay parallel with one entry per value.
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
    // FVars and FVarColumns are pushed together so index v of each refers to the same variable.
    ASpec.FProject.FVars.push_back(std::move(var));
    ASpec.FVarColumns.push_back(std::move(column));
}

void TSpecReader::ReadAttr(const json& AValue, const std::string& APath, TBuildSpec& ASpec) const {
    std::vector<kj::TKJProjectAttr>& attrs = ASpec.FProject.FAttrs;
    const json& a = Object(AValue, APath);
    Keys(a, APath, {"id", "name", "kind", "levels", "allowed", "decimals", "step", "prefix", "postfix"});
    kj::TKJProjectAttr attr;
    attr.FID = Identifier(Required(a, "id", APath), APath + ".id");
    for (const kj::TKJProjectAttr& other : attrs) {
        if (kj::SameIDText(other.FID, attr.FID)) {
            Fail(APath + ".id", "powtórzony identyfikator atrybutu " + Quoted(attr.FID),
                 "duplicate attribute identifier " + Quoted(attr.FID));
        }
    }
    attr.FName = Text(Required(a, "name", APath), APath + ".name");
    for (const kj::TKJProjectAttr& other : attrs) {
        // Names are compared as whole strings, so for a bilingual name it is the combined text
        // from MakeLangStr that must differ.
        if (other.FName == attr.FName) {
            Fail(APath + ".name", "powtórzona nazwa atrybutu", "duplicate attribute name");
        }
    }
    const std::string kind = PlainText(Required(a, "kind", APath), APath + ".kind", false);
    if (kind != "categorical" && kind != "numeric") {
        Fail(APath + ".kind", "oczekiwano \"categorical\" lub \"numeric\"", "expected \"categorical\" or \"numeric\"");
    }
    attr.FNumeric = kind == "numeric";
    // attrs is empty only while the first attribute is read; that attribute is the brand and must
    // be categorical.
    if (attrs.empty() && attr.FNumeric) {
        Fail(APath + ".kind", "pierwszy atrybut (marka) musi być kategorialny",
             "the first attribute (the brand) must be categorical");
    }
    // decimals, step, prefix and postfix are refused on a categorical attribute whenever present;
    // on a numeric one each is optional.
    for (const char* key : {"decimals", "step", "prefix", "postfix"}) {
        if (!attr.FNumeric && Member(a, key) != nullptr) {
            Fail(APath + "." + key, "dotyczy tylko atrybutów liczbowych", "applies to numeric attributes only");
        }
    }
    if (attr.FNumeric) {
        if (const json* d = Member(a, "decimals")) {
            attr.FDecimals = Int(*d, APath + ".decimals");
            // decimals must lie from 0 to 6 and step must be strictly positive, while prefix and
            // postfix may be empty texts.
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
    // levels must hold 1 to 255 entries.
    if (levels.size() > 255) {
        Fail(APath + ".levels", "atrybut może mieć najwyżej 255 poziomów", "an attribute can have at most 255 levels");
    }
    std::vector<std::string> columns; // per level
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const std::string path = APath + ".levels[" + std::to_string(i) + "]";
        const json& l = Object(levels[i], path);
        // A numeric level takes value and no label; a categorical level takes label and no value.
        if (attr.FNumeric) {
            Keys(l, path, {"id", "value", "cost", "column"});
        } else {
            Keys(l, path, {"id", "label", "cost", "column"});
        }
        kj::TKJProjectLevel level;
        level.FID = Identifier(Required(l, "id", path), path + ".id");
        for (const kj::TKJProjectLevel& other : attr.FLevels) {
            if (kj::SameIDText(other.FID, level.FID)) {
                Fail(path + ".id", "powtórzony identyfikator poziomu " + Quoted(level.FID),
                     "duplicate level identifier " + Quoted(level.FID));
            }
        }
        if (attr.FNumeric) {
            level.FValue = Number(Required(l, "value", path), path + ".value");
            // Numeric values must rise strictly from one level to the next: 1, 2, 2 fails at the
            // third level.
            if (!attr.FLevels.empty() && !(level.FValue > attr.FLevels.back().FValue)) {
                Fail(path + ".value", "wartości poziomów muszą rosnąć", "level values must be strictly ascending");
            }
        } else {
            level.FLabel = Text(Required(l, "label", path), path + ".label");
            // Categorical labels must be unique within the attribute, compared as whole strings.
            for (const kj::TKJProjectLevel& other : attr.FLevels) {
                if (other.FLabel == level.FLabel) {
                    Fail(path + ".label", "powtórzona etykieta poziomu", "duplicate level label");
                }
            }
        }
        if (const json* cost = Member(l, "cost")) {
            level.FCost = Number(*cost, path + ".cost");
        }
        // The default column is the attribute id, a period and the level id, so attribute price
        // with level p1 gives price.p1.
        std::string column = attr.FID + "." + level.FID;
        if (const json* c = Member(l, "column")) {
            column = PlainText(*c, path + ".column", false);
        }
        columns.push_back(std::move(column));
        attr.FLevels.push_back(std::move(level));
    }
    // The brand has no allowed lists; every later attribute gets one list per brand level from
    // ReadAllowed, checked against attrs.front().
    if (attrs.empty()) {
        if (Member(a, "allowed") != nullptr) {
            Fail(APath + ".allowed", "pierwszy atrybut (marka) nie ma list dozwolonych poziomów",
                 "the first attribute (the brand) has no allowed lists");
        }
    } else {
        ReadAllowed(Member(a, "allowed"), APath + ".allowed", attrs.front(), attr);
    }
    // FAttrs and FLevelColumns are pushed together: one list of columns per attribute, one column
    // per level.
    attrs.push_back(std::move(attr));
    ASpec.FLevelColumns.push_back(std::move(columns));
}

void TSpecReader::ReadAllowed(const json* AValue, const std::string& APath, const kj::TKJProjectAttr& ABrand,
                              kj::TKJProjectAttr& AAttr) const {
    // FAllowed gets one list per brand level, in brand order.
    const std::size_t brands = ABrand.FLevels.size();
    AAttr.FAllowed.assign(brands, {});
    // Without allowed, every brand allows every level: 3 brands and 4 levels give three lists 0,
    // 1, 2, 3.
    if (AValue == nullptr) {
        for (auto& list : AAttr.FAllowed) {
            for (std::size_t j = 0; j < AAttr.FLevels.size(); ++j) {
                list.push_back(static_cast<std::int32_t>(j));
            }
        }
        return;
    }
    Object(*AValue, APath);
    // Every key must match some brand level's id under kj::SameIDText; an unknown key fails before
    // any list is read.
    for (auto it = AValue->begin(); it != AValue->end(); ++it) {
        const bool known = std::any_of(ABrand.FLevels.begin(), ABrand.FLevels.end(),
                                       [&](const kj::TKJProjectLevel& AL) { return kj::SameIDText(AL.FID, it.key()); });
        if (!known) {
            Fail(APath, "nieznana marka " + Quoted(it.key()), "unknown brand " + Quoted(it.key()));
        }
    }
    for (std::size_t b = 0; b < brands; ++b) {
        const json* list = nullptr;
        std::string key;
        // Finds the key for brand b. If more than one key matches, the last one found is used, and
        // a brand with no key fails.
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
        // Collects level indices in a std::set, which refuses a level listed twice and stores the
        // indices ascending: for levels a, b, c the list [c, a] becomes 0, 2.
        std::set<std::int32_t> levels;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const std::string itemPath = path + "[" + std::to_string(i) + "]";
            const std::string id = PlainText((*list)[i], itemPath, false);
            const auto lvl = std::find_if(AAttr.FLevels.begin(), AAttr.FLevels.end(),
                                          [&](const kj::TKJProjectLevel& AL) { return kj::SameIDText(AL.FID, id); });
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

// The JSON text parsed, nested at most a few levels deeper than a description needs.
json ParseJson(std::string_view AJson, const std::string& ASpecName, std::uint8_t ALang) {
    constexpr int kMaxDepth = 32; // the description nests 6 deep; deeper text is refused, not recursed into
    // nlohmann::json calls this on each parse event with the current depth. Throwing stops the
    // parse, so deeper input is never built, and returning true keeps every element.
    const auto depthLimit = [&](int ADepth, json::parse_event_t, json&) {
        if (ADepth > kMaxDepth) {
            throw ECli(ASpecName + ": " +
                       Bilingual("zbyt głęboko zagnieżdżony JSON", "the JSON is nested too deeply", ALang));
        }
        return true;
    };
    try {
        return json::parse(AJson.begin(), AJson.end(), depthLimit);
    } catch (const json::exception& e) {
        // nlohmann messages begin with a tag such as [json.exception.parse_error.101]. The tag and
        // the space after it are removed, leaving only the description.
        std::string what = e.what();
        const auto close = what.find("] ");
        if (what.rfind("[json.exception", 0) == 0 && close != std::string::npos) {
            what.erase(0, close + 2);
        }
        throw ECli(ASpecName + ": " + Bilingual("niepoprawny JSON: ", "malformed JSON: ", ALang) + OneLine(what));
    }
}

} // namespace

TBuildSpec ReadBuildSpec(std::string_view AJson, const std::string& ASpecName, const fs::path& AFolder,
                         std::uint8_t ALang) {
    // The JSON is parsed in full before any element is checked, so a syntax error is reported
    // before any element error.
    const json root = ParseJson(AJson, ASpecName, ALang);
    TSpecReader reader(ASpecName, ALang, AFolder);
    return reader.Read(root);
}

} // namespace cli
