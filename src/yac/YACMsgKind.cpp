#include "yac/YACMsgKind.h"

#include "yac/YACLang.h"

namespace yac {

std::string TYACMsgKind::AsString() const {
    return LibLangManager().GetStr(FSection, FKey);
}

std::string TYACMsgKind::AsStringFor(const std::string& langID) const {
    return LibLangManager().GetStrFor(langID, FSection, FKey);
}

bool TYACMsgKind::IsA(const TYACMsgKind& kind) const {
    for (const TYACMsgKind* k = this; k != nullptr; k = k->FBase) {
        if (k == &kind) {
            return true;
        }
    }
    return false;
}

bool TYACMsgKind::IsAnyOf(std::initializer_list<const TYACMsgKind*> kinds) const {
    for (const TYACMsgKind* k : kinds) {
        if (k != nullptr && IsA(*k)) {
            return true;
        }
    }
    return false;
}

} // namespace yac
