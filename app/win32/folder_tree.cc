/*
 * Fills a Win32 tree-view control with folders on demand: roots for the standard known folders and
 * each drive, then a folder's subfolders, read only when it is first expanded or walked through.
 * Each item's lParam is an index into paths_ and filled_, which grow together in Insert, so the
 * index maps an item back to its full path and to whether it was read. OnNotify must be fed the
 * tree's WM_NOTIFY headers so that expanding fills an item; Select walks a path down from the
 * best-matching root, filling and expanding as it goes. Icons come from the system's list of small
 * icons.
 */
#include "folder_tree.h"

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

namespace win32ui {
namespace {

// The shell's display name of the path; falls back to the path itself when the call fails or gives
// an empty name.
std::wstring DisplayName(const std::wstring& path) {
  SHFILEINFOW info{};
  if (SHGetFileInfoW(path.c_str(), 0, &info, sizeof info, SHGFI_DISPLAYNAME) != 0 &&
      info.szDisplayName[0] != L'\0') {
    return info.szDisplayName;
  }
  return path;
}

// Case-insensitive ordinal comparison, as Windows file names compare; both full lengths are
// passed, so a mere prefix does not match.
bool SameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The part after the last backslash or slash, the whole path when it has none: C:\a\b gives b.
std::wstring LastName(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) return folder + name;
  return folder + L'\\' + name;
}

// The subfolders of `folder`, sorted; hidden ones only when `hidden`.
std::vector<std::wstring> Subfolders(const std::wstring& folder, bool hidden) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE find =
      FindFirstFileExW(Join(folder, L"*").c_str(), FindExInfoBasic, &found,
                       FindExSearchLimitToDirectories, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  // A missing or unreadable folder yields no names, which Fill then treats as empty.
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    // The directory limit of the search is only advisory, so files can still come back and are
    // skipped here.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
    if (!hidden && (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0) continue;
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  // lstrcmpiW orders case-insensitively by the user's locale.
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    return lstrcmpiW(a.c_str(), b.c_str()) < 0;
  });
  return names;
}

}  // namespace

// Empty when the known folder can't be resolved; CoTaskMemFree runs in either case and accepts a
// null pointer.
std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring result;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) result = path;
  CoTaskMemFree(path);
  return result;
}

// The path's index in the system list of small icons, 0 when the call fails; with by_name the path
// need not exist, as the attributes alone pick the icon.
int SystemIcon(const std::wstring& path, bool by_name, DWORD attributes, UINT flags) {
  SHFILEINFOW info{};
  flags |= SHGFI_SYSICONINDEX | SHGFI_SMALLICON | (by_name ? SHGFI_USEFILEATTRIBUTES : 0);
  if (SHGetFileInfoW(path.c_str(), attributes, &info, sizeof info, flags) == 0) return 0;
  return info.iIcon;
}

// Asks through a made-up folder name; with SHGFI_SYSICONINDEX the call returns the shared image
// list's handle.
HIMAGELIST SystemSmallIcons() {
  SHFILEINFOW info{};
  return reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                     SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
}

std::wstring WithoutTrailingSeparator(std::wstring path) {
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  if (path.size() == 2 && path[1] == L':') path += L'\\';
  return path;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Attaches the system small icons and caches the closed and open folder icons used for items given
// no icon of their own.
FolderTree::FolderTree(HWND tree) : tree_(tree) {
  TreeView_SetImageList(tree_, SystemSmallIcons(), TVSIL_NORMAL);
  folderIcon_ = SystemIcon(L"folder", true, FILE_ATTRIBUTE_DIRECTORY);
  openFolderIcon_ = SystemIcon(L"folder", true, FILE_ATTRIBUTE_DIRECTORY, SHGFI_OPENICON);
}

// Each item starts with an expand button (cChildren 1) until Fill finds it empty; its lParam is
// the position its path is about to take in paths_.
HTREEITEM FolderTree::Insert(HTREEITEM parent, HTREEITEM after, const std::wstring& label,
                             const std::wstring& path, int icon) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  // A negative icon means the folder icons: closed normally, open while selected.
  insert.item.iImage = icon < 0 ? folderIcon_ : icon;
  insert.item.iSelectedImage = icon < 0 ? openFolderIcon_ : icon;
  insert.item.pszText = const_cast<wchar_t*>(label.c_str());
  insert.item.lParam = static_cast<LPARAM>(paths_.size());
  insert.item.cChildren = 1;  // until it is opened and found empty
  paths_.push_back(path);
  filled_.push_back(false);
  return reinterpret_cast<HTREEITEM>(
      SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

// Normalised so that Select's prefix match sees the root without a trailing separator; first puts
// it above the existing roots.
HTREEITEM FolderTree::AddRoot(const std::wstring& label, const std::wstring& path, bool first) {
  return Insert(TVI_ROOT, first ? TVI_FIRST : TVI_LAST, label, WithoutTrailingSeparator(path));
}

// Known folders that are missing or are not folders are skipped; their labels are the shell's
// display names.
void FolderTree::AddStandardRoots() {
  for (const KNOWNFOLDERID* id :
       {&FOLDERID_Downloads, &FOLDERID_Documents, &FOLDERID_Desktop, &FOLDERID_Profile}) {
    const std::wstring path = KnownFolder(*id);
    if (!path.empty() && IsFolder(path))
      Insert(TVI_ROOT, TVI_LAST, DisplayName(path), path, SystemIcon(path));
  }
  // The drives come as null-terminated strings ended by an empty one (C:\, D:\, then nothing); a
  // return of 0 means failure and one at or above the buffer size means they did not fit, and
  // either adds no drives.
  wchar_t drives[512];
  const DWORD size = GetLogicalDriveStringsW(static_cast<DWORD>(std::size(drives)), drives);
  if (size == 0 || size >= std::size(drives)) return;
  for (const wchar_t* drive = drives; *drive != L'\0'; drive += lstrlenW(drive) + 1) {
    // Drive roots go in unnormalised, so their paths keep the backslash, as C:\.
    Insert(TVI_ROOT, TVI_LAST, drive, drive, SystemIcon(drive));
  }
}

// Empty for a null item, an item the control can't read, or an index outside paths_.
std::wstring FolderTree::PathOf(HTREEITEM item) const {
  if (item == nullptr) return {};
  TVITEMW data{};
  data.mask = TVIF_PARAM;
  data.hItem = item;
  if (!SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data))) return {};
  const auto index = static_cast<std::size_t>(data.lParam);
  return index < paths_.size() ? paths_[index] : std::wstring();
}

