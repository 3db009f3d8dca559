#pragma once

namespace ui {

/// What became of a save.
enum class SaveResult { Saved, NotSaved, Cancelled, Failed };
/// Save to the list's own file (asking for a name only when it has none), or always under a
/// name the user chooses.
enum class SaveMode { ToItsFile, UnderNewName };

}  // namespace ui
