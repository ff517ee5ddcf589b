#pragma once

#include <memory>
#include <utility>
#include <vector>

// A list of objects owned one by one, copied deeply: the objects keep their addresses while the list
// changes (editors hold them), and may be of several kinds. A copy of the list holds a copy of every
// object (T::Clone() where T has one, for the kinds, else T's copy constructor), so a class holding
// such a list keeps the compiler's copy and move members instead of listing its fields by hand.
namespace kj {

template <typename T>
class TKJOwnedList : public std::vector<std::unique_ptr<T>> {
    using TBase = std::vector<std::unique_ptr<T>>;

public:
    TKJOwnedList() = default;
    TKJOwnedList(const TKJOwnedList& AOther) : TBase() {
        this->reserve(AOther.size());
        for (const auto& item : AOther) {
            this->push_back(CopyOf(*item));
        }
    }
    TKJOwnedList& operator=(const TKJOwnedList& AOther) {
        if (this != &AOther) {
            TKJOwnedList copy(AOther);
            TBase::operator=(std::move(copy));
        }
        return *this;
    }
    TKJOwnedList(TKJOwnedList&&) noexcept = default;
    TKJOwnedList& operator=(TKJOwnedList&&) noexcept = default;
    ~TKJOwnedList() = default;

private:
    static std::unique_ptr<T> CopyOf(const T& AItem) {
        if constexpr (requires { AItem.Clone(); }) {
            return AItem.Clone();
        } else {
            return std::make_unique<T>(AItem);
        }
    }
};

} // namespace kj