std::wstring FolderTree::SelectedPath() const { return PathOf(TreeView_GetSelection(tree_)); }

// Reads an item's subfolders once: filled_ is set before listing, so a second expand adds nothing.
// Hidden subfolders are left out, and an item with none loses its expand button.
void FolderTree::Fill(HTREEITEM item) {
  TVITEMW data{};
  data.mask = TVIF_PARAM;
  data.hItem = item;
  if (!SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data))) return;
  const auto index = static_cast<std::size_t>(data.lParam);
  if (index >= filled_.size() || filled_[index]) return;
  filled_[index] = true;
  // Copied, because Insert below grows paths_ and may move its storage.
  const std::wstring folder = paths_[index];
  const std::vector<std::wstring> names = Subfolders(folder, false);
  for (const std::wstring& name : names) Insert(item, TVI_LAST, name, Join(folder, name));
  if (names.empty()) {
    data.mask = TVIF_CHILDREN;
    data.cChildren = 0;
    SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&data));
  }
}

// Returns false when a folder along the way is missing; the deepest folder reached is still
// selected (when select) and made visible.
bool FolderTree::Select(const std::wstring& wanted, bool select) {
  const std::wstring path = WithoutTrailingSeparator(wanted);
  // The root that holds the folder deepest down.
  HTREEITEM best = nullptr;
  std::size_t best_length = 0;
  for (HTREEITEM root = TreeView_GetRoot(tree_); root != nullptr;
       root = TreeView_GetNextSibling(tree_, root)) {
    const std::wstring root_path = PathOf(root);
    if (root_path.empty() || root_path.size() > path.size()) continue;
    if (!SameName(root_path, path.substr(0, root_path.size()))) continue;
    const bool whole = root_path.size() == path.size() || root_path.back() == L'\\' ||
                       path[root_path.size()] == L'\\';
    // The longest whole match wins, so a known folder beats the drive holding it.
    if (whole && root_path.size() > best_length) {
      best = root;
      best_length = root_path.size();
    }
  }
  if (best == nullptr) return false;
  HTREEITEM item = best;
  std::size_t at = best_length;
  bool reached = true;
  // Each step takes the next name between backslashes, skipping repeated ones.
  while (at < path.size()) {
    while (at < path.size() && path[at] == L'\\') ++at;
    if (at >= path.size()) break;
    const std::size_t end = std::min(path.find(L'\\', at), path.size());
    const std::wstring name = path.substr(at, end - at);
    // Makes sure the item's children exist before they are searched; does nothing for an item
    // already read.
    Fill(item);
    HTREEITEM child = TreeView_GetChild(tree_, item);
    while (child != nullptr && !SameName(LastName(PathOf(child)), name))
      child = TreeView_GetNextSibling(tree_, child);
    const std::wstring child_path = Join(PathOf(item), name);
    if (child == nullptr && IsFolder(child_path)) {
      // A hidden folder, or one made since: shown once it is asked for.
      child = Insert(item, TVI_LAST, name, child_path);
    }
    if (child == nullptr) {
      reached = false;
      break;
    }
    // The parent is expanded only once the next child is found, so a missing folder leaves it as
    // it was.
    TreeView_Expand(tree_, item, TVE_EXPAND);
    item = child;
    at = end;
  }
  // Made visible even when not selected, which expands its parents and scrolls to it.
  if (select) TreeView_SelectItem(tree_, item);
  TreeView_EnsureVisible(tree_, item);
  return reached;
}

// Only this tree's notifications are handled: an expanding one fills the item (on expand, not
// collapse) and returns true; anything else returns false for the caller to pass on.
bool FolderTree::OnNotify(const NMHDR* header) {
  if (header->hwndFrom != tree_) return false;
  if (header->code == TVN_ITEMEXPANDINGW) {
    const auto* change = reinterpret_cast<const NMTREEVIEWW*>(header);
    if (change->action & TVE_EXPAND) Fill(change->itemNew.hItem);
    return true;
  }
  return false;
}

}  // namespace win32ui
