#pragma once

#include <string>

namespace io {

/// The user's home directory: $HOME when it is an absolute path, else the account's; empty
/// when neither is known.
std::string homeDirectory();

/// The name the user logged in with: the account's, else $USER; empty when neither is known.
std::string loginName();

/// The program's own data directory, ending in "/": $XDG_DATA_HOME/quorlen/ when that is an
/// absolute path, else ~/.local/share/quorlen/.
std::string dataDirectory();

/// The user's configuration directory, without a final "/": $XDG_CONFIG_HOME when that is an
/// absolute path, else ~/.config.
std::string configurationDirectory();

/// The directory of the running executable, ending in "/".
std::string executableDirectory();

/// Whether the program may keep its files in directory: the user may write there, and it is
/// not one of the system's folders (/usr and below, /bin, /sbin), which root could write but
/// where data does not belong.
bool canKeepFilesIn(const std::string& directory);

/// Whether anything, a broken symbolic link aside, is at path.
bool exists(const std::string& path);

/// Whether path is a regular file its owner meant not to be written: one without any write
/// bit, or one this user may not write. Root may write anything, so the bits count as well.
/// A missing file is not read-only.
bool isReadOnlyFile(const std::string& path);

/// Creates directory and its missing parents, those it creates with mode 0700, for the user
/// alone, as the user's data should be. Throws io::Error naming the first folder that could
/// not be made.
void makeDirectories(const std::string& directory);

}  // namespace io
