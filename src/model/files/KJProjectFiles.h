#pragma once

#include <string>
#include <string_view>
#include <vector>

// Finding the project containers under the program folder, and how the picker names them.
namespace kj {

// Collects the full paths of the files whose extension is AExt (without the dot, compared without
// regard to case) in AFolder and, recursively, in its subfolders: a folder's own files first, then
// its subfolders depth first. Within a folder, names are taken in byte order so the list is the same
// on every run. Symbolic links to folders are followed, but a folder already visited (a link loop) is
// not entered again; folders that cannot be read are skipped. With AClear the list is emptied first.
// Paths are AFolder (with a trailing separator added when missing) followed by the relative path.
// An empty AFolder finds nothing.
void FindFiles(const std::string& AFolder, std::string_view AExt, std::vector<std::string>& AList, bool AClear);

// The text the project picker shows for a container: its file name, an em dash and its folder in full,
// the user's home folder AHomeFolder written as "~" ("demo.ztw — ~/studies/demo"). A path without a
// folder is shown as it is; an empty AHomeFolder shortens nothing.
std::string ProjectDisplayName(std::string_view APath, std::string_view AHomeFolder);

} // namespace kj
