/*
 * Shows modal dialogs and message boxes on the window's thread and hands the user's answer back to
 * a caller on whatever thread it runs. A request from another thread is passed over with a
 * blocking call; there the form is built, filled with the initial texts, run by exec() and read
 * back by control number. The open box is kept in active_, set before execActive() runs it and
 * cleared afterwards, so that closeAll() can reach it. Once closing_ is set, later requests return
 * without showing anything.
 */
#include "app/qt_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QStyleOption>
#include <QThread>
#include <QTimer>

#include "app/researchrun.h"
#include "app/run.h"
#include "ui_dialog101.h"
#include "ui_dialog102.h"
#include "ui_dialog109.h"
#include "ui_dialog114.h"
#include "ui_dialog117.h"
#include "ui_dialog201.h"
#include "ui_dialog202.h"

namespace mc {

namespace {

template <typename Ui>
std::unique_ptr<QDialog> build(QWidget* parent) {
  auto dialog = std::make_unique<QDialog>(parent);
  // The Ui object only holds pointers to widgets that the dialog owns as its children, so it may
  // go out of scope here while the form lives on.
  Ui ui;
  ui.setupUi(dialog.get());
  return dialog;
}

// The application's style, with a clear focus frame on push buttons: a two-pixel ring
// in the highlight colour inside the button's edge, so that the button Enter presses
// is plain to see.
class FocusFrameStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element != CE_PushButton || !(option->state & State_HasFocus)) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(option->palette.color(QPalette::Highlight), 2));
    painter->setBrush(Qt::NoBrush);
    // A two-pixel pen is centred on its path, so with the 2.5 inset the ring covers 1.5 to 3.5
    // pixels inside the edge.
    painter->drawRoundedRect(QRectF(option->rect).adjusted(2.5, 2.5, -2.5, -2.5), 2, 2);
    painter->restore();
  }
};

QStyle* focusFrameStyle() {
  // One per application, owned by it.
  static QPointer<QStyle> style;
  // The guarded pointer goes null when the application deletes the style. The base style is made
  // afresh from its name, because a proxy given the style object itself would take ownership of
  // it.
  if (!style) {
    style = new FocusFrameStyle(QApplication::style()->name());
    style->setParent(qApp);
  }
  return style;
}

// Alt+letter is a button's shortcut or nothing: a field never takes it as typing (Qt
// would insert the letter when no shortcut matches, and a choice would jump to the
// entry it starts). AltGr with Ctrl stays text.
class NoAltTyping : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto mods = static_cast<QKeyEvent*>(event)->modifiers();
      // Returning true keeps the key press from the field. Shortcuts are matched before a KeyPress
      // is delivered, so the buttons' Alt letters still work.
      if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier)) return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

// The number after the prefix: "edit12" with "edit" gives 12. Another prefix, or a tail that is
// not a number, gives 0, which callers take as no control.
int controlNumber(const QObject* o, const QString& prefix) {
  const QString name = o->objectName();
  if (!name.startsWith(prefix)) return 0;
  bool ok = false;
  const int n = name.mid(prefix.size()).toInt(&ok);
  return ok ? n : 0;
}

// The research dialog's TEMPK field follows what it derives from (kT/J and the bond
// energy's fields) as they are typed.
void followDerivedTemperature(QDialog* d) {
  // Writing the derived field emits textChanged too, but that field is not among the sources
  // connected below, so the update does not call itself again.
  auto update = [d] {
    ControlTexts texts;
    for (const ResearchField& f : kResearchFields)
      if (QLineEdit* e = d->findChild<QLineEdit*>(QStringLiteral("edit%1").arg(f.control)))
        texts[f.control] = e->text().toStdString();
    for (const ResearchField& f : kResearchFields)
      if (f.kind == ResearchKind::kDerived)
        if (QLineEdit* e = d->findChild<QLineEdit*>(QStringLiteral("edit%1").arg(f.control)))
          e->setText(QString::fromStdString(researchTempkText(texts)));
  };
  for (const ResearchField& f : kResearchFields) {
    const bool source = f.kind == ResearchKind::kReducedTemperature ||
                        (f.kind == ResearchKind::kParam &&
                         (f.index == kGAMMA || f.index == kZCOORD || f.index == kATOMSPA));
    if (QLineEdit* e = d->findChild<QLineEdit*>(QStringLiteral("edit%1").arg(f.control)); e && source)
      QObject::connect(e, &QLineEdit::textChanged, d, update);
  }
}

}  // namespace

