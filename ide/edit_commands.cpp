#include "edit_commands.h"

#include <cctype>
#include <climits>
#include <cstdio>

namespace volide {

// ---------------------------------------------------------------- find

// Every search runs from its start to the end of the text.  (Measuring the
// range from the selection's length, as "e = start + selection length",
// would end it short of the text's end whenever something near the start
// is selected, and Find Next would then miss occurrences further on.)
int FindReplace::SearchAndSelect(const SearchRequest& request, int start) {
  EditArea& area = view_.SearchArea(searchTarget_);
  const int length = area.TextLength() - start;
  const int found = length < 0 ? -1 : area.FindText(request.findText, start, length, request.options);
  if (found < 0) return -1;
  view_.FocusSearchArea(searchTarget_);
  area.Select(found, static_cast<int>(request.findText.size()));
  area.ScrollCaretIntoView();
  return found;
}

// Not found: the message (unless `tell` is false), and the caret back at
// the start so that the next search begins there.
void FindReplace::NotFound(const char* caption, bool tell) {
  if (tell) dialogs_.Inform(caption, kPatternNotFound);
  view_.SearchArea(searchTarget_).Select(0, 0);
}

void FindReplace::FindNext(const SearchRequest& request) {
  const int start = view_.SearchArea(searchTarget_).SelStart() + 1;
  if (SearchAndSelect(request, start) < 0) NotFound(kFindCaption, true);
}

void FindReplace::ReplaceDialogFind(const SearchRequest& request) {
  const int start = view_.SearchArea(searchTarget_).SelStart();
  if (SearchAndSelect(request, start) < 0) NotFound(kFindCaption, true);
}

void FindReplace::ReplaceFlow(const SearchRequest& request) {
  EditArea& area = view_.SearchArea(searchTarget_);
  // 1. The current occurrence.
  switch (state_) {
    case ReplaceState::Fresh:
      if (request.replaceAllChosen) view_.CloseReplaceDialog();
      break;
    case ReplaceState::Replace:
    case ReplaceState::ReplaceAll:
      area.ReplaceSelection(request.replaceText);
      area.ScrollCaretIntoView();
      break;
    case ReplaceState::Skip:
      area.Select(lastFoundPos_ + area.SelLength(), 0);
      area.ScrollCaretIntoView();
      break;
    case ReplaceState::Cancelled:
      break;
  }
  // 2 to 4. The next occurrence.  Under Replace All each search starts
  // after the text just inserted, so the loop ends after the last
  // occurrence that was there before it began.
  for (;;) {
    const int found = SearchAndSelect(request, area.SelStart());
    if (found < 0) {
      NotFound(kReplaceCaption, state_ != ReplaceState::ReplaceAll);
      return;
    }
    lastFoundPos_ = found;
    switch (state_) {
      case ReplaceState::Fresh:
        if (!request.replaceAllChosen) {
          area.ReplaceSelection(request.replaceText);
          return;
        }
        [[fallthrough]];
      case ReplaceState::Replace:
      case ReplaceState::Skip:
        view_.ShowReplaceAsk();
        view_.FocusSearchArea(searchTarget_);
        return;
      case ReplaceState::ReplaceAll:
        area.ReplaceSelection(request.replaceText);
        continue;
      case ReplaceState::Cancelled:
        return;
    }
  }
}

void FindReplace::AskAnswered(ReplaceState answer, const SearchRequest& request) {
  state_ = answer;
  if (answer != ReplaceState::Cancelled) ReplaceFlow(request);
}

// ---------------------------------------------------------------- goto line

long AtolValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    const int digit = text[i] - '0';
    if (value > (LONG_MAX - digit) / 10) return negative ? LONG_MIN : LONG_MAX;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

int GotoTargetLine(long entered, int lineCount) {
  if (lineCount < 1 || entered < 1) return 0;
  if (entered > lineCount) return lineCount - 1;
  return static_cast<int>(entered - 1);
}

std::string GotoPositionText(bool primary, int line, int column) {
  char text[96];
  std::snprintf(text, sizeof text, "%s File Current Position = Line:%d, Column:%d", primary ? "Primary" : "Secondary",
                line + 1, column + 1);
  return text;
}

// ---------------------------------------------------------------- printing

std::vector<PrintJob> PrintJobsFor(PrintCommand command, int focusedArea,
                                   const std::array<std::string, kAreaCount>& fileNames,
                                   const std::array<bool, kAreaCount>& hasText) {
  const std::string& primary = fileNames[kPrimaryArea];
  auto secondary = [&](int area) {
    return PrintJob{area, primary + " Secondary Source File: " + fileNames[static_cast<size_t>(area)]};
  };
  std::vector<PrintJob> jobs;
  switch (command) {
    case PrintCommand::Primary:
      jobs.push_back({kPrimaryArea, primary + " Primary Source File"});
      break;
    case PrintCommand::Secondary:
      if (focusedArea > kPrimaryArea && focusedArea < kAreaCount) jobs.push_back(secondary(focusedArea));
      break;
    case PrintCommand::All:
      jobs.push_back({kPrimaryArea, primary + " Primary Source File"});
      for (int a = kPrimaryArea + 1; a < kAreaCount; ++a)
        if (hasText[static_cast<size_t>(a)]) jobs.push_back(secondary(a));
      break;
  }
  return jobs;
}

}  // namespace volide
