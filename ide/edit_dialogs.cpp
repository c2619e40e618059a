/*
 * Builds the Qt widgets of the Edit menu's dialogs and turns their buttons into results the
 * command logic reads. The Goto dialog is filled through Prepare before it is shown, and every
 * show puts the focus in its entry with the text selected, so typing replaces the pre-filled
 * number. The find and replace dialogs share one class: the kind picks the object-name prefix and
 * whether the replace field and buttons exist, and Request reads the controls at the moment a
 * button signal is handled. The ask dialog hides itself before it emits Answered, so a handler may
 * show it again.
 */
#include "edit_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace volide {

namespace {

// Unlike TSearchDialog::AddButton, this keeps auto-default on and adds no prefix, so the object
// name is the bare control name given.
QPushButton* Button(const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromLatin1(caption));
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

}  // namespace

// ---------------------------------------------------------------- TGotoLineF

TGotoLineF::TGotoLineF(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("GotoLineF"));
  setWindowTitle(QStringLiteral("Goto Line by Number"));
  // Stays above the main window and blocks it until Goto or Cancel is pressed.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setModal(true);

  position_ = new QLabel;
  position_->setObjectName(QStringLiteral("GotoTextL"));
  entry_ = new QLineEdit;
  entry_->setObjectName(QStringLiteral("GotoLineE"));
  auto* target = new QLabel(QStringLiteral("Target:"));
  target->setBuddy(entry_);
  // As the default button, Goto is the one Enter presses while the entry has the focus.
  QPushButton* gotoButton = Button("GotoGotoB", "Goto");
  gotoButton->setDefault(true);
  QPushButton* cancel = Button("GotoCancelB", "Cancel");
  connect(gotoButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* row = new QHBoxLayout;
  row->addWidget(target);
  row->addWidget(entry_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(gotoButton);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(position_);
  layout->addLayout(row);
  layout->addLayout(buttons);
  // The dialog takes the size of its contents and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Must be called before the dialog is shown; showEvent then selects the number set here.
void TGotoLineF::Prepare(const QString& positionText, const QString& number) {
  position_->setText(positionText);
  entry_->setText(number);
}

QString TGotoLineF::Entry() const { return entry_->text(); }

// Runs after the base class has shown the dialog, on every show, so a reused dialog selects its
// entry again each time.
void TGotoLineF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TGotoLineF::FormActivate() {
  // The focus comes first and then the whole text is selected, so the first key typed replaces the
  // pre-filled line number.
  entry_->setFocus(Qt::OtherFocusReason);
  entry_->selectAll();
}

// ---------------------------------------------------------------- TSearchDialog

TSearchDialog::TSearchDialog(Kind kind, QWidget* parent) : QDialog(parent), kind_(kind) {
  const bool replace = kind == Kind::Replace;
  const QString prefix = replace ? QStringLiteral("ReplaceDlg") : QStringLiteral("FindDlg");
  setObjectName(replace ? QStringLiteral("PrimaryReplaceDialog") : QStringLiteral("PrimaryFindDialog"));
  setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
  setModal(false);

  auto* fields = new QGridLayout;
  findText_ = new QLineEdit;
  findText_->setObjectName(prefix + QStringLiteral("WhatE"));
  auto* findLabel = new QLabel(QStringLiteral("Find what:"));
  findLabel->setBuddy(findText_);
  fields->addWidget(findLabel, 0, 0);
  fields->addWidget(findText_, 0, 1);
  // Only the replace kind creates replaceText_; for Find it stays nullptr, which Request checks
  // before reading it.
  if (replace) {
    replaceText_ = new QLineEdit;
    replaceText_->setObjectName(prefix + QStringLiteral("WithE"));
    auto* replaceLabel = new QLabel(QStringLiteral("Replace with:"));
    replaceLabel->setBuddy(replaceText_);
    fields->addWidget(replaceLabel, 1, 0);
    fields->addWidget(replaceText_, 1, 1);
  }
  wholeWord_ = new QCheckBox(QStringLiteral("Match whole word only"));
  wholeWord_->setObjectName(prefix + QStringLiteral("WholeWordC"));
  matchCase_ = new QCheckBox(QStringLiteral("Match case"));
  matchCase_->setObjectName(prefix + QStringLiteral("MatchCaseC"));
  auto* left = new QVBoxLayout;
  left->addLayout(fields);
  left->addWidget(wholeWord_);
  left->addWidget(matchCase_);
  left->addStretch(1);

  auto* right = new QVBoxLayout;
  // Every button made by AddButton has auto-default off, so Enter presses Find Next whichever
  // button last had the focus.
  QPushButton* next = AddButton(prefix, "NextB", "Find Next");
  next->setDefault(true);
  right->addWidget(next);
  connect(next, &QPushButton::clicked, this, &TSearchDialog::FindNextPressed);
  if (replace) {
    QPushButton* one = AddButton(prefix, "ReplaceB", "Replace");
    QPushButton* all = AddButton(prefix, "AllB", "Replace All");
    right->addWidget(one);
    right->addWidget(all);
    // The flag is set before the signal, so a slot that calls Request sees which of the two
    // buttons was pressed.
    connect(one, &QPushButton::clicked, this, [this] {
      replaceAllChosen_ = false;
      emit ReplacePressed();
    });
    connect(all, &QPushButton::clicked, this, [this] {
      replaceAllChosen_ = true;
      emit ReplacePressed();
    });
  }
  QPushButton* cancel = AddButton(prefix, "CancelB", "Cancel");
  right->addWidget(cancel);
  right->addStretch(1);
  // close only hides the dialog, so its texts and options are still there when it is shown again.
  connect(cancel, &QPushButton::clicked, this, &QDialog::close);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(right);
  setMinimumWidth(420);
}

// With auto-default off, a button that takes the focus does not become the default, and Enter
// stays on Find Next.
QPushButton* TSearchDialog::AddButton(const QString& prefix, const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromLatin1(caption));
  button->setObjectName(prefix + QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

// For the Find kind replaceText stays empty and replaceAllChosen is false, whatever happened
// before.
SearchRequest TSearchDialog::Request() const {
  SearchRequest request;
  request.findText = findText_->text().toStdU16String();
  if (replaceText_) request.replaceText = replaceText_->text().toStdU16String();
  request.options.matchCase = matchCase_->isChecked();
  request.options.wholeWord = wholeWord_->isChecked();
  request.replaceAllChosen = kind_ == Kind::Replace && replaceAllChosen_;
  return request;
}

// ---------------------------------------------------------------- TReplaceAskDlg

TReplaceAskDlg::TReplaceAskDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ReplaceAskDlg"));
  setWindowTitle(QStringLiteral("Replace Action Required"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setModal(false);
  // Shown beside the area, which keeps the focus and shows the occurrence.
  setAttribute(Qt::WA_ShowWithoutActivating, true);

  auto* text = new QLabel(QStringLiteral("Text Found... What Action is Appropriate for this Occurance?"));
  QPushButton* replace = Button("ReplaceB", "Replace");
  // Enter in the ask dialog answers Replace.
  replace->setDefault(true);
  QPushButton* skip = Button("SkipB", "Skip");
  QPushButton* all = Button("ReplaceAllB", "Replace All");
  QPushButton* cancel = Button("CancelB", "Cancel");
  connect(replace, &QPushButton::clicked, this, &TReplaceAskDlg::ReplaceBClick);
  connect(skip, &QPushButton::clicked, this, &TReplaceAskDlg::SkipBClick);
  connect(all, &QPushButton::clicked, this, &TReplaceAskDlg::ReplaceAllBClick);
  connect(cancel, &QPushButton::clicked, this, &TReplaceAskDlg::CancelBClick);

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {replace, skip, all, cancel}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Hiding first means that a slot which shows the dialog again for the next occurrence is not
// undone by this hide.
void TReplaceAskDlg::Answer(ReplaceState answer) {
  hide();
  emit Answered(answer);
}

}  // namespace volide
