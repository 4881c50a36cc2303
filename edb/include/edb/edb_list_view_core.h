// The widget-free core of the query list view TEDBListView: item colours, the
// order-by path of a column click and the record ID of a selection, with their
// events. The Qt widget (edb/listview) forwards its drawing, header clicks and
// selection changes here.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace edb {

class TEDB;
class TEDBSQLStrings;

using TColor = int32_t;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;  // colours are 00BBGGRR
// The button-text colour is a system colour: the base 0x80000000 plus COLOR_BTNTEXT (18).
inline constexpr TColor clBtnText = static_cast<TColor>(0x80000012);

struct TItemColor {
  TColor FontColor = clNone;
  TColor BrushColor = clNone;
  int32_t ItemIndex = 0;
  bool operator==(const TItemColor&) const = default;
};

// The colours an item is drawn with; clNone leaves the list's own colour.
struct ItemDrawColors {
  TColor Brush = clNone;
  TColor Font = clNone;
  bool operator==(const ItemDrawColors&) const = default;
};

// A list index out of range (the message is "List index out of bounds (<index>)").
class EListError : public std::out_of_range {
 public:
  explicit EListError(int index)
      : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}
};

// A text that is not a whole number ("'<text>' is not a valid integer value").
class EConvertError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// What the core needs to know of the list's items: the number of sub-items of an item
// (the columns after the first) and their texts.
class ListItemTexts {
 public:
  virtual ~ListItemTexts() = default;
  virtual int Count() const = 0;
  virtual int SubItemCount(int item) const = 0;
  // REQUIRES: 0 <= item < Count(); throws EListError for a position out of range.
  virtual std::string SubItem(int item, int position) const = 0;
};

// Converts text as the runtime's StrToInt does: optional sign, decimal digits, or "$"
// / "0x" hexadecimal, within 32 bits; surrounding blanks are not allowed. Throws
// EConvertError.
int32_t StrToInt(const std::string& text);

class TEDBListViewCore {
 public:
  // Events (item indexes stand for the list items; the widget maps them).
  std::function<void(int item, bool selected, int32_t id)> OnSelectItemEx;
  std::function<void(std::string& order_by, bool& can_change)> OnListOrderBy;
  std::function<void(std::string& order_by, bool& can_change)> OnSetOrderBy;

  TEDB* EDB = nullptr;                     // not owned
  TEDBSQLStrings* SQLString = nullptr;     // not owned
  std::vector<std::string> ColumnOrderBy;  // order-by text of each column
  std::string IDField;                     // empty: selections report no ID

  int32_t SelectedID() const { return selected_id_; }
  const std::string& OrderBy() const { return order_by_; }
  const std::vector<TItemColor>& ItemColors() const { return item_colors_; }

  // Appends an entry, even for an item that has one already. Always true.
  bool AddItemColor(TColor font_color, TColor brush_color, int32_t item_index);
  void ClearItemColors() { item_colors_.clear(); }
  // The colours of item: every matching entry in order, the later one winning for
  // each colour it sets.
  ItemDrawColors ColorsFor(int32_t item_index) const;
  // Asks OnSetOrderBy (which may change or veto the text), then stores it.
  void SetOrderBy(const std::string& order_by_string);
  // Turns a click on column into an order-by text, if OnListOrderBy agrees.
  void DoColumnClick(int column);
  // Takes the record ID from the item's last column when IDField is set. Throws
  // EListError / EConvertError (SelectedID unchanged, no event then).
  void DoSelectItem(const ListItemTexts& items, int item, bool selected);

 private:
  int32_t selected_id_ = -1;
  std::string order_by_;
  std::vector<TItemColor> item_colors_;
};

// The main window's handling of an added row (its OnListAddListItem): an even row gets
// the button-text colour on silver; the progress bar goes to the row's index out of
// the database's RecordCount (0 when the view has no database).
struct ProgressUpdate {
  int32_t Maximum = 0;
  int32_t Position = 0;
  bool operator==(const ProgressUpdate&) const = default;
};
ProgressUpdate AlternateRowsAndProgress(TEDBListViewCore& view, int32_t item_index);

}  // namespace edb
