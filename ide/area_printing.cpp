#include "area_printing.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace volide {

namespace {

constexpr int kTabColumns = 8;  // the areas' tab stops
// A margin of one device pixel at each page's edge (1/1200 inch at high
// resolution): a line that begins exactly on a page's edge would be drawn,
// clipped away, at the foot of the page before as well, and its text would
// show there in the PDF's text.
constexpr qreal kPageEdge = 1;

// One print job of `parts`, each part from a new page.
bool PrintJob(QPrinter& printer, const QFont& font, const std::vector<AreaPrint>& parts) {
  printer.setDocName(parts.front().title);
  QTextDocument doc;
  doc.setDefaultFont(font);
  doc.setDocumentMargin(kPageEdge);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // In the layout's logical units: the layout scales tab stops to the device.
  option.setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * kTabColumns);
  doc.setDefaultTextOption(option);

  QTextCursor cursor(&doc);
  std::vector<int> firstBlocks;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) cursor.insertBlock();
    firstBlocks.push_back(cursor.blockNumber());
    cursor.insertText(parts[i].text);
  }
  for (size_t i = 1; i < firstBlocks.size(); ++i) {
    QTextCursor first(doc.findBlockByNumber(firstBlocks[i]));
    QTextBlockFormat format = first.blockFormat();
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    first.setBlockFormat(format);
  }

  // Laid out in the printer's own units on pages the size of its
  // printable area: the document is printed as it is, one to one, and
  // being paginated it gets no page numbers.
  doc.documentLayout()->setPaintDevice(&printer);
  doc.setPageSize(QSizeF(printer.width(), printer.height()));
  doc.print(&printer);
  return printer.printerState() != QPrinter::Error;
}

}  // namespace

bool PrintAreas(QPrinter& printer, const QFont& font, const std::vector<AreaPrint>& areas) {
  if (areas.empty()) return true;
  if (!printer.outputFileName().isEmpty()) return PrintJob(printer, font, areas);
  bool ok = true;
  for (const AreaPrint& area : areas) ok = PrintJob(printer, font, {area}) && ok;
  return ok;
}

}  // namespace volide
