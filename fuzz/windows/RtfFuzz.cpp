// Any bytes through the survey-description reader: it must return a document, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "windows/common/KJVRtfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string_view text =
        AData == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(AData), ASize);
    const kjv::TKJVRtfDocument doc = kjv::TKJVRtfReader::Read(text);
    // The output stays proportional to the input.
    if (static_cast<size_t>(doc.FPlainText.size()) > text.size() + 1) {
        __builtin_trap();
    }
    return 0;
}
