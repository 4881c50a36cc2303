// A folder tree over a common-controls tree view: its roots are given (the
// proposed prog.mov folders, the user's folders, the drives); a folder's
// subfolders are read when it is first opened.
#pragma once

// windows.h first: commctrl.h builds on it.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace win32ui {

class FolderTree {
 public:
  // Shows the system's small icons (drives, folders) in `tree`.
  explicit FolderTree(HWND tree);

  HWND hwnd() const { return tree_; }
  // Adds a root showing `label` for the folder `path`; `first` puts it before
  // the other roots.
  HTREEITEM AddRoot(const std::wstring& label, const std::wstring& path, bool first = false);
  // The user's folders and the drives.
  void AddStandardRoots();
  // Reads the subfolders of `item` once (the tree view's TVN_ITEMEXPANDING).
  void Fill(HTREEITEM item);
  // The folder of an item; empty for none.
  std::wstring PathOf(HTREEITEM item) const;
  std::wstring SelectedPath() const;
  // Opens the tree down to `path` and selects the deepest item on the way
  // (the folder itself when it is there), or only shows it when not `select`.
  // Returns whether it is the folder.
  bool Select(const std::wstring& path, bool select = true);
  // Handles the tree view's notifications; true when it was one of them.
  bool OnNotify(const NMHDR* header);

 private:
  // `icon`: an index in the system's image list; -1 for the plain folder.
  HTREEITEM Insert(HTREEITEM parent, HTREEITEM after, const std::wstring& label,
                   const std::wstring& path, int icon = -1);

  HWND tree_;
  std::vector<std::wstring> paths_;  // by item's lParam
  std::vector<bool> filled_;
  int folderIcon_ = 0;
  int openFolderIcon_ = 0;
};

// `path` without a separator at its end (but "C:\" stays as it is).
std::wstring WithoutTrailingSeparator(std::wstring path);
// The path of one of the user's known folders (Downloads, Program Files…);
// empty when the system has none.
std::wstring KnownFolder(REFKNOWNFOLDERID id);
// The system's small icon for `path` (an index in its image list); with
// `by_name`, for a file or folder of that name and `attributes` without
// looking at the disk.
int SystemIcon(const std::wstring& path, bool by_name = false, DWORD attributes = 0,
               UINT flags = 0);
// The system's image list of small icons.
HIMAGELIST SystemSmallIcons();
// Whether `path` names an existing folder.
bool IsFolder(const std::wstring& path);

}  // namespace win32ui
