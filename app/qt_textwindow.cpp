#include "app/qt_textwindow.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>

namespace mc {

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setUndoRedoEnabled(false);
  // A default run writes a few thousand lines; this bounds a long session's memory.
  setMaximumBlockCount(200000);
  setObjectName("textWindow");
  // Room for the widest report line (the time lines, 56 columns), whatever shares the
  // frame window with the text area.
  const int columns = fontMetrics().horizontalAdvance(QString(58, QLatin1Char('0')));
  setMinimumWidth(columns + verticalScrollBar()->sizeHint().width() + 2 * frameWidth() + 8);
  // Only the user's own scrolling (bar, wheel, page keys) decides whether to follow.
  // The action is announced with the slider's new position, before the value moves.
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
    const QScrollBar* bar = verticalScrollBar();
    follow_ = bar->sliderPosition() >= bar->maximum();
  });
}

bool TextArea::atEnd() const {
  const QScrollBar* bar = verticalScrollBar();
  return bar->value() >= bar->maximum();
}

void TextArea::scrollToEnd() {
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->maximum());
}

void TextArea::appendLine(const QString& line) {
  appendPlainText(line);
  if (follow_) scrollToEnd();
}

void TextArea::clearLines() {
  clear();
  follow_ = true;
}

void TextArea::resizeEvent(QResizeEvent* e) {
  QPlainTextEdit::resizeEvent(e);
  if (follow_) scrollToEnd();
}

void TextArea::showEvent(QShowEvent* e) {
  QPlainTextEdit::showEvent(e);
  if (follow_) scrollToEnd();
}

void TextArea::keyPressEvent(QKeyEvent* e) {
  // A read-only area leaves Ctrl+End and Ctrl+Home to nobody (and End and Home move
  // the view only without modifiers): all four go to the end or the start here, and
  // the end follows again.
  const bool toEnd = e->matches(QKeySequence::MoveToEndOfDocument) ||
                     (e->key() == Qt::Key_End && e->modifiers() == Qt::NoModifier);
  const bool toStart = e->matches(QKeySequence::MoveToStartOfDocument) ||
                       (e->key() == Qt::Key_Home && e->modifiers() == Qt::NoModifier);
  if (toEnd || toStart) {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(toEnd ? bar->maximum() : bar->minimum());
    follow_ = atEnd();
    e->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(e);
  follow_ = atEnd();
}

QStringList TextArea::lines() const {
  QStringList out;
  const QTextDocument* doc = document();
  if (doc->isEmpty()) return out;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) out << b.text();
  return out;
}

void QtTextWindow::attach(TextArea* area) {
  disconnect(lines_);
  disconnect(clears_);
  if (!area) return;
  // Always queued, so that lines and clears keep their order whichever thread writes.
  lines_ = connect(this, &QtTextWindow::lineWritten, area, &TextArea::appendLine, Qt::QueuedConnection);
  clears_ = connect(this, &QtTextWindow::cleared, area, &TextArea::clearLines, Qt::QueuedConnection);
}

void QtTextWindow::writeLine(std::string_view line) {
  emit lineWritten(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
}

void QtTextWindow::clear() { emit cleared(); }

}  // namespace mc
