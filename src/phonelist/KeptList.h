#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "LineFile.h"
#include "io/ReadFile.h"

namespace phonelist {

/// What tells apart the lists that the program keeps from one run to the next (the blacklist
/// and the do-not-call list): they are placed, saved and kept the same way and differ only in
/// these.
struct KeptListKind {
    /// The list's file, beside the program or in the data directory.
    std::string_view fileName;
    /// Where the numbers that could not be saved wait for the next start, in the data
    /// directory.
    std::string_view unsavedName;
    /// "Черный список не сохранен."
    std::string_view notSaved;
    /// The list in the genitive: "черного списка".
    std::string_view ofTheList;
};

inline constexpr KeptListKind kBlacklistKind{"BlackList.txt", "BlackList.unsaved.txt",
                                             "Черный список не сохранен.", "черного списка"};
inline constexpr KeptListKind kDoNotCallKind{"DoNotCall.txt", "DoNotCall.unsaved.txt",
                                             "Список «Не звонить» не сохранен.",
                                             "списка «Не звонить»"};

/// What is read of a list's file: twenty million lines and more, far beyond any list kept by
/// hand or harvested from surveys; it bounds the memory that a stray file in the list's place
/// can take.
io::ReadLimits keptListLimits(const KeptListKind& kind);

/// Where a list's file is kept, and which file start-up reads it from.
struct ListLocation {
    /// The file written at exit.
    std::string path;
    /// The file read at start-up: path itself, or a file left beside the program while path
    /// does not exist yet, so that its numbers carry over to the new place.
    std::string readPath;
    bool besideProgram = false;
};

/// What the choice of a list's place rests on.
struct ListPlaces {
    /// Ends in "/".
    std::string programDirectory;
    bool programDirectoryWritable = false;
    /// Ends in "/".
    std::string dataDirectory;
    bool dataFileExists = false;
    bool besideFileExists = false;
};

/// Beside the program when its folder may be written, else in the data directory; a file
/// already beside the program is read until the data directory holds one.
ListLocation chooseListLocation(const ListPlaces& places, std::string_view fileName);

/// The place of the file named fileName for a program in programDirectory (ending in "/"),
/// judged on the running system (see io::canKeepFilesIn and io::dataDirectory). Nothing is
/// made on disk: the data directory is made by the first save into it (LineFile::save,
/// LineFile::keepAdded).
ListLocation listLocation(const std::string& programDirectory, std::string_view fileName);

/// Where the list's numbers that could not be saved wait: its unsavedName in
/// $XDG_DATA_HOME/quorlen/, by default ~/.local/share/quorlen/.
std::string unsavedListPath(const KeptListKind& kind);

/// What the user reads of an error; without one, its message.
using ErrorText = std::function<std::string(const std::exception& error)>;

/// Loads the list at start-up from source and, when it has to be saved to another file
/// (target: a list carried over from beside the program), counts every line as new, so the
/// exit writes them all there. Numbers an earlier run could not save join it and are saved to
/// target at once; should that fail they stay kept for the exit. Returns what the user must be
/// told (a list that could not be read, in the words of errorText), or nothing.
std::string loadListAtStart(LineFile& list, const KeptListKind& kind, const std::string& source,
                            const std::string& target, const ErrorText& errorText = {});

/// Saves the list to target, merging with what another copy of the program wrote meanwhile.
/// When it cannot be saved, the numbers this run added are kept for the next start
/// (unsavedListPath) and the message says where and which; a file that could not be read at
/// start is left alone unless there is something to change. Returns what the user must be
/// told, its errors in the words of errorText, or nothing.
std::string keepListAtExit(LineFile& list, const KeptListKind& kind, const std::string& target,
                           const ErrorText& errorText = {});

}  // namespace phonelist
