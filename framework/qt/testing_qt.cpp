// The test access of afx_testing.h over the Qt backend.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include "framework/afx_testing.h"
#include "framework/qt/cp932.h"
#include "framework/qt/dialog_window.h"

using afx_qt::DialogWindow;
using afx_qt::FromHwnd;

namespace {

// Runs a callback when the event reaches it.
class CallbackEvent : public QEvent {
 public:
  explicit CallbackEvent(std::function<void()> callback)
      : QEvent(QEvent::User), m_callback(std::move(callback)) {}
  std::function<void()> m_callback;  // what to run
};

// Takes every event of type QEvent::User as a CallbackEvent and runs its callback, and hands other
// types to QObject; so anything posted to it with that type must be a CallbackEvent.
class CallbackRunner : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    static_cast<CallbackEvent*>(event)->m_callback();
    return true;
  }
};

// One runner, made on first use, with no parent and never deleted; every callback of AfxTestPost
// goes to it.
CallbackRunner* Runner() {
  static auto* runner = new CallbackRunner;
  return runner;
}

// render paints the client area at once through its paintEvent, which goes through the window's
// WM_PAINT handling, into a transparent ARGB image of the client's current size.
QImage ClientAreaImage(DialogWindow* w) {
  QImage image(w->client()->size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  w->client()->render(&image);
  return image;
}

}  // namespace

// Flushes first, so that the description shows the controls' latest texts.
AfxTestWindow AfxTestDescribe(HWND hwnd) {
  DialogWindow* w = FromHwnd(hwnd);
  w->Flush();
  AfxTestWindow d;
  d.caption = ToCp932(w->windowTitle());
  d.clientWidth = w->client()->width();
  d.clientHeight = w->client()->height();
  d.baseUnitX = w->baseUnitX();
  d.baseUnitY = w->baseUnitY();
  d.fontFamily = QFontInfo(w->dialogFont()).family().toStdString();
  d.fontPixelSize = QFontInfo(w->dialogFont()).pixelSize();
  const Qt::WindowFlags flags = w->windowFlags();
  d.hasMinimizeBox = flags.testFlag(Qt::WindowMinimizeButtonHint);
  d.hasMaximizeBox = flags.testFlag(Qt::WindowMaximizeButtonHint);
  d.hasCloseBox = flags.testFlag(Qt::WindowCloseButtonHint);
  // A window counts as fixed-size when its minimum and maximum sizes are equal.
  d.fixedSize = w->minimumSize() == w->maximumSize();
  d.visible = w->isVisible();
  d.modal = w->isModal();
  d.owner = afx_qt::ToHwnd(w->owner());
  // The position is that of the client area's corner on screen, not of the frame.
  const QPoint origin = w->client()->mapToGlobal(QPoint(0, 0));
  d.screenX = origin.x();
  d.screenY = origin.y();
  for (const QSize& size : w->windowIcon().availableSizes()) d.iconSizes.push_back(size.width());
  if (QMenuBar* bar = w->menuBar()) {
    for (QAction* top : bar->actions()) {
      AfxTestMenuPopup popup{ToCp932(top->text()), {}};
      if (QMenu* menu = top->menu()) {
        for (QAction* a : menu->actions()) {
          popup.items.push_back({ToCp932(a->text()), a->data().toUInt(), a->isEnabled()});
        }
      }
      d.menu.push_back(std::move(popup));
    }
  }
  // Stays 0 when the focus is on no control's widget, for example on the menu bar or nowhere.
  d.focusedControl = 0;
  for (const afx_qt::Control& c : w->controls()) {
    if (c.widget == w->focusWidget()) d.focusedControl = c.item->id;
  }
  return d;
}

// Flushes first, so that each widget's text is its control's latest bytes; a widget that is no
// line edit, label or push button reports empty text and default flags.
std::vector<AfxTestControl> AfxTestControls(HWND hwnd) {
  std::vector<AfxTestControl> out;
  FromHwnd(hwnd)->Flush();
  for (const afx_qt::Control& c : FromHwnd(hwnd)->controls()) {
    AfxTestControl t{};
    t.id = c.item->id;
    t.kind = c.item->kind;
    const QRect r = c.widget->geometry();
    // The RECT's right and bottom are exclusive: a widget at x 10 of width 50 gives left 10, right
    // 60.
    t.rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(c.widget)) {
      text = edit->text();
      t.readOnly = edit->isReadOnly();
      t.bordered = edit->hasFrame();
    } else if (auto* label = qobject_cast<QLabel*>(c.widget)) {
      text = label->text();
    } else if (auto* button = qobject_cast<QPushButton*>(c.widget)) {
      text = button->text();
      t.isDefault = button->isDefault();
    }
    t.text = ToCp932(text);
    t.tabStop = c.widget->focusPolicy() != Qt::NoFocus;
    const QFontMetrics metrics(c.widget->font());
    t.textWidth = metrics.horizontalAdvance(text);
    t.textHeight = metrics.height();
    out.push_back(std::move(t));
  }
  return out;
}

int AfxTestControlWrites(HWND hwnd, int id) {
  const afx_qt::Control* c = FromHwnd(hwnd)->FindControl(id);
  // -1 for an id with no control; a control never written gives 0.
  return c != nullptr ? c->writes : -1;
}

