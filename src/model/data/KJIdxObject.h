#pragma once

// Binds a column of the offer grids to what it edits: an attribute of the offers or one of their
// market-data parameters.
namespace kj {

enum class TKJIdxObjectKind { okAttr, okParam };

struct TKJIdxObject {
    int FIdx = 0; // the attribute index or the market-data parameter index
    TKJIdxObjectKind FKind = TKJIdxObjectKind::okAttr;

    static TKJIdxObject CreateWith(int AIdx, TKJIdxObjectKind AKind) { return TKJIdxObject{AIdx, AKind}; }
};

} // namespace kj
