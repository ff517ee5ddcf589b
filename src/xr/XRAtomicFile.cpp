#include "xr/XRAtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "yac/YACClasses.h"

namespace xr {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTempMarker = ".tmp-";

// "[PL]Nie można zapisać pliku (…)…[EN]Cannot write the file (…)…" for a bilingual step and errno.
std::string Describe(std::string_view AStep, int AError) {
    const std::string cause = std::strerror(AError);
    const auto en = AStep.find("[EN]");
    const std::string pl(AStep.substr(4, en - 4));
    const std::string english(AStep.substr(en + 4));
    return "[PL]Nie można zapisać pliku (" + pl + ": " + cause + "). Poprzednia wersja pliku pozostała bez zmian." +
           "[EN]Cannot write the file (" + english + ": " + cause + "). The previous version of the file is unchanged.";
}

// The message with the file name put into both languages.
std::string DescribeWithName(std::string_view AStep, int AError, const fs::path& APath) {
    const std::string text = Describe(AStep, AError);
    const std::string name = APath.string();
    const auto en = text.find("[EN]");
    return text.substr(0, en) + " Plik: " + name + "." + text.substr(en) + " File: " + name + ".";
}

// The file that is really replaced: the target of a symbolic link, so the link survives.
fs::path ResolveTarget(const fs::path& APath) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(APath, ec))) {
        fs::path resolved = fs::canonical(APath, ec);
        if (!ec) {
            return resolved;
        }
    }
    return APath;
}

fs::path FolderOf(const fs::path& ATarget) {
    return ATarget.parent_path().empty() ? fs::path(".") : ATarget.parent_path();
}

// ".NAME.tmp-"
std::string TempPrefix(const fs::path& ATarget) {
    std::string prefix = ".";
    prefix += ATarget.filename().string();
    prefix += kTempMarker;
    return prefix;
}

// True for "<digits>-<digits>-<digits>", the part of a temporary name after its prefix.
bool IsTempSuffix(std::string_view ASuffix) {
    int groups = 0;
    std::size_t digits = 0;
    for (const char c : ASuffix) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '-' && digits > 0 && groups < 2) {
            ++groups;
            digits = 0;
        } else {
            return false;
        }
    }
    return groups == 2 && digits > 0;
}

// True when the open file is still the one linked at name (a leftover cleaner may have removed it).
bool IsLinkedAs(int AFd, const std::string& AName) {
    struct stat opened {};
    struct stat linked {};
    return ::fstat(AFd, &opened) == 0 && ::lstat(AName.c_str(), &linked) == 0 && opened.st_dev == linked.st_dev &&
           opened.st_ino == linked.st_ino;
}

