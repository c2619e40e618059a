/*
 * Shows a popup frame with a filter line over a three-column list (name, kind, detail) and reports
 * which entry the user picks. Present fills the list and tags each row with its index in the given
 * vector. ApplyFilter hides the rows whose name does not contain the filter text and makes the
 * first shown row current. The event filter on the line edit turns arrow, page, Enter and Escape
 * keys into list moves, Choose or close. Choose closes the popup before emitting Chosen with the
 * row's index.
 */
#include "outline_popup.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace volide {

TOutlinePopup::TOutlinePopup(QWidget* parent)
    : QFrame(parent, Qt::Popup), filter_(new QLineEdit), list_(new QTreeWidget) {
  setObjectName(QStringLiteral("OutlinePopup"));
  setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  filter_->setObjectName(QStringLiteral("OutlineFilter"));
  filter_->setPlaceholderText(QStringLiteral("Go to a definition in this file"));
  filter_->installEventFilter(this);
  list_->setObjectName(QStringLiteral("OutlineList"));
  list_->setColumnCount(3);
  list_->setHeaderHidden(true);
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  list_->setFocusPolicy(Qt::NoFocus);  // the keys stay with the filter
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  layout->setSpacing(3);
  layout->addWidget(filter_);
  layout->addWidget(list_);
  connect(filter_, &QLineEdit::textChanged, this, &TOutlinePopup::ApplyFilter);
  connect(list_, &QTreeWidget::itemActivated, this, [this] { Choose(); });
}

void TOutlinePopup::Present(QWidget* area, const std::vector<OutlineEntry>& entries) {
  list_->clear();
  QList<QTreeWidgetItem*> items;
  for (size_t i = 0; i < entries.size(); ++i) {
    auto* item = new QTreeWidgetItem({entries[i].name, entries[i].kind, entries[i].detail});
    // The index travels with the row, so Chosen and Shown give positions in Present's vector
    // however the list is filtered.
    item->setData(0, Qt::UserRole, static_cast<int>(i));
    item->setToolTip(0, entries[i].detail);
    items.append(item);
  }
  list_->addTopLevelItems(items);
  for (int c = 0; c < 3; ++c) list_->resizeColumnToContents(c);
  filter_->clear();
  ApplyFilter(QString());
  // Width is the columns' total plus 30, kept between 320 and the area's width less 40, and never
  // under 320. Height is two thirds of the area's height, kept within 160 to 420. An area 1000 by
  // 900 with columns 200 wide gives 320 by 420, placed at x 340 and 24 pixels below the area's
  // top.
  const int width = std::clamp(list_->header()->length() + 30, 320, std::max(320, area->width() - 40));
  resize(width, std::min(420, std::max(160, area->height() * 2 / 3)));
  move(area->mapToGlobal(QPoint(std::max(0, (area->width() - width) / 2), 24)));
  show();
  raise();
  activateWindow();
  filter_->setFocus(Qt::PopupFocusReason);
}

std::vector<int> TOutlinePopup::Shown() const {
  std::vector<int> out;
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    if (!list_->topLevelItem(i)->isHidden()) out.push_back(list_->topLevelItem(i)->data(0, Qt::UserRole).toInt());
  return out;
}

void TOutlinePopup::ApplyFilter(const QString& text) {
  QTreeWidgetItem* first = nullptr;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list_->topLevelItem(i);
    // An empty filter is contained in every name, so every row shows.
    const bool shown = item->text(0).contains(text, Qt::CaseInsensitive);
    item->setHidden(!shown);
    if (shown && !first) first = item;
  }
  // When no row is shown, no row is current and Choose does nothing.
  list_->setCurrentItem(first);
}

void TOutlinePopup::Choose() {
  QTreeWidgetItem* item = list_->currentItem();
  if (!item || item->isHidden()) return;
  const int entry = item->data(0, Qt::UserRole).toInt();
  close();
  emit Chosen(entry);
}

bool TOutlinePopup::eventFilter(QObject* watched, QEvent* event) {
  if (watched != filter_ || event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      // Move among the entries shown, as the list would.
      QTreeWidgetItem* item = list_->currentItem();
      const bool down = key->key() == Qt::Key_Down || key->key() == Qt::Key_PageDown;
      // Page keys move ten rows, stopping early at either end of the list.
      const int steps = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ? 1 : 10;
      for (int s = 0; s < steps && item; ++s) {
        QTreeWidgetItem* next = down ? list_->itemBelow(item) : list_->itemAbove(item);
        if (!next) break;
        item = next;
      }
      if (item) list_->setCurrentItem(item);
      return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Choose();
      return true;
    case Qt::Key_Escape:
      close();
      return true;
    default:
      // Any other key goes on to the line edit, so typing changes the filter.
      return false;
  }
}

}  // namespace volide
