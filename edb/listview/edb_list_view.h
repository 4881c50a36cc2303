// TEDBListView: a report-style list bound to a TEDB and a TEDBSQLStrings, drawing
// items in their TItemColor colours, turning column clicks into an order-by text and
// reporting the record ID of a selected item. The logic lives in TEDBListViewCore.
#pragma once

#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <functional>

#include "edb/edb_list_view_core.h"

namespace edb {

class TEDBListView : public QTreeWidget {
  Q_OBJECT

 public:
  explicit TEDBListView(QWidget* parent = nullptr);

  // Events; items are the list's rows, columns their index.
  std::function<void(TEDBListView*, QTreeWidgetItem*, bool, int32_t)> OnSelectItemEx;
  std::function<void(TEDBListView*, int32_t)> OnListLoadComplete;
  std::function<void(TEDBListView*, int)> OnListAddColumn;
  std::function<void(TEDBListView*, QTreeWidgetItem*)> OnListAddListItem;
  std::function<void(TEDBListView*, std::string&, bool&)> OnListOrderBy;
  std::function<void(TEDBListView*, std::string&, bool&)> OnSetOrderBy;

  TEDBListViewCore& core() { return core_; }
  const TEDBListViewCore& core() const { return core_; }
  bool AddItemColor(TColor font_color, TColor brush_color, int32_t item_index) {
    return core_.AddItemColor(font_color, brush_color, item_index);
  }
  virtual void ClearItemColors();
  void SetOrderBy(const std::string& order_by_string) { core_.SetOrderBy(order_by_string); }
  int32_t SelectedID() const { return core_.SelectedID(); }
  const std::string& OrderBy() const { return core_.OrderBy(); }

  // Called for every selection change of an item.
  virtual void DoSelectItem(QTreeWidgetItem* item, bool selected);
  void DoColumnClick(int column) { core_.DoColumnClick(column); }

  // The colour a TColor names, system colours taken from the list's palette.
  QColor ToQColor(TColor color) const;

 private:
  class ColorDelegate;
  void SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

  TEDBListViewCore core_;
};

}  // namespace edb
