/*
 * Adapts the core to a QTreeWidget, whose top-level rows stand for the list items. A delegate
 * paints those rows in the core's colours, header clicks go to DoColumnClick, and selection
 * changes become one DoSelectItem per row. The core's events are rewrapped so that handlers
 * receive the widget and the QTreeWidgetItem.
 */
#include "edb_list_view.h"

#include <QHeaderView>
#include <QSet>

namespace edb {
namespace {

// The sub-items of a QTreeWidgetItem are its columns after the first.
class TreeItemTexts : public ListItemTexts {
 public:
  explicit TreeItemTexts(const QTreeWidget& tree) : tree_(tree) {}
  int Count() const override { return tree_.topLevelItemCount(); }
  // Column 0 is the item's caption, so sub-item positions are columns shifted by one.
  int SubItemCount(int item) const override { return tree_.topLevelItem(item)->columnCount() - 1; }
  std::string SubItem(int item, int position) const override {
    const QTreeWidgetItem* it = tree_.topLevelItem(item);
    if (position < 0 || position >= it->columnCount() - 1) throw EListError(position);
    return it->text(position + 1).toStdString();
  }

 private:
  const QTreeWidget& tree_;
};

}  // namespace

// Applies the item colours while an item is drawn, like a custom-draw handler that
// sets the canvas colours and leaves the drawing to the list.
class TEDBListView::ColorDelegate : public QStyledItemDelegate {
 public:
  explicit ColorDelegate(TEDBListView* view) : QStyledItemDelegate(view), view_(view) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Only top-level rows get colours, since the core's item indexes are their row numbers.
    if (index.parent().isValid()) return;
    ItemDrawColors colors = view_->core().ColorsFor(index.row());
    if (colors.Brush != clNone) option->backgroundBrush = QBrush(view_->ToQColor(colors.Brush));
    if (colors.Font != clNone) {
      QColor font = view_->ToQColor(colors.Font);
      option->palette.setColor(QPalette::Text, font);
      // Also set for highlighted text so that a selected row keeps its font colour.
      option->palette.setColor(QPalette::HighlightedText, font);
    }
  }

 private:
  TEDBListView* view_;
};

TEDBListView::TEDBListView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setAllColumnsShowFocus(true);
  // The delegate is parented to the view, which deletes it.
  setItemDelegate(new ColorDelegate(this));
  header()->setSectionsClickable(true);
  connect(header(), &QHeaderView::sectionClicked, this,
          [this](int column) { DoColumnClick(column); });
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TEDBListView::SelectionChanged);
  // Each core event calls the widget event of the same name only when one is set.
  core_.OnSelectItemEx = [this](int item, bool selected, int32_t id) {
    if (OnSelectItemEx) OnSelectItemEx(this, topLevelItem(item), selected, id);
  };
  core_.OnListOrderBy = [this](std::string& text, bool& can_change) {
    if (OnListOrderBy) OnListOrderBy(this, text, can_change);
  };
  core_.OnSetOrderBy = [this](std::string& text, bool& can_change) {
    if (OnSetOrderBy) OnSetOrderBy(this, text, can_change);
  };
}

void TEDBListView::ClearItemColors() {
  core_.ClearItemColors();
  // Repaint so that rows lose their old colours at once.
  viewport()->update();
}

void TEDBListView::DoSelectItem(QTreeWidgetItem* item, bool selected) {
  core_.DoSelectItem(TreeItemTexts(*this), indexOfTopLevelItem(item), selected);
}

QColor TEDBListView::ToQColor(TColor color) const {
  // The system colour comes from the palette; other colours are read as 00BBGGRR, so clSilver
  // 0xC0C0C0 gives 192,192,192 and clRed 0x0000FF gives red 255.
  if (color == clBtnText) return palette().color(QPalette::ButtonText);
  auto c = static_cast<uint32_t>(color);
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

void TEDBListView::SelectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected) {
  // One call per item, whatever number of its columns changed.
  auto rows = [](const QItemSelection& selection) {
    QList<int> out;
    for (const QModelIndex& index : selection.indexes()) {
      // A selection lists one index per column; each row is kept only once.
      if (!index.parent().isValid() && !out.contains(index.row())) out.append(index.row());
    }
    return out;
  };
  // Deselections run first so that SelectedID ends up holding the newly selected row's ID.
  for (int row : rows(deselected)) DoSelectItem(topLevelItem(row), false);
  for (int row : rows(selected)) DoSelectItem(topLevelItem(row), true);
}

}  // namespace edb
