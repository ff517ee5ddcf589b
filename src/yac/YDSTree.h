#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yac/YACClasses.h"
#include "yac/YACTextPos.h"

// A generic definition tree: any definition text read without knowing its schema. Used to check that a
// text is well-formed (tests, fuzzing, tools) and to compare what was written with what is read back.
namespace yac {

// One value element.
struct TYDSScalar {
    enum class TKind { Integer, Float, String, Identifier, BinData };

    TKind FKind = TKind::Integer;
    std::int32_t FInt = 0;
    double FFloat = 0.0;
    std::string FText; // String: the content (UTF-8, as read); Identifier: lower-cased, parts joined by "@"
    std::vector<std::uint8_t> FBytes;

    static TYDSScalar MakeInteger(std::int32_t AV);
    static TYDSScalar MakeFloat(double AV);
    static TYDSScalar MakeString(std::string AV);
    static TYDSScalar MakeIdentifier(std::string AV);
    static TYDSScalar MakeBinData(std::vector<std::uint8_t> AV);

    friend bool operator==(const TYDSScalar&, const TYDSScalar&) = default;
};

// A node is an entry (`Name = v1, v2;`, Values non-empty) or a definition (`Set Name … End;`, with its
// items in text order). The root is a definition with an empty name holding the top-level items.
struct TYDSNode {
    std::string FName;
    bool FIsDef = false;
    std::vector<TYDSScalar> FValues; // entry
    std::vector<TYDSNode> FItems;    // definition
    int FLine = 0;                   // where the name stands (reading only; not compared)
    int FCol = 0;

    static TYDSNode MakeEntry(std::string AName, std::vector<TYDSScalar> AValues);
    static TYDSNode MakeDef(std::string AName, std::vector<TYDSNode> AItems = {});

    // Structural equality (names compared case-insensitively, positions ignored).
    friend bool operator==(const TYDSNode& AA, const TYDSNode& AB);
};

// Definitions nest at most this deep (deeper text is refused with TYDSMsgError_NestingTooDeep).
inline constexpr int kYDSMaxTreeDepth = 64;

// Reads a whole definition text (Windows-1250 bytes) as a tree. Any problem raises EMsgList_FatalError
// (a yac::EYAC) with the message in both languages, the file name, line and column. Never reads out of
// bounds, never loops, and bounds its recursion.
TYDSNode ReadYDSTree(std::string_view AAnsiText, const std::string& AFileName = {});
// The same, returning the error instead of raising it.
std::optional<TYDSNode> TryReadYDSTree(std::string_view AAnsiText, std::optional<EYAC>* AError = nullptr);
// Writes the root's items as definition text (Windows-1250, CR LF) with TYDSWriter; floats in their
// exact shortest form, so the text reads back as an equal tree.
std::string WriteYDSTree(const TYDSNode& ARoot);

} // namespace yac
