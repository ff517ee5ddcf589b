// Reads arbitrary bytes as definition text: the reader must return a tree or one reading error, and
// never crash, hang or read out of bounds. A tree it returns must survive writing and reading again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "yac/YACClasses.h"
#include "yac/YACMsgList.h"
#include "yac/YDSScanner.h"
#include "yac/YDSTree.h"

namespace {

// The model-driven operations over the same bytes, in a loader-like order, under a tolerant message
// list: every operation must terminate whatever the text holds.
void DriveOperations(std::string_view AText) {
    yac::TYACMsgList messages(0, 25);
    yac::TYDSScanner s(messages, std::string(AText));
    try {
        s.NextToken();
        for (int guard = 0; guard < 10000 && s.CurToken().FKind != yac::TYACTokenEOF; ++guard) {
            std::int32_t i = 0;
            bool b = false;
            double d = 0;
            std::string str;
            yac::TYDSIntegerList ints;
            yac::TYDSNumberList nums;
            yac::TYDSStringList strs;
            yac::TYDSIdentifierList ids;
            yac::TYDSGUID guid;
            std::vector<std::uint8_t> bytes;
            if (s.AcceptDef("A") || s.AcceptDef("B")) {
                continue;
            }
            if (s.AcceptValueInteger("I", i) || s.AcceptValueBoolean("Bo", b) || s.AcceptValueNumber("N", d) ||
                s.AcceptValueString("S", str, false) || s.AcceptValueIdentifier("Id", str) ||
                s.AcceptValueGUID("G", guid) || s.AcceptValueBinData("Bin", bytes) ||
                s.AcceptValueIntegerList("IL", ints) || s.AcceptValueNumberList("NL", nums) ||
                s.AcceptValueStringList("SL", strs) || s.AcceptValueIdentifierList("IdL", ids)) {
                continue;
            }
            if (s.AcceptDefEnd()) {
                s.ExpectInstrSep();
                continue;
            }
            if (s.CurToken().FKind == yac::TYDSTokenDefStart) {
                const yac::TYACTextPos at = s.CurToken().FPosBeg;
                s.NextToken();
                s.SkipToDefEnd(at);
                continue;
            }
            s.SkipToInstrEnd(true);
            s.NextToken();
        }
        s.Finish();
    } catch (const yac::EYAC&) {
        // one reading error: fine
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string_view text =
        AData == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(AData), ASize);
    std::optional<yac::EYAC> error;
    const std::optional<yac::TYDSNode> tree = yac::TryReadYDSTree(text, &error);
    if (tree) {
        const std::optional<yac::TYDSNode> again = yac::TryReadYDSTree(yac::WriteYDSTree(*tree), &error);
        if (!again || !(*again == *tree)) {
            std::abort(); // a tree read from text must write and read back equal
        }
    } else if (!error) {
        std::abort(); // neither a tree nor an error
    }
    DriveOperations(text);
    return 0;
}
