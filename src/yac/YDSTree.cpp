/*
 * Reads a definition text into a generic tree of nodes and scalars, and writes such a tree back as
 * text. ReadYDSTree first moves the scanner to the first token, then the recursive TTreeReader
 * walks the items: "Set" opens a nested definition read until "End", and an identifier starts an
 * entry whose comma-separated scalars run up to ";". Problems are reported through the scanner's
 * message list, and TryReadYDSTree catches the EYAC that can leave ReadYDSTree. Writing walks the
 * same tree with TYDSWriter, turning each scalar back into literal text that reads back as the
 * same kind.
 */
#include "yac/YDSTree.h"

#include <utility>

#include "yac/YACCodePage.h"
#include "yac/YACMsgList.h"
#include "yac/YDSScanner.h"
#include "yac/YDSWriter.h"

namespace yac {

// Each factory sets only the field of its kind and leaves the rest at their defaults, which the
// defaulted == compares too; so two integer scalars holding 5 are equal.
TYDSScalar TYDSScalar::MakeInteger(std::int32_t AV) {
    TYDSScalar s;
    s.FKind = TKind::Integer;
    s.FInt = AV;
    return s;
}

TYDSScalar TYDSScalar::MakeFloat(double AV) {
    TYDSScalar s;
    s.FKind = TKind::Float;
    s.FFloat = AV;
    return s;
}

TYDSScalar TYDSScalar::MakeString(std::string AV) {
    TYDSScalar s;
    s.FKind = TKind::String;
    s.FText = std::move(AV);
    return s;
}

TYDSScalar TYDSScalar::MakeIdentifier(std::string AV) {
    TYDSScalar s;
    s.FKind = TKind::Identifier;
    s.FText = std::move(AV);
    return s;
}

TYDSScalar TYDSScalar::MakeBinData(std::vector<std::uint8_t> AV) {
    TYDSScalar s;
    s.FKind = TKind::BinData;
    s.FBytes = std::move(AV);
    return s;
}

TYDSNode TYDSNode::MakeEntry(std::string AName, std::vector<TYDSScalar> AValues) {
    TYDSNode n;
    n.FName = std::move(AName);
    n.FIsDef = false;
    n.FValues = std::move(AValues);
    return n;
}

TYDSNode TYDSNode::MakeDef(std::string AName, std::vector<TYDSNode> AItems) {
    TYDSNode n;
    n.FName = std::move(AName);
    n.FIsDef = true;
    n.FItems = std::move(AItems);
    return n;
}

// Names are converted with Utf8ToAnsi and compared with AnsiSameText, so "Name" equals "NAME".
// FLine and FCol are left out, so a tree read from text can equal one built in code. Values and
// items compare as vectors, which recurses into the children.
bool operator==(const TYDSNode& AA, const TYDSNode& AB) {
    return AA.FIsDef == AB.FIsDef && AnsiSameText(Utf8ToAnsi(AA.FName), Utf8ToAnsi(AB.FName)) &&
           AA.FValues == AB.FValues && AA.FItems == AB.FItems;
}

namespace {

class TTreeReader {
public:
    explicit TTreeReader(TYDSScanner& AScanner) : FS(AScanner) {}

