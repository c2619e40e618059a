// The outline popup (Ctrl+Shift+O): a filter line over the list of a
// file's procedures, globals, records and the like.  Typing filters the
// list (any part of a name, without regard to case); Up and Down move in
// it, Enter or a double-click chooses an entry, Escape closes.  It only
// presents: what choosing leads to is its owner's business.
#pragma once

#include <QFrame>
#include <vector>

class QLineEdit;
class QTreeWidget;

namespace volide {

struct OutlineEntry {
  QString name;
  QString kind;    // "function", "global", "record", ...
  QString detail;  // type or signature
};

class TOutlinePopup : public QFrame {
  Q_OBJECT
 public:
  explicit TOutlinePopup(QWidget* parent = nullptr);

  // Shows `entries` over `area` with an empty filter, the first selected.
  void Present(QWidget* area, const std::vector<OutlineEntry>& entries);

  QLineEdit* Filter() const { return filter_; }
  QTreeWidget* List() const { return list_; }
  // The entries that the filter lets through, as indices of Present's.
  std::vector<int> Shown() const;

 signals:
  void Chosen(int entry);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyFilter(const QString& text);
  void Choose();

  QLineEdit* filter_;
  QTreeWidget* list_;
};

}  // namespace volide
