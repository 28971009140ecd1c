// Local paths as this system writes them: '/' is the only separator, and '\'
// and ':' are ordinary characters of a name.
#pragma once
#include <string>

// Up to and including the last '/'; empty when the path has none.
std::string FolderOf(const std::string& path);
// What follows the last '/', trailing separators not counted ("a/b/" gives "b").
std::string LeafOf(const std::string& path);
// The folder and the name joined with one '/' between them; an empty folder
// leaves the name alone.
std::string JoinPath(const std::string& folder, const std::string& name);
// The folder as a picker's start: without its trailing '/', except that the
// root stays "/".
std::string PickerFolder(const std::string& folder);