void AfxTestPressKey(HWND hwnd, AfxTestKey key) {
  DialogWindow* w = FromHwnd(hwnd);
  // A key the switch does not name is sent as Return.
  int code = Qt::Key_Return;
  Qt::KeyboardModifiers mods = Qt::NoModifier;
  switch (key) {
    case AfxTestKey::kEnter:
      code = Qt::Key_Return;
      break;
    case AfxTestKey::kEscape:
      code = Qt::Key_Escape;
      break;
    case AfxTestKey::kF1:
      code = Qt::Key_F1;
      break;
    case AfxTestKey::kShiftF1:
      code = Qt::Key_F1;
      mods = Qt::ShiftModifier;
      break;
    case AfxTestKey::kTab:
      code = Qt::Key_Tab;
      break;
    case AfxTestKey::kF10:
      code = Qt::Key_F10;
      break;
    case AfxTestKey::kAltF4:
      code = Qt::Key_F4;
      mods = Qt::AltModifier;
      break;
    case AfxTestKey::kAltF:
      code = Qt::Key_F;
      mods = Qt::AltModifier;
      break;
    case AfxTestKey::kAltH:
      code = Qt::Key_H;
      mods = Qt::AltModifier;
      break;
  }
  // The press goes to the focused widget, or to the window when none has focus; the release goes
  // only to a focused widget, which after Tab is the one focus moved to.
  QWidget* target = w->focusWidget() != nullptr ? w->focusWidget() : w;
  QKeyEvent press(QEvent::KeyPress, code, mods);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, code, mods);
  if (QWidget* t = w->focusWidget()) QApplication::sendEvent(t, &release);
}

bool AfxTestCanPressKey(AfxTestKey key) {
  switch (key) {
    case AfxTestKey::kAltF4:  // the window manager's
    case AfxTestKey::kAltF:   // the menu bar's mnemonics are shortcuts, which only input from
    case AfxTestKey::kAltH:   // the window system reaches
      return false;
    default:
      return true;
  }
}

// close() sends a close event, so the window's closeEvent handling runs as for the title bar's
// close box.
void AfxTestCloseBox(HWND hwnd) { FromHwnd(hwnd)->close(); }

int AfxTestActiveMenu(HWND hwnd) {
  QMenuBar* bar = FromHwnd(hwnd)->menuBar();
  if (bar == nullptr || bar->activeAction() == nullptr) return -1;
  // The index of the open top-level menu in the bar; -1 with no bar or no menu open.
  return static_cast<int>(bar->actions().indexOf(bar->activeAction()));
}

void AfxTestCloseMenu(HWND hwnd) {
  QMenuBar* bar = FromHwnd(hwnd)->menuBar();
  if (bar == nullptr || bar->activeAction() == nullptr) return;
  // The popup is hidden before the bar's active action is cleared.
  if (QMenu* menu = bar->activeAction()->menu()) menu->hide();
  bar->setActiveAction(nullptr);
}

// Searches only the first level of each popup and triggers the first action whose data equals
// `command`; returns true on any match.
bool AfxTestChooseMenu(HWND hwnd, UINT command) {
  QMenuBar* bar = FromHwnd(hwnd)->menuBar();
  if (bar == nullptr) return false;
  for (QAction* top : bar->actions()) {
    if (QMenu* menu = top->menu()) {
      for (QAction* a : menu->actions()) {
        if (a->data().toUInt() == command) {
          a->trigger();
          return true;
        }
      }
    }
  }
  return false;
}

bool AfxTestClickButton(HWND hwnd, int id) {
  afx_qt::Control* c = FromHwnd(hwnd)->FindControl(id);
  // False when the id has no control or its widget is not a button.
  auto* button = c != nullptr ? qobject_cast<QAbstractButton*>(c->widget) : nullptr;
  if (button == nullptr) return false;
  button->click();
  return true;
}

// Read by DialogWindow::iconic, ORed with the real minimized state.
void AfxTestSetIconic(HWND hwnd, bool iconic) { FromHwnd(hwnd)->m_testIconic = iconic; }

void AfxTestSetClientSize(HWND hwnd, int width, int height) {
  // Kept for the window's life; clientSize answers it instead of the client area's real size.
  FromHwnd(hwnd)->m_testClientSize = QSize(width, height);
}

void AfxTestRepaint(HWND hwnd) {
  // Rendering paints at once whether or not the platform has exposed the window yet.
  ClientAreaImage(FromHwnd(hwnd));
}

AfxTestIconDraw AfxTestLastIconDraw(HWND hwnd) {
  const DialogWindow* w = FromHwnd(hwnd);
  return AfxTestIconDraw{w->iconDraws, w->lastIconX, w->lastIconY, w->lastIcon};
}

void AfxTestPost(std::function<void()> callback) {
  // Goes through PostToLoop, so the callback runs in one order with the framework's posted
  // messages, inside a modal loop too.
  afx_qt::PostToLoop(Runner(), new CallbackEvent(std::move(callback)));
}

void AfxTestOnDialogShown(std::function<void(CWnd*)> hook) {
  afx_qt::g_dialogShownHook = std::move(hook);
}

bool AfxTestGrab(HWND hwnd, const std::string& path) {
  FromHwnd(hwnd)->Flush();
  // grab renders the whole window, menu bar included; the result is the PNG save's success.
  return FromHwnd(hwnd)->grab().save(QString::fromStdString(path), "PNG");
}
