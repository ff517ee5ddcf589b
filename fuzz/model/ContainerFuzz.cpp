// Hostile bytes as a project container: every block lookup must end in a block, false or a
// yac::EYAC, never a crash, a hang, an out-of-bounds read or an allocation beyond the input's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/files/KJBinFile.h"
#include "model/files/KJFileKinds.h"
#include "xr/XRAppVersion.h"
#include "yac/YACClasses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static const std::string password = xr::TXRAppVersion::Viewer().FAppPass;
    static const std::string projectID = kj::ProjectFileID();
    const std::string_view bytes(ASize == 0 ? "" : reinterpret_cast<const char*>(AData), ASize);
    const std::uint8_t ids[] = {kj::kBlockDefinitions, kj::kBlockData,   kj::kBlockLogo,
                                kj::kBlockInfo,        kj::kBlockInfoEN, static_cast<std::uint8_t>(ASize)};
    for (const std::uint8_t id : ids) {
        std::string out = "kept";
        try {
            if (kj::TKJBinFile::ExtractBlockFromBytes(bytes, out, id, password, projectID, false, "fuzz.ztw")) {
                // A block's plaintext is never longer than the container.
                if (out.size() > ASize) {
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
    }
    return 0;
}
