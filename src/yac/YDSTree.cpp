#include "yac/YDSTree.h"

#include <utility>

#include "yac/YACCodePage.h"
#include "yac/YACMsgList.h"
#include "yac/YDSScanner.h"
#include "yac/YDSWriter.h"

namespace yac {

TYDSScalar TYDSScalar::MakeInteger(std::int32_t v) {
    TYDSScalar s;
    s.Kind = TKind::Integer;
    s.Int = v;
    return s;
}

TYDSScalar TYDSScalar::MakeFloat(double v) {
    TYDSScalar s;
    s.Kind = TKind::Float;
    s.Float = v;
    return s;
}

TYDSScalar TYDSScalar::MakeString(std::string v) {
    TYDSScalar s;
    s.Kind = TKind::String;
    s.Text = std::move(v);
    return s;
}

TYDSScalar TYDSScalar::MakeIdentifier(std::string v) {
    TYDSScalar s;
    s.Kind = TKind::Identifier;
    s.Text = std::move(v);
    return s;
}

TYDSScalar TYDSScalar::MakeBinData(std::vector<std::uint8_t> v) {
    TYDSScalar s;
    s.Kind = TKind::BinData;
    s.Bytes = std::move(v);
    return s;
}

TYDSNode TYDSNode::MakeEntry(std::string name, std::vector<TYDSScalar> values) {
    TYDSNode n;
    n.Name = std::move(name);
    n.IsDef = false;
    n.Values = std::move(values);
    return n;
}

TYDSNode TYDSNode::MakeDef(std::string name, std::vector<TYDSNode> items) {
    TYDSNode n;
    n.Name = std::move(name);
    n.IsDef = true;
    n.Items = std::move(items);
    return n;
}

bool operator==(const TYDSNode& a, const TYDSNode& b) {
    return a.IsDef == b.IsDef && AnsiSameText(Utf8ToAnsi(a.Name), Utf8ToAnsi(b.Name)) && a.Values == b.Values &&
           a.Items == b.Items;
}

namespace {

class TTreeReader {
public:
    explicit TTreeReader(TYDSScanner& scanner) : FS(scanner) {}

    void ReadItems(TYDSNode& node, int depth, const TYACTextPos& defBeg) {
        for (;;) {
            const TYACToken& cur = FS.CurToken();
            if (cur.Kind == TYACTokenEOF) {
                if (depth > 0) {
                    FS.MsgAtPos(TYDSMsgError_DefEndExpected, defBeg);
                }
                return;
            }
            if (depth > 0 && FS.AcceptDefEnd()) {
                FS.ExpectInstrSep();
                return;
            }
            if (cur.Kind == TYDSTokenDefStart) {
                ReadDef(node, depth);
            } else if (cur.Kind == TYACTokenIdentifier) {
                ReadEntry(node);
            } else {
                FS.MsgAtPos(depth > 0 ? TYDSMsgError_DefEndExpected : TYDSMsgError_IdentifierExpected, cur.PosBeg);
                return; // with a tolerant message list: stop rather than spin
            }
        }
    }

private:
    void ReadDef(TYDSNode& parent, int depth) {
        const TYACTextPos begin = FS.CurToken().PosBeg;
        FS.NextToken(); // "Set"
        if (depth + 1 > YDSMaxTreeDepth) {
            FS.MsgAtPos(TYDSMsgError_NestingTooDeep, begin);
            FS.SkipToDefEnd(begin);
            return;
        }
        TYDSNode child;
        child.IsDef = true;
        child.Line = begin.Line();
        child.Col = begin.Col();
        if (!FS.AcceptIfNotMsgAtCurPos(TYACTokenIdentifier, TYDSMsgError_IdentifierExpected, false)) {
            FS.SkipToDefEnd(begin);
            return;
        }
        child.Name = FS.PrevToken().Text();
        ReadItems(child, depth + 1, begin);
        parent.Items.push_back(std::move(child));
    }

