#include "base/ui/typed_dates.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace {

// Selects the part of the text the cursor stands in (or at the end of). The
// edit's own idea of its current part follows cursor moves only, and a click
// where the cursor already was moves nothing: each part is asked for its place.
void SelectPartAt(QDateTimeEdit* edit, QLineEdit* line, int cursor) {
  for (int i = edit->sectionCount() - 1; i >= 0; --i) {
    edit->setCurrentSectionIndex(i);
    edit->setSelectedSection(edit->sectionAt(i));
    if (line->selectionStart() <= cursor) return;
  }
}

class PartSelector : public QObject {
 public:
  PartSelector(QDateTimeEdit* edit, QLineEdit* line) : QObject(edit), edit_(edit), line_(line) {}
  bool eventFilter(QObject*, QEvent* event) override {
    // The press has placed the cursor; the part it lies in is selected once
    // the click is over (and after a focus change that selects a part too).
    if (event->type() == QEvent::MouseButtonRelease) {
      QPointer<QDateTimeEdit> edit = edit_;
      QPointer<QLineEdit> line = line_;
      const int cursor = line_->cursorPosition();
      QTimer::singleShot(0, edit_, [edit, line, cursor] {
        if (edit && line) SelectPartAt(edit, line, cursor);
      });
    }
    return false;
  }

 private:
  QDateTimeEdit* edit_;
  QLineEdit* line_;
};

}  // namespace

void SelectPartOnClick(QDateTimeEdit* edit) {
  if (auto* line = edit->findChild<QLineEdit*>()) line->installEventFilter(new PartSelector(edit, line));
}
