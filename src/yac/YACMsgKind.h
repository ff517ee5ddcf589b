#pragma once

#include <initializer_list>
#include <string>

namespace yac {

// The kind of a diagnostic message. Kinds form a small derivation tree (the fatal-error kind derives
// from the error kind), and every kind test is a derivation test: `IsA(TYACMsgKind_Error)` holds for
// fatal errors too. Each kind is one constant object below, compared by address.
class TYACMsgKind {
public:
    constexpr TYACMsgKind(const char* AId, const char* ASection, const char* AKey, const TYACMsgKind* ABase)
        : FID(AId), FSection(ASection), FKey(AKey), FBase(ABase) {}
    TYACMsgKind(const TYACMsgKind&) = delete;
    TYACMsgKind& operator=(const TYACMsgKind&) = delete;

    // Short code written into message ids: "E", "FE", "W", "H".
    const char* ID() const { return FID; }
    // The kind's name in the library language (catalogue section "YACMsgKind").
    std::string AsString() const;
    // The same in an explicit library language ("pl", "en").
    std::string AsStringFor(const std::string& ALangID) const;
    const char* Section() const { return FSection; }
    const char* Key() const { return FKey; }
    const TYACMsgKind* Base() const { return FBase; }

    // True when this kind is `kind` or derives from it.
    bool IsA(const TYACMsgKind& AKind) const;
    // True when this kind derives from one of `kinds`.
    bool IsAnyOf(std::initializer_list<const TYACMsgKind*> AKinds) const;

private:
    const char* FID;
    const char* FSection;
    const char* FKey;
    const TYACMsgKind* FBase;
};

inline constexpr TYACMsgKind TYACMsgKind_Error{"E", "YACMsgKind", "Error", nullptr};
inline constexpr TYACMsgKind TYACMsgKind_FatalError{"FE", "YACMsgKind", "FatalError", &TYACMsgKind_Error};
// Kinds that do not count as errors (no reader of this system records them; they exist so that the
// message limits can hold and drop non-error messages).
inline constexpr TYACMsgKind TYACMsgKind_Warning{"W", "YACMsgKind", "Warning", nullptr};
inline constexpr TYACMsgKind TYACMsgKind_Hint{"H", "YACMsgKind", "Hint", nullptr};

} // namespace yac