    // Returns at end of text, at "End;" inside a definition, or at the first token that is neither
    // "Set" nor an identifier. At end of text inside a definition, the missing "End" is reported
    // at that definition's "Set" (ADefBeg).
    void ReadItems(TYDSNode& ANode, int ADepth, const TYACTextPos& ADefBeg) {
        for (;;) {
            const TYACToken& cur = FS.CurToken();
            if (cur.FKind == TYACTokenEOF) {
                if (ADepth > 0) {
                    FS.MsgAtPos(TYDSMsgError_DefEndExpected, ADefBeg);
                }
                return;
            }
            // "End" is only tried when ADepth > 0. At top level it reaches the last branch and is
            // reported as IdentifierExpected.
            if (ADepth > 0 && FS.AcceptDefEnd()) {
                FS.ExpectInstrSep();
                return;
            }
            if (cur.FKind == TYDSTokenDefStart) {
                ReadDef(ANode, ADepth);
            } else if (cur.FKind == TYACTokenIdentifier) {
                ReadEntry(ANode);
            } else {
                FS.MsgAtPos(ADepth > 0 ? TYDSMsgError_DefEndExpected : TYDSMsgError_IdentifierExpected, cur.FPosBeg);
                return; // with a tolerant message list: stop rather than spin
            }
        }
    }

private:
    // The root has depth 0, so a top-level "Set" makes depth 1. With kYDSMaxTreeDepth 64, the 65th
    // nested "Set" is reported at its position and skipped up to its "End", and nothing is added
    // to the parent.
    void ReadDef(TYDSNode& AParent, int ADepth) {
        const TYACTextPos begin = FS.CurToken().FPosBeg;
        FS.NextToken(); // "Set"
        if (ADepth + 1 > kYDSMaxTreeDepth) {
            FS.MsgAtPos(TYDSMsgError_NestingTooDeep, begin);
            FS.SkipToDefEnd(begin);
            return;
        }
        TYDSNode child;
        child.FIsDef = true;
        child.FLine = begin.Line();
        child.FCol = begin.Col();
        // Without a name, the whole definition is skipped to its "End" and dropped.
        if (!FS.AcceptIfNotMsgAtCurPos(TYACTokenIdentifier, TYDSMsgError_IdentifierExpected, false)) {
            FS.SkipToDefEnd(begin);
            return;
        }
        // PrevToken is the identifier just accepted, and its text becomes the definition's name.
        child.FName = FS.PrevToken().Text();
        ReadItems(child, ADepth + 1, begin);
        // The child is appended only after all its items are read, so every FItems list stays in
        // text order.
        AParent.FItems.push_back(std::move(child));
    }

    // The name, line and column are taken while the identifier is still the current token, before
    // AcceptValue moves past it. If AcceptValue or any scalar fails, the entry is not added.
    // Values are read while a comma follows, so `A = 1, "x";` gives Integer 1 and then String "x".
    void ReadEntry(TYDSNode& AParent) {
        TYDSNode entry;
        entry.FIsDef = false;
        entry.FLine = FS.CurToken().FPosBeg.Line();
        entry.FCol = FS.CurToken().FPosBeg.Col();
        entry.FName = FS.CurToken().Text();
        if (!FS.AcceptValue({})) {
            return;
        }
        do {
            TYDSScalar value;
            if (!ReadScalar(value)) {
                return;
            }
            entry.FValues.push_back(std::move(value));
        } while (FS.Accept(TYDSTokenListSep));
        // The entry is appended after this call whatever it returns.
        FS.AcceptIfNotMsgAtCurPos(TYDSTokenInstrSep, TYDSMsgError_InstrSepExpected, true);
        AParent.FItems.push_back(std::move(entry));
    }

    // Integers, floats and binary data are copied from the current token, then the scanner is
    // advanced. Strings and identifiers are read by GetString and GetIdentifier, which move the
    // scanner themselves. The string check uses IsA rather than equality, so kinds derived from
    // TYACTokenString are accepted as well.
    bool ReadScalar(TYDSScalar& AValue) {
        const TYACToken& cur = FS.CurToken();
        if (cur.FKind == TYACTokenInteger) {
            AValue = TYDSScalar::MakeInteger(cur.FIntValue);
            FS.NextToken();
            return true;
        }
        if (cur.FKind == TYACTokenFloat) {
            AValue = TYDSScalar::MakeFloat(cur.FFloatValue);
            FS.NextToken();
            return true;
        }
        if (cur.IsA(TYACTokenString)) {
            std::string text;
            if (!FS.GetString(text)) {
                return false;
            }
            AValue = TYDSScalar::MakeString(std::move(text));
            return true;
        }
        if (cur.FKind == TYACTokenIdentifier) {
            std::string text;
            if (!FS.GetIdentifier(text)) {
                return false;
            }
            AValue = TYDSScalar::MakeIdentifier(std::move(text));
            return true;
        }
        if (cur.FKind == TYACTokenBinData) {
            AValue = TYDSScalar::MakeBinData(cur.FBinData);
            FS.NextToken();
            return true;
        }
        // Any other token is reported, and the rest of the instruction is skipped.
        FS.MsgAtPos(TYDSMsgError_ValueExpected, cur.FPosBeg);
        FS.SkipToInstrEnd(true);
        return false;
    }

