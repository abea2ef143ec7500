// The pieces of a path that faxboard and the tools show and build on: the
// name at its end, the folder it is in, a name beside it.
#pragma once

#include <string>

namespace qxfax::linux {

// Returns what follows the last '/' of path: all of it when there is none,
// "" when path ends in '/'.
std::string BaseName(const std::string& path);

// Returns the folder path is in: what stands before its last '/', "/" for
// a name at the root, "." for a name without a folder.
std::string FolderOf(const std::string& path);

// Returns the path of name in the folder path is in.
std::string Beside(const std::string& path, const std::string& name);

}  // namespace qxfax::linux