std::unique_ptr<QDialog> createDialog(int templ, QWidget* parent) {
  std::unique_ptr<QDialog> dialog;
  switch (templ) {
    case kDlgParameters: dialog = build<Ui::Dialog101>(parent); break;
    case kDlgFileNames: dialog = build<Ui::Dialog102>(parent); break;
    case kDlgWelcome: dialog = build<Ui::Dialog109>(parent); break;
    case kDlgReview: dialog = build<Ui::Dialog114>(parent); break;
    case kDlgPlanes: dialog = build<Ui::Dialog117>(parent); break;
    case kDlgResearch: dialog = build<Ui::Dialog201>(parent); break;
    case kDlgContinue: dialog = build<Ui::Dialog202>(parent); break;
    default: return nullptr;
  }
  dialog->setObjectName(QStringLiteral("dialog%1").arg(templ));
  QDialog* d = dialog.get();
  for (QPushButton* b : d->findChildren<QPushButton*>()) {
    // Enter presses the button that has the focus (autoDefault, as set in the
    // templates), the dialog's default button otherwise.
    b->setAutoDefault(true);
    b->setStyle(focusFrameStyle());
    const int number = controlNumber(b, QStringLiteral("button"));
    // The control number becomes the result of exec(). showHere() takes only codes above
    // QDialog::Accepted (1) as a button, since 0 and 1 are Qt's own.
    if (number > 0) QObject::connect(b, &QPushButton::clicked, d, [d, number] { d->done(number); });
  }
  if (templ == kDlgResearch) followDerivedTemperature(d);
  auto* noAlt = new NoAltTyping(d);
  for (QLineEdit* e : d->findChildren<QLineEdit*>()) e->installEventFilter(noAlt);
  for (QComboBox* c : d->findChildren<QComboBox*>()) c->installEventFilter(noAlt);
  return dialog;
}

// Fields and choices share the "edit" names and differ by widget type, so a lookup of the wrong
// type yields null. showHere() relies on this and tries both.
QLineEdit* editOf(QWidget* dialog, int control) {
  return dialog->findChild<QLineEdit*>(QStringLiteral("edit%1").arg(control));
}

QComboBox* choiceOf(QWidget* dialog, int control) {
  return dialog->findChild<QComboBox*>(QStringLiteral("edit%1").arg(control));
}

QPushButton* buttonOf(QWidget* dialog, int control) {
  return dialog->findChild<QPushButton*>(QStringLiteral("button%1").arg(control));
}

QtDialogs::QtDialogs(QWidget* parent) : QObject(parent), parent_(parent) {}

DialogResult QtDialogs::showDialog(int templ, const ControlTexts& initial) {
  // A blocking queued call to the object's own thread would deadlock, so that case is served
  // directly. Otherwise the caller sleeps until showHere() is done, which keeps the captured
  // references valid.
  if (QThread::currentThread() == thread()) return showHere(templ, initial);
  DialogResult result;
  QMetaObject::invokeMethod(
      this, [&] { result = showHere(templ, initial); }, Qt::BlockingQueuedConnection);
  return result;
}

void QtDialogs::messageBox(std::string_view text, std::string_view title) {
  const QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const QString c = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
  if (QThread::currentThread() == thread()) return messageHere(t, c);
  QMetaObject::invokeMethod(this, [&] { messageHere(t, c); }, Qt::BlockingQueuedConnection);
}

int QtDialogs::execActive(int templ) {
  activeTempl_ = templ;
  QDialog* d = active_;
  // The timer fires once exec() runs its event loop. With the dialog as context it is dropped if
  // the dialog is gone, and the active_ test skips one that has closed meanwhile.
  QTimer::singleShot(0, d, [this, d, templ] {
    if (onShown && active_ == d) onShown(d, templ);
  });
  const int code = d->exec();
  active_ = nullptr;
  return code;
}

DialogResult QtDialogs::showHere(int templ, const ControlTexts& initial) {
  DialogResult result;
  result.button = cancelButton(templ);
  if (closing_) return result;
  std::unique_ptr<QDialog> dialog = createDialog(templ, parent_);
  if (!dialog) return result;
  for (const auto& [control, text] : initial) {
    if (QLineEdit* e = editOf(dialog.get(), control)) e->setText(QString::fromStdString(text));
    if (QComboBox* c = choiceOf(dialog.get(), control)) {
      // A text that matches no entry leaves the choice as the template set it; the match ignores
      // case.
      const int at = c->findText(QString::fromStdString(text), Qt::MatchFixedString);
      if (at >= 0) c->setCurrentIndex(at);
    }
  }
  active_ = dialog.get();
  const int code = execActive(templ);
  // Closed by the window's own close box or Escape: taken as Cancel.
  if (code > QDialog::Accepted && !closing_) result.button = code;
  // The texts are read back after Cancel as well. exec() has only hidden the dialog, so its
  // widgets still exist.
  for (QLineEdit* e : dialog->findChildren<QLineEdit*>()) {
    const int control = controlNumber(e, QStringLiteral("edit"));
    if (control > 0)
      result.texts[control] = e->text().left(int(kMaxControlText)).toStdString();
  }
  for (QComboBox* c : dialog->findChildren<QComboBox*>()) {
    const int control = controlNumber(c, QStringLiteral("edit"));
    if (control > 0) result.texts[control] = c->currentText().toStdString();
  }
  return result;
}

void QtDialogs::messageHere(const QString& text, const QString& title) {
  if (closing_) return;
  auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, title, text, QMessageBox::Ok,
                                           parent_);
  box->setObjectName(QStringLiteral("messageBox"));
  active_ = box.get();
  execActive(0);
}

void QtDialogs::closeAll() {
  // Set before done(), so that showHere(), resumed when exec() returns, already sees it and keeps
  // Cancel.
  closing_ = true;
  if (active_) active_->done(activeTempl_ > 0 ? cancelButton(activeTempl_) : 0);
}

}  // namespace mc
