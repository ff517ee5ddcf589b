#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Saving without losing the previous file: the bytes go to a new temporary file in the same folder,
// which is flushed to disk and then renamed over the old file in one step. If anything fails, the
// temporary file is removed and the old file stays exactly as it was.
//
// The temporary file is named ".NAME.tmp-<pid>-<counter>-<random>" and is held under an exclusive
// advisory lock (flock) from its creation until it is renamed or removed. The kernel drops the lock
// when its owner ends in any way, kill -9 included, so a temporary file of NAME that can be locked
// belongs to no running save: every save of NAME removes such leftovers first. The process id in the
// name only keeps names unique; it decides nothing, so a reused id cannot make a leftover look alive.
namespace xr {

// Returns true when the file now holds ABytes. On failure returns false and, when AError is given,
// sets it to a bilingual "[PL]…[EN]…" message naming the file and the cause.
bool WriteFileAtomically(const std::filesystem::path& APath, std::string_view ABytes, std::string* AError = nullptr);

// The same, raising yac::EYAC with that message on failure.
void WriteFileAtomicallyOrThrow(const std::filesystem::path& APath, std::string_view ABytes);

// A save in steps, for data written piece by piece: Open creates the locked temporary file (after
// removing the leftovers of earlier saves), Write appends, Commit flushes and renames it over the
// target. A writer destroyed before Commit removes its temporary file.
class TXRAtomicWriter {
public:
    explicit TXRAtomicWriter(std::filesystem::path APath);
    ~TXRAtomicWriter();
    TXRAtomicWriter(const TXRAtomicWriter&) = delete;
    TXRAtomicWriter& operator=(const TXRAtomicWriter&) = delete;

    // Each returns false on failure; Error() then holds the bilingual message naming the file, and
    // the temporary file is gone.
    bool Open();
    bool Write(std::string_view ABytes);
    bool Commit();

    // The temporary file's path while open, empty otherwise.
    const std::string& TempName() const { return FTempName; }
    std::string Error() const;
    // The cause alone, without the file name (for yac::EYAC, which carries the file itself).
    std::string Cause() const;

private:
    bool Fail(const char* AStep, int AErrno);

    std::filesystem::path FPath;   // as given, named in messages
    std::filesystem::path FTarget; // the file really replaced (a symbolic link's target)
    std::string FTempName;
    const char* FFailedStep = nullptr; // bilingual "[PL]…[EN]…"
    int FErrno = 0;
    int FFd = -1;
};

// Removes the temporary files of earlier saves of APath that no running save holds; returns how many.
int RemoveAtomicLeftovers(const std::filesystem::path& APath);

} // namespace xr
