// Printing source areas: each area's text laid out page after page over
// the whole printable page in the area's font, wrapped at the page's
// width, with no heading and no page number.
#pragma once

#include <QFont>
#include <QString>
#include <vector>

class QPrinter;

namespace volide {

struct AreaPrint {
  QString title;  // the print job's title
  QString text;   // the area's text
};

// Prints `areas` on `printer`, one print job per area under its title.
// When the printer writes a file (PDF), every area goes into that one
// file, each from a new page, and the file takes the first title: one
// job per area would leave only the last area in the file.  False when
// the printer reported an error.
bool PrintAreas(QPrinter& printer, const QFont& font, const std::vector<AreaPrint>& areas);

}  // namespace volide