// Opens a new, not yet existing file beside the target, locked; its name is hidden and unique.
int CreateTemporary(const fs::path& ATarget, std::string& ATempName) {
    static std::atomic<unsigned> counter{0};
    std::random_device device;
    const fs::path folder = FolderOf(ATarget);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Built piece by piece: a chain of + here trips a false -Wrestrict in GCC 12 at -O3.
        std::string name = TempPrefix(ATarget);
        name += std::to_string(::getpid());
        name += '-';
        name += std::to_string(counter++);
        name += '-';
        name += std::to_string(device() % 1000000u);
        ATempName = (folder / name).string();
        const int fd = ::open(ATempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno != EEXIST) {
                return fd;
            }
            continue;
        }
        // Between the open and the lock another save may have taken the unlocked file for a leftover
        // and removed it; the lock waits for that save to let go, and a removed file is replaced.
        if (::flock(fd, LOCK_EX) == 0 && IsLinkedAs(fd, ATempName)) {
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

bool WriteAll(int AFd, const char* AData, std::size_t ASize) {
    while (ASize > 0) {
        const ssize_t written = ::write(AFd, AData, ASize);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        AData += written;
        ASize -= static_cast<std::size_t>(written);
    }
    return true;
}

void SyncFolder(const fs::path& ATarget) {
    const int fd = ::open(FolderOf(ATarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // best effort: the rename has happened either way
        ::close(fd);
    }
}

// Removes name when it is a regular file nobody holds locked. The lock is kept until the file is
// unlinked, so a save that created it just now waits and then sees it gone.
bool RemoveIfUnowned(const std::string& AName) {
    const int fd = ::open(AName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool removed = false;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        IsLinkedAs(fd, AName)) {
        removed = ::unlink(AName.c_str()) == 0;
    }
    ::close(fd);
    return removed;
}

} // namespace

int RemoveAtomicLeftovers(const fs::path& APath) {
    const fs::path target = ResolveTarget(APath);
    const std::string prefix = TempPrefix(target);
    std::error_code ec;
    int removed = 0;
    for (fs::directory_iterator it(FolderOf(target), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            IsTempSuffix(std::string_view(name).substr(prefix.size())) && RemoveIfUnowned(it->path().string())) {
            ++removed;
        }
    }
    return removed;
}

TXRAtomicWriter::TXRAtomicWriter(fs::path APath) : FPath(std::move(APath)), FTarget(ResolveTarget(FPath)) {}

TXRAtomicWriter::~TXRAtomicWriter() {
    if (FFd >= 0) {
        ::close(FFd);
        ::unlink(FTempName.c_str());
    }
}

std::string TXRAtomicWriter::Error() const {
    return FFailedStep == nullptr ? std::string() : DescribeWithName(FFailedStep, FErrno, FPath);
}

std::string TXRAtomicWriter::Cause() const {
    return FFailedStep == nullptr ? std::string() : Describe(FFailedStep, FErrno);
}

bool TXRAtomicWriter::Fail(const char* AStep, int AErrno) {
    FFailedStep = AStep;
    FErrno = AErrno;
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    if (!FTempName.empty()) {
        ::unlink(FTempName.c_str());
        FTempName.clear();
    }
    return false;
}

bool TXRAtomicWriter::Open() {
    RemoveAtomicLeftovers(FTarget);
    FFd = CreateTemporary(FTarget, FTempName);
    if (FFd < 0) {
        const int error = errno;
        FTempName.clear();
        return Fail("[PL]tworzenie pliku tymczasowego[EN]creating the temporary file", error);
    }
    // A replaced file keeps its permissions.
    struct stat old {};
    if (::stat(FTarget.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) {
            return Fail("[PL]sprawdzanie pliku docelowego[EN]checking the target file", EISDIR);
        }
        ::fchmod(FFd, old.st_mode & 07777);
    }
    return true;
}

bool TXRAtomicWriter::Write(std::string_view ABytes) {
    if (FFd < 0) {
        return Fail("[PL]zapis danych[EN]writing the data", EBADF);
    }
    if (!WriteAll(FFd, ABytes.data(), ABytes.size())) {
        return Fail("[PL]zapis danych[EN]writing the data", errno);
    }
    return true;
}

bool TXRAtomicWriter::Commit() {
    if (FFd < 0) {
        return Fail("[PL]zapis danych[EN]writing the data", EBADF);
    }
    if (::fsync(FFd) != 0) {
        return Fail("[PL]zapis na dysk[EN]flushing to disk", errno);
    }
    // Renamed while still locked, so no other save takes it for a leftover in between.
    if (::rename(FTempName.c_str(), FTarget.c_str()) != 0) {
        return Fail("[PL]zamiana starego pliku na nowy[EN]replacing the old file", errno);
    }
    FTempName.clear();
    // The data were flushed and the file is in place: a failing close changes nothing on disk.
    ::close(FFd);
    FFd = -1;
    SyncFolder(FTarget);
    return true;
}

bool WriteFileAtomically(const std::filesystem::path& APath, std::string_view ABytes, std::string* AError) {
    TXRAtomicWriter writer(APath);
    if (writer.Open() && writer.Write(ABytes) && writer.Commit()) {
        return true;
    }
    if (AError != nullptr) {
        *AError = writer.Error();
    }
    return false;
}

void WriteFileAtomicallyOrThrow(const std::filesystem::path& APath, std::string_view ABytes) {
    TXRAtomicWriter writer(APath);
    if (!(writer.Open() && writer.Write(ABytes) && writer.Commit())) {
        throw yac::EYAC(writer.Cause(), APath.string());
    }
}

} // namespace xr
