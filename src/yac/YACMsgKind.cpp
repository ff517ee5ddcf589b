/*
 * Looks up a message kind's name in the library language catalogue, for the current or an explicit
 * language, and answers kind tests by walking this kind's base chain and comparing object
 * addresses.
 */
#include "yac/YACMsgKind.h"

#include "yac/YACLang.h"

namespace yac {

std::string TYACMsgKind::AsString() const {
    return LibLangManager().GetStr(FSection, FKey);
}

std::string TYACMsgKind::AsStringFor(const std::string& ALangID) const {
    return LibLangManager().GetStrFor(ALangID, FSection, FKey);
}

bool TYACMsgKind::IsA(const TYACMsgKind& AKind) const {
    for (const TYACMsgKind* k = this; k != nullptr; k = k->FBase) {
        if (k == &AKind) {
            return true;
        }
    }
    return false;
}

bool TYACMsgKind::IsAnyOf(std::initializer_list<const TYACMsgKind*> AKinds) const {
    for (const TYACMsgKind* k : AKinds) {
        if (k != nullptr && IsA(*k)) {
            return true;
        }
    }
    return false;
}

} // namespace yac
