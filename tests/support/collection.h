// Collections for the tests of --recursive: a tree of areas as sysops have them, and what a tree
// holds, to compare two of them file for file.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/area.h"

namespace veskar::test {

// The name the program under test gives the directory `path`, ending in its host's separator.
std::string HostDir(const std::string& path);

// Puts `bytes` into the file `path` and gives it the time `modified`.
void PutFile(const std::string& path, std::string_view bytes, HostTime modified);

// A collection below `root`: areas in areas, names with blanks and dots, descriptions in upper
// and lower case, info files, directories without a description. The description of the area
// made n-th (from 1) is of kDescTime and n days; `root` holds a description of its own.
void MakeCollection(const std::string& root);

// The areas `names` below `root`, each with a FILE_ID.DIZ "desc\r\n" of kDescTime.
void MakeSimpleAreas(const std::string& root, std::initializer_list<const char*> names);

// Every regular file below `root`, by its path from there (beginning with '/').
std::map<std::string, FileState> FilesBelow(const std::string& root);

// `root` and every directory below it whose name does not begin with '.'.
std::vector<std::string> DirectoriesBelow(const std::string& root);

}  // namespace veskar::test
