#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace yac {
class TYDSScanner;
class TYDSWriter;
} // namespace yac

// Product groups: named classifications of the levels of one attribute (in practice the brands) into
// named items. The simulation adds up the shares of the offers per item.
namespace kj {

class TKJConj;

class TKJAttrGroupItem {
public:
    TKJAttrGroupItem() = default;
    explicit TKJAttrGroupItem(std::string AName, std::vector<int> AAttrArr = {})
        : FName(std::move(AName)), FAttrArr(std::move(AAttrArr)) {}

    std::string GetName() const; // LangStr of FName
    // Whether level ALvlIdx (a level index of the group's attribute) belongs to the item.
    bool IsAttrUsed(int ALvlIdx) const;

    // Reads the body of "AttrGroupItem" (keyword accepted): Name and AttrLvlIDs, keeping the levels of
    // attribute AAttrIdx of AConj whose identifiers match (without regard to case) and dropping the
    // identifiers that match none; then the end and separator.
    void LoadStream(yac::TYDSScanner& AScanner, const TKJConj& AConj, int AAttrIdx);
    // Writes the "AttrGroupItem" definition (levels by their identifiers).
    void SaveStream(yac::TYDSWriter& AWriter, const TKJConj& AConj, int AAttrIdx) const;

    std::string FName;         // bilingual name
    std::vector<int> FAttrArr; // level indices, in the order read or assigned
};

class TKJAttrGroup {
public:
    TKJAttrGroup() = default;
    explicit TKJAttrGroup(std::string AName, int AAttrIdx = 0) : FName(std::move(AName)), FAttrIdx(AAttrIdx) {}

    std::string GetName() const; // LangStr of FName
    int Count() const { return static_cast<int>(FItems.size()); }
    int ItemCount() const { return Count(); }
    // The first item, in item order, that contains level ALvlIdx (the simulation's rule); -1 when none.
    int FirstItemWith(int ALvlIdx) const;
    // The last item that contains level ALvlIdx (the editors' rule); -1 when none.
    int LastItemWith(int ALvlIdx) const;
    // The item at AIdx; nullptr outside the items.
    TKJAttrGroupItem* At(int AIdx);
    const TKJAttrGroupItem* At(int AIdx) const;
    TKJAttrGroupItem& Add(TKJAttrGroupItem AItem);
    bool Delete(int AIdx);
    // Moves item AIdx one place up (ADelta -1) or down (+1); false when it cannot move.
    bool MoveItem(int AIdx, int ADelta);
    // Assigns the levels to the items: level l goes to item AItemOfLevel[l] (none when it is not an
    // item index), and every item's level list becomes the ascending list of its levels. Levels beyond
    // AItemOfLevel belong to no item afterwards. Within the group a level is then in one item at most.
    void SetLevelItems(const std::vector<int>& AItemOfLevel);

    // Reads the body of "AttrGroup" (keyword accepted): Name, AttrIdx, the items, end and separator.
    void LoadStream(yac::TYDSScanner& AScanner, const TKJConj& AConj);
    void SaveStream(yac::TYDSWriter& AWriter, const TKJConj& AConj) const;

    std::string FName;
    int FAttrIdx = 0;
    std::vector<TKJAttrGroupItem> FItems;
};

// The ordered list of the product groups.
class TKJAttrGroupList {
public:
    int Count() const { return static_cast<int>(FGroups.size()); }
    bool Empty() const { return FGroups.empty(); }
    // The group at AIdx; nullptr outside the groups.
    TKJAttrGroup* At(int AIdx);
    const TKJAttrGroup* At(int AIdx) const;
    TKJAttrGroup& Add(TKJAttrGroup AGroup);
    bool Delete(int AIdx);
    // Moves group AIdx one place up (ADelta -1) or down (+1); false when it cannot move.
    bool Move(int AIdx, int ADelta);
    void Clear() { FGroups.clear(); }

    // The index of the item of group AGroupIdx that contains level AAttr0Idx: the last such item; 0 when
    // none does (or the group does not exist).
    int GetGroupItemIdx(int AGroupIdx, int AAttr0Idx) const;

    // Reads "AttrGroup" definitions until the end of the enclosing definition, then its separator. The
    // list is replaced only when the whole text reads; otherwise it stays as it was (yac::EYAC raised).
    void LoadStream(yac::TYDSScanner& AScanner, const TKJConj& AConj);
    // Writes one "AttrGroup" definition per group, in list order (the enclosing definition is the
    // caller's).
    void SaveStream(yac::TYDSWriter& AWriter, const TKJConj& AConj) const;

    std::vector<TKJAttrGroup> FGroups;
};

} // namespace kj
