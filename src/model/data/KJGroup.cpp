/*
 * Sorts the levels of one attribute into named items: an item holds level indices, a group holds
 * its attribute index and its ordered items, and the list holds the groups. Level indices are kept
 * in memory but written as the attribute's level identifiers, so saving and reading map indices to
 * identifiers and back through the model; any that do not resolve are dropped. The list swaps in
 * the groups it reads only after the whole text reads, and the editors move items and groups by
 * one place at a time.
 */
#include "model/data/KJGroup.h"

#include <algorithm>
#include <utility>

#include "model/data/KJConj.h"
#include "yac/YACLangStr.h"
#include "yac/YDSScanner.h"
#include "yac/YDSWriter.h"

namespace kj {

// ---------------------------------------------------------------------------------------------------
// TKJAttrGroupItem

std::string TKJAttrGroupItem::GetName() const {
    return yac::LangStr(FName);
}

bool TKJAttrGroupItem::IsAttrUsed(int ALvlIdx) const {
    return std::find(FAttrArr.begin(), FAttrArr.end(), ALvlIdx) != FAttrArr.end();
}

void TKJAttrGroupItem::LoadStream(yac::TYDSScanner& AScanner, const TKJConj& AConj, int AAttrIdx) {
    AScanner.AcceptValueString("Name", FName);
    yac::TYDSStringList ids;
    AScanner.AcceptValueStringList("AttrLvlIDs", ids);
    // A failed Name or AttrLvlIDs read stops here, before the item's levels are changed.
    AScanner.ThrowIfFailed();
    // Levels are rebuilt from scratch; when attribute AAttrIdx does not exist, the item ends with
    // no levels.
    FAttrArr.clear();
    if (const TKJConjAttr* attr = AConj.At(AAttrIdx)) {
        for (int i = 0; i < ids.Count(); ++i) {
            // An empty identifier names no level (it is the written form of an item without levels,
            // and would otherwise match the levels of a project that gives no identifiers).
            if (ids.At(i).empty()) {
                continue;
            }
            // An identifier that matches no level is dropped; an identifier repeated in the list
            // is added again each time it matches.
            const int lvl = attr->GetLvlIdxByID(ids.At(i), -1);
            if (lvl >= 0) {
                FAttrArr.push_back(lvl);
            }
        }
    }
    AScanner.AcceptDefEndInstrSep();
}

void TKJAttrGroupItem::SaveStream(yac::TYDSWriter& AWriter, const TKJConj& AConj, int AAttrIdx) const {
    AWriter.WriteDefStart("AttrGroupItem");
    AWriter.WriteStringValue("Name", FName);
    std::vector<std::string> ids;
    if (const TKJConjAttr* attr = AConj.At(AAttrIdx)) {
        // Only indices inside the attribute's level list are written, so an index beyond it is
        // lost on the next read; with no such attribute, an empty list is written.
        for (int lvl : FAttrArr) {
            const auto l = static_cast<std::size_t>(lvl);
            if (lvl >= 0 && l < attr->FLvlIDs.size()) {
                ids.push_back(attr->FLvlIDs[l]);
            }
        }
    }
    AWriter.WriteStringListValue("AttrLvlIDs", ids);
    AWriter.WriteDefEnd();
}

// ---------------------------------------------------------------------------------------------------
// TKJAttrGroup

std::string TKJAttrGroup::GetName() const {
    return yac::LangStr(FName);
}

// FirstItemWith and LastItemWith differ only when a level sits in several items. Example: level 2
// in items 0 and 3 gives 0 here and 3 from LastItemWith.
int TKJAttrGroup::FirstItemWith(int ALvlIdx) const {
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i].IsAttrUsed(ALvlIdx)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int TKJAttrGroup::LastItemWith(int ALvlIdx) const {
    // Counting i down from the size and reading i - 1 avoids an unsigned index below 0 when there
    // are no items.
    for (std::size_t i = FItems.size(); i > 0; --i) {
        if (FItems[i - 1].IsAttrUsed(ALvlIdx)) {
            return static_cast<int>(i - 1);
        }
    }
    return -1;
}

TKJAttrGroupItem* TKJAttrGroup::At(int AIdx) {
    return AIdx >= 0 && static_cast<std::size_t>(AIdx) < FItems.size() ? &FItems[static_cast<std::size_t>(AIdx)]
                                                                       : nullptr;
}

const TKJAttrGroupItem* TKJAttrGroup::At(int AIdx) const {
    return AIdx >= 0 && static_cast<std::size_t>(AIdx) < FItems.size() ? &FItems[static_cast<std::size_t>(AIdx)]
                                                                       : nullptr;
}

TKJAttrGroupItem& TKJAttrGroup::Add(TKJAttrGroupItem AItem) {
    FItems.push_back(std::move(AItem));
    return FItems.back();
}

bool TKJAttrGroup::Delete(int AIdx) {
    if (At(AIdx) == nullptr) {
        return false;
    }
    FItems.erase(FItems.begin() + AIdx);
    return true;
}

bool TKJAttrGroup::MoveItem(int AIdx, int ADelta) {
    const int target = AIdx + ADelta;
    // Only a step of exactly one place is accepted, and both positions must hold items, so moving
    // item 0 by -1 returns false.
    if ((ADelta != 1 && ADelta != -1) || At(AIdx) == nullptr || At(target) == nullptr) {
        return false;
    }
    std::swap(FItems[static_cast<std::size_t>(AIdx)], FItems[static_cast<std::size_t>(target)]);
    return true;
}

void TKJAttrGroup::SetLevelItems(const std::vector<int>& AItemOfLevel) {
    // Every item is emptied first, so levels absent from AItemOfLevel end up in no item.
    for (auto& item : FItems) {
        item.FAttrArr.clear();
    }
    // Levels are visited in ascending order, so each item's list comes out ascending. Example: {1,
    // -1, 1, 0} gives item 0 the level 3, item 1 the levels 0 and 2, and level 1 no item.
    for (std::size_t lvl = 0; lvl < AItemOfLevel.size(); ++lvl) {
        if (TKJAttrGroupItem* item = At(AItemOfLevel[lvl])) {
            item->FAttrArr.push_back(static_cast<int>(lvl));
        }
    }
}

void TKJAttrGroup::LoadStream(yac::TYDSScanner& AScanner, const TKJConj& AConj) {
    AScanner.AcceptValueString("Name", FName);
    // AttrIdx is read before the items because each item resolves its identifiers against that
    // attribute.
    AScanner.AcceptValueInteger("AttrIdx", FAttrIdx);
    // The items are cleared before reading, unlike the list, which reads into a local vector
    // first.
    FItems.clear();
    while (!AScanner.AcceptDefEnd()) {
        // Anything but an AttrGroupItem definition is reported and ends the loop.
        if (!AScanner.AcceptDef("AttrGroupItem")) {
            AScanner.UnexpectedInDef();
            break;
        }
        TKJAttrGroupItem item;
        item.LoadStream(AScanner, AConj, FAttrIdx);
        FItems.push_back(std::move(item));
    }
    AScanner.ExpectInstrSep();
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

// ---------------------------------------------------------------------------------------------------
// TKJAttrGroupList

TKJAttrGroup* TKJAttrGroupList::At(int AIdx) {
    return AIdx >= 0 && static_cast<std::size_t>(AIdx) < FGroups.size() ? &FGroups[static_cast<std::size_t>(AIdx)]
                                                                        : nullptr;
}

const TKJAttrGroup* TKJAttrGroupList::At(int AIdx) const {
    return AIdx >= 0 && static_cast<std::size_t>(AIdx) < FGroups.size() ? &FGroups[static_cast<std::size_t>(AIdx)]
                                                                        : nullptr;
}

TKJAttrGroup& TKJAttrGroupList::Add(TKJAttrGroup AGroup) {
    FGroups.push_back(std::move(AGroup));
    return FGroups.back();
}

bool TKJAttrGroupList::Delete(int AIdx) {
    if (At(AIdx) == nullptr) {
        return false;
    }
    FGroups.erase(FGroups.begin() + AIdx);
    return true;
}

bool TKJAttrGroupList::Move(int AIdx, int ADelta) {
    const int target = AIdx + ADelta;
    if ((ADelta != 1 && ADelta != -1) || At(AIdx) == nullptr || At(target) == nullptr) {
        return false;
    }
    std::swap(FGroups[static_cast<std::size_t>(AIdx)], FGroups[static_cast<std::size_t>(target)]);
    return true;
}

int TKJAttrGroupList::GetGroupItemIdx(int AGroupIdx, int AAttr0Idx) const {
    const TKJAttrGroup* group = At(AGroupIdx);
    if (group == nullptr) {
        return 0;
    }
    // LastItemWith's -1 is raised to 0, so a level in no item maps to item 0. Example: level 5 in
    // items 1 and 2 gives 2.
    return std::max(group->LastItemWith(AAttr0Idx), 0);
}

void TKJAttrGroupList::LoadStream(yac::TYDSScanner& AScanner, const TKJConj& AConj) {
    // Groups are read into a local vector, and FGroups is replaced only after ThrowIfFailed
    // passes.
    std::vector<TKJAttrGroup> groups;
    while (!AScanner.AcceptDefEnd()) {
        if (!AScanner.AcceptDef("AttrGroup")) {
            AScanner.UnexpectedInDef();
            break;
        }
        TKJAttrGroup group;
        group.LoadStream(AScanner, AConj);
        groups.push_back(std::move(group));
    }
    AScanner.ExpectInstrSep();
    AScanner.ThrowIfFailed();
    FGroups = std::move(groups);
}

void TKJAttrGroupList::SaveStream(yac::TYDSWriter& AWriter, const TKJConj& AConj) const {
    for (const auto& group : FGroups) {
        // Only the groups are written; the enclosing definition is left to the caller.
        group.SaveStream(AWriter, AConj);
    }
}

} // namespace kj
