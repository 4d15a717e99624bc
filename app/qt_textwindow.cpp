#include "app/qt_textwindow.h"

#include <QFontDatabase>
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
}

QStringList TextArea::lines() const {
  QStringList out;
  const QTextDocument* doc = document();
  if (doc->isEmpty()) return out;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) out << b.text();
  return out;
}

QtTextWindow::QtTextWindow(TextArea* area, QObject* parent) : QObject(parent) {
  // Always queued, so that lines and clears keep their order whichever thread writes.
  connect(this, &QtTextWindow::lineWritten, area, &QPlainTextEdit::appendPlainText,
          Qt::QueuedConnection);
  connect(this, &QtTextWindow::cleared, area, &QPlainTextEdit::clear, Qt::QueuedConnection);
}

void QtTextWindow::writeLine(std::string_view line) {
  emit lineWritten(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
}

void QtTextWindow::clear() { emit cleared(); }

}  // namespace mc
