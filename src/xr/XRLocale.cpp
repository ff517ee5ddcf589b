/*
 * Keeps one process-wide decimal mark in an atomic char; any mark other than ',' is stored as '.'.
 */
#include "xr/XRLocale.h"

#include <atomic>

namespace xr {
namespace {
std::atomic<char> gDecimalMark{'.'};
} // namespace

char DecimalMark() {
    return gDecimalMark.load(std::memory_order_relaxed);
}

void SetDecimalMark(char AMark) {
    gDecimalMark.store(AMark == ',' ? ',' : '.', std::memory_order_relaxed);
}

} // namespace xr