    void ReadEntry(TYDSNode& parent) {
        TYDSNode entry;
        entry.IsDef = false;
        entry.Line = FS.CurToken().PosBeg.Line();
        entry.Col = FS.CurToken().PosBeg.Col();
        entry.Name = FS.CurToken().Text();
        if (!FS.AcceptValue({})) {
            return;
        }
        do {
            TYDSScalar value;
            if (!ReadScalar(value)) {
                return;
            }
            entry.Values.push_back(std::move(value));
        } while (FS.Accept(TYDSTokenListSep));
        FS.AcceptIfNotMsgAtCurPos(TYDSTokenInstrSep, TYDSMsgError_InstrSepExpected, true);
        parent.Items.push_back(std::move(entry));
    }

    bool ReadScalar(TYDSScalar& value) {
        const TYACToken& cur = FS.CurToken();
        if (cur.Kind == TYACTokenInteger) {
            value = TYDSScalar::MakeInteger(cur.IntValue);
            FS.NextToken();
            return true;
        }
        if (cur.Kind == TYACTokenFloat) {
            value = TYDSScalar::MakeFloat(cur.FloatValue);
            FS.NextToken();
            return true;
        }
        if (cur.IsA(TYACTokenString)) {
            std::string text;
            if (!FS.GetString(text)) {
                return false;
            }
            value = TYDSScalar::MakeString(std::move(text));
            return true;
        }
        if (cur.Kind == TYACTokenIdentifier) {
            std::string text;
            if (!FS.GetIdentifier(text)) {
                return false;
            }
            value = TYDSScalar::MakeIdentifier(std::move(text));
            return true;
        }
        if (cur.Kind == TYACTokenBinData) {
            value = TYDSScalar::MakeBinData(cur.BinData);
            FS.NextToken();
            return true;
        }
        FS.MsgAtPos(TYDSMsgError_ValueExpected, cur.PosBeg);
        FS.SkipToInstrEnd(true);
        return false;
    }

    TYDSScanner& FS;
};

std::string ScalarText(const TYDSScalar& v) {
    switch (v.Kind) {
    case TYDSScalar::TKind::Integer:
        return std::to_string(v.Int);
    case TYDSScalar::TKind::Float:
        return YDSFloatToExactStr(v.Float);
    case TYDSScalar::TKind::String:
        return YDSQuoteStr(v.Text);
    case TYDSScalar::TKind::Identifier:
        return v.Text;
    case TYDSScalar::TKind::BinData: {
        static const char digits[] = "0123456789ABCDEF";
        std::string text = "$";
        for (const std::uint8_t b : v.Bytes) {
            text += digits[b >> 4];
            text += digits[b & 15];
        }
        return text;
    }
    }
    return {};
}

void WriteItems(TYDSWriter& w, const TYDSNode& node, int depth) {
    for (const TYDSNode& item : node.Items) {
        if (item.IsDef) {
            if (depth >= YDSMaxTreeDepth) {
                continue; // deeper than any reader accepts
            }
            w.WriteDefStart(item.Name);
            WriteItems(w, item, depth + 1);
            w.WriteDefEnd();
        } else {
            std::string text;
            for (std::size_t i = 0; i < item.Values.size(); ++i) {
                if (i > 0) {
                    text += ", ";
                }
                text += ScalarText(item.Values[i]);
            }
            w.WriteRawValue(item.Name, text);
        }
    }
}

} // namespace

TYDSNode ReadYDSTree(std::string_view ansiText, const std::string& fileName) {
    TYACMsgList messages(0, 1);
    TYDSScanner scanner(messages, std::string(ansiText), fileName);
    scanner.NextToken();
    TYDSNode root;
    root.IsDef = true;
    TTreeReader(scanner).ReadItems(root, 0, scanner.CurToken().PosBeg);
    scanner.Finish();
    return root;
}

std::optional<TYDSNode> TryReadYDSTree(std::string_view ansiText, std::optional<EYAC>* error) {
    try {
        return ReadYDSTree(ansiText);
    } catch (const EYAC& e) {
        if (error != nullptr) {
            *error = e;
        }
        return std::nullopt;
    }
}

std::string WriteYDSTree(const TYDSNode& root) {
    TYDSWriter w;
    WriteItems(w, root, 0);
    return w.TakeBytes();
}

} // namespace yac
