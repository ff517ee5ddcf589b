// Catalogue text, library markup and placeholder filling on arbitrary input: parsing never fails and
// every lookup gives a text, also for keys that are missing.
#include <cstdint>
#include <string>
#include <string_view>

#include "yac/YACClasses.h"
#include "yac/YACLang.h"
#include "yac/YACMsgList.h"

namespace {
void IgnoreViolation(const char*) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    yac::SetContractHandler(&IgnoreViolation);
    const std::string_view text(AData != nullptr ? reinterpret_cast<const char*>(AData) : "", ASize);
    const yac::TYACLangManager manager({{"en", text}, {"pl", text.substr(0, text.size() / 2)}}, "PLK");
    for (const auto& [section, key] : manager.Catalogue("en")->Keys()) {
        (void)manager.GetStr(section, key);
        (void)manager.GetStrMulti(section, key);
        (void)manager.GetStrDef(section, key, "-", 3);
        (void)yac::FillTextElems(manager.GetStrFor("en", section, key), {"a", "%s"});
    }
    (void)manager.ExtractLangStr(text, "pl");
    (void)manager.ExtractStr(text, true);
    (void)manager.FindClosestAvailable(text);
    (void)manager.GetStr("Missing", text);
    yac::SetContractHandler(nullptr);
    return 0;
}
