// The text window of the desktop program: lines written from the run's thread travel as
// queued signals to a read-only, monospaced, scrolling text area on the window's thread.
#pragma once

#include <QObject>
#include <QPlainTextEdit>
#include <QString>

#include "platform/textwindow.h"

namespace mc {

// The text area itself: read-only, fixed-pitch font, no wrapping, so tables line up.
class TextArea : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TextArea(QWidget* parent = nullptr);
  // Every line shown, as plain text.
  QStringList lines() const;
};

class QtTextWindow : public QObject, public TextWindow {
  Q_OBJECT
 public:
  // Lines go to `area` in the order written, from any thread.
  explicit QtTextWindow(TextArea* area, QObject* parent = nullptr);

  void writeLine(std::string_view line) override;
  void clear() override;

 signals:
  void lineWritten(const QString& line);
  void cleared();
};

}  // namespace mc
