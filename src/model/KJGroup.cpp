/*
 * Keeps named groups of levels for one attribute of a TKJConj, and reads and writes them as text
 * definitions through the yac scanner and writer. Each TKJAttrGroup stores an attribute index and
 * named items, and each item stores level indices into that attribute. On disk, levels are kept as
 * level IDs, so loading and saving both need the conj to convert between IDs and indices.
 * TKJAttrGroupList owns its groups through unique_ptr, so a group keeps its address when the list
 * is swapped or other groups are erased.
 */
#include "model/KJGroup.h"

#include <algorithm>

#include "model/KJConj.h"
#include "yac/YACClasses.h"
#include "yac/YDSScanner.h"
#include "yac/YDSWriter.h"

namespace kj {

bool TKJAttrGroupItem::IsAttrUsed(int ALvlIdx) const {
    return std::find(FAttrArr.begin(), FAttrArr.end(), ALvlIdx) != FAttrArr.end();
}

// FAttrArr is only replaced after ThrowIfFailed passes. If AAttrIdx names no attribute, the item
// loads with no levels.
void TKJAttrGroupItem::LoadStream(yac::TYDSScanner& AScanner, const TKJConj& AConj, int AAttrIdx) {
    AScanner.AcceptValueString("Name", FName);
    yac::TYDSStringList ids;
    AScanner.AcceptValueStringList("AttrLvlIDs", ids);
    AScanner.AcceptDefEndInstrSep();
    AScanner.ThrowIfFailed();
    FAttrArr.clear();
    const TKJConjAttr* attr = AConj.At(AAttrIdx);
    if (attr == nullptr) {
        return;
    }
    for (const std::string& id : ids.Values()) {
        // The default of -1 means an ID unknown to the attribute is dropped rather than stored.
        const int lvl = attr->GetLvlIdxByID(id, -1);
        if (lvl >= 0) {
            FAttrArr.push_back(lvl);
        }
    }
}

void TKJAttrGroupItem::SaveStream(yac::TYDSWriter& AWriter, const TKJConj& AConj, int AAttrIdx) const {
    AWriter.WriteDefStart("AttrGroupItem");
    AWriter.WriteStringValue("Name", FName);
    std::vector<std::string> ids;
    if (const TKJConjAttr* attr = AConj.At(AAttrIdx)) {
        for (const int lvl : FAttrArr) {
            // Indices outside the attribute's level range are skipped, so a save then load can
            // leave fewer levels than were in memory.
            if (lvl >= 0 && static_cast<std::size_t>(lvl) < attr->FLvlIDs.size()) {
                ids.push_back(attr->FLvlIDs[static_cast<std::size_t>(lvl)]);
            }
        }
    }
    AWriter.WriteStringListValue("AttrLvlIDs", ids);
    AWriter.WriteDefEnd();
}

TKJAttrGroupItem* TKJAttrGroup::Item(int AIdx) const {
    // Callers must check for null, which stands for any index outside 0..ItemCount()-1.
    if (AIdx < 0 || AIdx >= ItemCount()) {
        return nullptr;
    }
    return const_cast<TKJAttrGroupItem*>(&FItems[static_cast<std::size_t>(AIdx)]);
}

TKJAttrGroupItem& TKJAttrGroup::AddItem(std::string AName) {
    FItems.push_back(TKJAttrGroupItem{std::move(AName), {}});
    // The reference points into FItems and can be invalidated by the next AddItem.
    return FItems.back();
}

void TKJAttrGroup::DeleteItem(int AIdx) {
    if (yac::Expects(Item(AIdx) != nullptr, "TKJAttrGroup::DeleteItem: index")) {
        FItems.erase(FItems.begin() + AIdx);
    }
}

// Returns the first matching item, or -1 when no item uses the level.
int TKJAttrGroup::FirstItemWith(int ALvlIdx) const {
    for (int i = 0; i < ItemCount(); ++i) {
        if (FItems[static_cast<std::size_t>(i)].IsAttrUsed(ALvlIdx)) {
            return i;
        }
    }
    return -1;
}

void TKJAttrGroup::LoadStream(yac::TYDSScanner& AScanner, const TKJConj& AConj) {
    AScanner.AcceptValueString("Name", FName);
    AScanner.AcceptValueInteger("AttrIdx", FAttrIdx);
    AScanner.ThrowIfFailed();
    FItems.clear();
    // Nested AttrGroupItem definitions are read until the group's definition ends. Anything else
    // is reported through UnexpectedInDef and ends the loop.
    while (!AScanner.AcceptDefEnd()) {
        if (AScanner.AcceptDef("AttrGroupItem")) {
            TKJAttrGroupItem item;
            // Items receive this group's FAttrIdx, so the attribute index must be read before any
            // item.
            item.LoadStream(AScanner, AConj, FAttrIdx);
            FItems.push_back(std::move(item));
        } else {
            AScanner.UnexpectedInDef();
            break;
        }
    }
    AScanner.ExpectInstrSep();
    AScanner.ThrowIfFailed();
}

void TKJAttrGroup::SaveStream(yac::TYDSWriter& AWriter, const TKJConj& AConj) const {
    AWriter.WriteDefStart("AttrGroup");
    AWriter.WriteStringValue("Name", FName);
    AWriter.WriteIntegerValue("AttrIdx", FAttrIdx);
    for (const auto& item : FItems) {
        item.SaveStream(AWriter, AConj, FAttrIdx);
    }
    AWriter.WriteDefEnd();
}

TKJAttrGroup* TKJAttrGroupList::At(int AIdx) const {
    if (AIdx < 0 || AIdx >= Count()) {
        return nullptr;
    }
    return FItems[static_cast<std::size_t>(AIdx)].get();
}

TKJAttrGroup& TKJAttrGroupList::Add(std::string AName, int AAttrIdx) {
    auto group = std::make_unique<TKJAttrGroup>();
    group->FName = std::move(AName);
    group->FAttrIdx = AAttrIdx;
    FItems.push_back(std::move(group));
    return *FItems.back();
}

void TKJAttrGroupList::Delete(int AIdx) {
    if (yac::Expects(At(AIdx) != nullptr, "TKJAttrGroupList::Delete: index")) {
        FItems.erase(FItems.begin() + AIdx);
    }
}

// Swaps the two groups rather than shifting the ones between them. For example, AIdx 0 with ADelta
// 2 exchanges groups 0 and 2 and leaves 1 in place. Nothing changes if either index is out of
// range.
bool TKJAttrGroupList::Move(int AIdx, int ADelta) {
    const int to = AIdx + ADelta;
    if (At(AIdx) == nullptr || At(to) == nullptr) {
        return false;
    }
    std::swap(FItems[static_cast<std::size_t>(AIdx)], FItems[static_cast<std::size_t>(to)]);
    return true;
}

// Unlike FirstItemWith, this keeps the last matching item. It returns 0 when the group is missing
// or nothing matches, which looks the same as a match on item 0.
int TKJAttrGroupList::GetGroupItemIdx(int AGroupIdx, int AAttr0Idx) const {
    const TKJAttrGroup* group = At(AGroupIdx);
    int result = 0;
    if (group != nullptr) {
        for (int i = 0; i < group->ItemCount(); ++i) {
            if (group->Item(i)->IsAttrUsed(AAttr0Idx)) {
                result = i;
            }
        }
    }
    return result;
}

void TKJAttrGroupList::LoadStream(yac::TYDSScanner& AScanner, const TKJConj& AConj) {
    // Groups are built in a local vector, so a failed load throws before FItems is replaced.
    std::vector<std::unique_ptr<TKJAttrGroup>> groups;
    while (!AScanner.AcceptDefEnd()) {
        if (AScanner.AcceptDef("AttrGroup")) {
            auto group = std::make_unique<TKJAttrGroup>();
            group->LoadStream(AScanner, AConj);
            groups.push_back(std::move(group));
        } else {
            AScanner.UnexpectedInDef();
            break;
        }
    }
    AScanner.ExpectInstrSep();
    AScanner.ThrowIfFailed();
    FItems = std::move(groups);
}

void TKJAttrGroupList::SaveStream(yac::TYDSWriter& AWriter, const TKJConj& AConj) const {
    // Only the groups are written; the enclosing definition that LoadStream expects to end is left
    // to the caller.
    for (const auto& group : FItems) {
        group->SaveStream(AWriter, AConj);
    }
}

} // namespace kj
