#pragma once

#include <QString>

// Values the disk index window hands its note and keyword dialogs, set just
// before a dialog is shown and read by it while it loads (one user-interface
// thread: nothing is locked).
namespace Globals {

// The chosen folder's stored path ("\A\B\", "\" for the root) and the chosen
// file's stored name ("" when a folder is meant).
inline QString TreeItemPath;
inline QString TreeItemName;
// The chosen item's row in the catalogue (0: none), which the dialogs read and
// write; the path and name above confirm that it is still that item.
inline qint64 TreeItemRow = 0;
// In: whether the item is drawn bold (has a note). Out: whether it still has a
// note after the note window wrote it; unchanged when nothing was written.
inline bool NotePresent = false;
// The keyword window's text: in, the stored keywords; out, the accepted text.
inline QString KeywordsText;
// The text of the selected folder node, shown in the keyword window's caption.
inline QString KeywordsItemText;
// The folder of the last chosen export file, offered to the next export.
inline QString ExportFolder;

} // namespace Globals
