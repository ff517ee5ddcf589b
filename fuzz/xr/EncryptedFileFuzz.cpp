// Hostile bytes as an identifier-framed encrypted file (and as a bare encrypted stream): reading
// must end in a result or a yac::EYAC, never a crash, a hang or an unchecked allocation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "xr/XRAppVersion.h"
#include "xr/XRCrypt.h"
#include "xr/XRFilesID.h"
#include "yac/YACClasses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static const std::string password = xr::TXRAppVersion::Viewer().FAppPass;
    const std::string_view bytes(ASize == 0 ? "" : reinterpret_cast<const char*>(AData), ASize);
    std::string out = "kept";
    try {
        if (xr::LoadEncryptedBytes(bytes, out, password, "ORVA ZWN 1.60", false, "fuzz.zwn")) {
            // The plaintext is exactly as long as the stream after identifier and seed.
            if (out.size() != 4 + ASize - 29) {
                std::abort();
            }
        } else if (out != "kept") {
            std::abort();
        }
    } catch (const yac::EYAC&) {
        if (out != "kept") {
            std::abort();
        }
    }
    try {
        const std::string plain = xr::DecryptBytes(bytes, password);
        if (plain.size() != ASize - 16) {
            std::abort();
        }
    } catch (const yac::EYAC&) {
        if (ASize >= 16) {
            std::abort();
        }
    }
    return 0;
}
