#pragma once

#include <filesystem>
#include <string>

// A project kept where the user cannot write (an installed demo, a shared read-only folder): finding
// out, and copying it with the files beside it to a folder of the user's own.
namespace kj {

// True when a file can be created in AFolder: tried by creating (and removing) a uniquely named
// empty file, so what counts is what the system allows this user now, not the folder's mode bits
// (which do not stop an administrator).
bool FolderIsWritable(const std::filesystem::path& AFolder);

// The user's own folder for copies of projects: $XDG_DATA_HOME/quantello/projects, else
// $HOME/.local/share/quantello/projects; empty when neither variable is set.
std::filesystem::path UserProjectsFolder();

// Copies the container AContainer and the files beside it that carry its name (the current market
// ".zwn", the user report ".zwa" and ".rep", the report ".zwp") to ATarget (the new container's path),
// creating its folder. A file already at a target path is never overwritten: false with a bilingual
// message in AError (nothing copied) when ATarget exists, or when a copy fails (what was copied is
// removed again).
bool CopyProjectWithSideFiles(const std::filesystem::path& AContainer, const std::filesystem::path& ATarget,
                              std::string* AError = nullptr);

} // namespace kj
