// The text window of the desktop program: lines written from the run's thread travel as
// queued signals to a read-only, monospaced, scrolling text area on the window's thread.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPlainTextEdit>
#include <QString>

#include "platform/textwindow.h"

namespace mc {

// The text area itself: read-only, fixed-pitch font, no wrapping, so tables line up.
// It follows the newest line unless the user has scrolled away from the end; scrolling
// back to the end follows again, as do End and Ctrl+End. (QPlainTextEdit alone follows
// only while the last line is in view when a line arrives: a resize that shortens the
// view keeps the top line, pushes the last one out of view, and it never follows again.)
class TextArea : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TextArea(QWidget* parent = nullptr);
  // Every line shown, as plain text.
  QStringList lines() const;
  bool following() const { return follow_; }

 public slots:
  void appendLine(const QString& line);
  // Empties the area; the next lines are followed again.
  void clearLines();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void scrollToEnd();
  bool atEnd() const;

  bool follow_ = true;
};

class QtTextWindow : public QObject, public TextWindow {
  Q_OBJECT
 public:
  // Lines go to the attached area in the order written, from any thread; with no area
  // attached they go nowhere. Lives on the window's thread.
  explicit QtTextWindow(QObject* parent = nullptr) : QObject(parent) {}
  // Shows the lines in `area` (nothing: in no area) from now on. Window's thread only.
  void attach(TextArea* area);

  void writeLine(std::string_view line) override;
  void clear() override;

 signals:
  void lineWritten(const QString& line);
  void cleared();

 private:
  QMetaObject::Connection lines_, clears_;
};

}  // namespace mc
