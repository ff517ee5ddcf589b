#include "xr/XRAtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "yac/YACClasses.h"

namespace xr {

namespace {

namespace fs = std::filesystem;

struct TWriteFailure {
    std::string step; // bilingual, e.g. "[PL]tworzenie pliku tymczasowego[EN]creating the temporary file"
    int error = 0;    // errno
};

std::string Describe(const TWriteFailure& failure) {
    const std::string cause = std::strerror(failure.error);
    const std::string pl = failure.step.substr(4, failure.step.find("[EN]") - 4);
    const std::string en = failure.step.substr(failure.step.find("[EN]") + 4);
    return "[PL]Nie można zapisać pliku (" + pl + ": " + cause + "). Poprzednia wersja pliku pozostała bez zmian." +
           "[EN]Cannot write the file (" + en + ": " + cause + "). The previous version of the file is unchanged.";
}

// The file that is really replaced: the target of a symbolic link, so the link survives.
fs::path ResolveTarget(const fs::path& path) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        fs::path resolved = fs::canonical(path, ec);
        if (!ec) {
            return resolved;
        }
    }
    return path;
}

// Opens a new, not yet existing file beside the target; its name is hidden and unique.
int CreateTemporary(const fs::path& target, std::string& tempName) {
    static std::atomic<unsigned> counter{0};
    std::random_device device;
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Built piece by piece: a chain of + here trips a false -Wrestrict in GCC 12 at -O3.
        std::string name = ".";
        name += target.filename().string();
        name += ".tmp-";
        name += std::to_string(::getpid());
        name += '-';
        name += std::to_string(counter++);
        name += '-';
        name += std::to_string(device() % 1000000u);
        tempName = (folder / name).string();
        const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void SyncFolder(const fs::path& target) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // best effort: the rename has happened either way
        ::close(fd);
    }
}

// Empty optional-like result: step empty means success.
TWriteFailure WriteAtomically(const fs::path& path, std::string_view bytes) {
    const fs::path target = ResolveTarget(path);
    std::string tempName;
    const int fd = CreateTemporary(target, tempName);
    if (fd < 0) {
        return {"[PL]tworzenie pliku tymczasowego[EN]creating the temporary file", errno};
    }
    auto fail = [&](const char* step) {
        const TWriteFailure failure{step, errno};
        ::close(fd);
        ::unlink(tempName.c_str());
        return failure;
    };
    // A replaced file keeps its permissions.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) {
            errno = EISDIR;
            return fail("[PL]sprawdzanie pliku docelowego[EN]checking the target file");
        }
        ::fchmod(fd, old.st_mode & 07777);
    }
    if (!WriteAll(fd, bytes.data(), bytes.size())) {
        return fail("[PL]zapis danych[EN]writing the data");
    }
    if (::fsync(fd) != 0) {
        return fail("[PL]zapis na dysk[EN]flushing to disk");
    }
    if (::close(fd) != 0) {
        const TWriteFailure failure{"[PL]zamykanie pliku[EN]closing the file", errno};
        ::unlink(tempName.c_str());
        return failure;
    }
    if (::rename(tempName.c_str(), target.c_str()) != 0) {
        const TWriteFailure failure{"[PL]zamiana starego pliku na nowy[EN]replacing the old file", errno};
        ::unlink(tempName.c_str());
        return failure;
    }
    SyncFolder(target);
    return {};
}

} // namespace

bool WriteFileAtomically(const std::filesystem::path& APath, std::string_view ABytes, std::string* AError) {
    const TWriteFailure failure = WriteAtomically(APath, ABytes);
    if (failure.step.empty()) {
        return true;
    }
    if (AError != nullptr) {
        const std::string text = Describe(failure);
        const std::string name = APath.string();
        // Put the file name into both languages.
        const auto en = text.find("[EN]");
        *AError = text.substr(0, en) + " Plik: " + name + "." + text.substr(en) + " File: " + name + ".";
    }
    return false;
}

void WriteFileAtomicallyOrThrow(const std::filesystem::path& APath, std::string_view ABytes) {
    const TWriteFailure failure = WriteAtomically(APath, ABytes);
    if (!failure.step.empty()) {
        throw yac::EYAC(Describe(failure), APath.string());
    }
}

} // namespace xr