    TYDSScanner& FS;
};

// Gives a scalar's literal text. Integers are decimal, floats are the exact fixed form, strings
// are quoted and identifiers are written as stored. Binary data is "$" followed by two uppercase
// hex digits per byte, so bytes {0x0A, 0xFF} give "$0AFF".
std::string ScalarText(const TYDSScalar& AV) {
    switch (AV.FKind) {
    case TYDSScalar::TKind::Integer:
        return std::to_string(AV.FInt);
    case TYDSScalar::TKind::Float:
        return YDSFloatToExactStr(AV.FFloat);
    case TYDSScalar::TKind::String:
        return YDSQuoteStr(AV.FText);
    case TYDSScalar::TKind::Identifier:
        return AV.FText;
    case TYDSScalar::TKind::BinData: {
        static const char digits[] = "0123456789ABCDEF";
        std::string text = "$";
        for (const std::uint8_t b : AV.FBytes) {
            text += digits[b >> 4];
            text += digits[b & 15];
        }
        return text;
    }
    }
    // Reached only for a kind value outside the enum, and gives an empty text.
    return {};
}

// ADepth counts as in the reader. An item at depth 63 is written and its children land at 64,
// which the reader accepts. An item at depth 64 would be refused by the reader, so it is dropped
// with everything inside it. Entry values are joined with ", " and written raw.
void WriteItems(TYDSWriter& AW, const TYDSNode& ANode, int ADepth) {
    for (const TYDSNode& item : ANode.FItems) {
        if (item.FIsDef) {
            if (ADepth >= kYDSMaxTreeDepth) {
                continue; // deeper than any reader accepts
            }
            AW.WriteDefStart(item.FName);
            WriteItems(AW, item, ADepth + 1);
            AW.WriteDefEnd();
        } else {
            std::string text;
            for (std::size_t i = 0; i < item.FValues.size(); ++i) {
                if (i > 0) {
                    text += ", ";
                }
                text += ScalarText(item.FValues[i]);
            }
            AW.WriteRawValue(item.FName, text);
        }
    }
}

} // namespace

TYDSNode ReadYDSTree(std::string_view AAnsiText, const std::string& AFileName) {
    TYACMsgList messages(0, 1);
    TYDSScanner scanner(messages, std::string(AAnsiText), AFileName);
    scanner.NextToken();
    TYDSNode root;
    root.FIsDef = true;
    // ADefBeg is used only when ADepth > 0, so the root's position is never reported.
    TTreeReader(scanner).ReadItems(root, 0, scanner.CurToken().FPosBeg);
    scanner.Finish();
    return root;
}

// Only EYAC is caught, and other exceptions pass through. AError may be null when the caller does
// not want the error.
std::optional<TYDSNode> TryReadYDSTree(std::string_view AAnsiText, std::optional<EYAC>* AError) {
    try {
        return ReadYDSTree(AAnsiText);
    } catch (const EYAC& e) {
        if (AError != nullptr) {
            *AError = e;
        }
        return std::nullopt;
    }
}

// Only the root's items are written. The root's own name and position are not written.
std::string WriteYDSTree(const TYDSNode& ARoot) {
    TYDSWriter w;
    WriteItems(w, ARoot, 0);
    return w.TakeBytes();
}

} // namespace yac
