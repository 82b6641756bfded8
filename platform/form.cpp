/*
 * Gives windows a fixed look and does by hand what a window frame would: border, dragging and
 * closing. Positions and sizes come in twips and are converted with the screen's Dpi. Showing a
 * form keeps it on its screen, sets its X11 properties before it is mapped and notes which window
 * was active; hiding it while active hands the activation back to that window. The Escape key and
 * a close request both end in Escape. The free functions at the end speak to the X server
 * directly.
 */
#include "platform/form.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/accessibility.h"
#include "platform/border.h"
#include "platform/fonts.h"
#include "platform/twips.h"

namespace platform {

namespace {

std::function<void()>& QuitAction() {
  static std::function<void()> action;
  return action;
}

// How many times a form was shown: a form hidden while active gives the activation back only
// when none was shown since.
unsigned& ShowCount() {
  static unsigned count = 0;
  return count;
}

}  // namespace

Form::Form(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  InstallAccessibility();
  // Without tracking, Qt sends moves only while a button is down, and MouseMove would stay silent
  // otherwise.
  setMouseTracking(true);
  setFont(DefaultFormFont());
  setPalette(FixedPalette());
  setAutoFillBackground(true);
  // Window shortcuts: a box that acts on the key itself (ShortcutOverride) keeps it.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &Form::Escape);
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  // The action is looked up at each press, so one set after this form was built still applies.
  connect(quit, &QShortcut::activated, this, [] {
    if (QuitAction()) QuitAction()();
  });
}

void Form::SetQuitAction(std::function<void()> action) { QuitAction() = std::move(action); }

void Form::Escape() {
  if (escape_first_ && escape_first_()) return;
  if (escape_action_) escape_action_();
}

QPalette Form::FixedPalette() {
  // The light look: a light grey window, black text, white boxes, blue selection; disabled
  // text grey. Every role of every group is set, so nothing of the desktop's palette shows.
  const QColor window(239, 239, 239);
  const QColor dark = window.darker(150);
  QPalette p(Qt::black, window, window.lighter(150), dark, window.darker(130), Qt::black,
             Qt::white);
  p.setColor(QPalette::Midlight, window.darker(130).lighter(110));
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, Qt::black);
  p.setColor(QPalette::BrightText, Qt::white);
  p.setColor(QPalette::Shadow, dark.darker(135));
  p.setColor(QPalette::Highlight, QColor(48, 140, 198));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::AlternateBase, QColor(247, 247, 247));
  p.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
  p.setColor(QPalette::ToolTipText, Qt::black);
  p.setColor(QPalette::Link, QColor(0, 0, 255));
  p.setColor(QPalette::LinkVisited, QColor(255, 0, 255));
  QColor placeholder(Qt::black);
  placeholder.setAlpha(128);
  p.setColor(QPalette::PlaceholderText, placeholder);
  const QColor disabled_text(190, 190, 190);
  // setColor without a group writes all groups, so the disabled colours must follow the general
  // ones or be overwritten.
  p.setColor(QPalette::Disabled, QPalette::WindowText, disabled_text);
  p.setColor(QPalette::Disabled, QPalette::Text, disabled_text);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled_text);
  p.setColor(QPalette::Disabled, QPalette::Base, window);
  p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(145, 145, 145));
  // Mark every brush as set, so none is taken from the application's palette.
  for (int g = 0; g < QPalette::NColorGroups; ++g) {
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
      const auto group = static_cast<QPalette::ColorGroup>(g);
      const auto role = static_cast<QPalette::ColorRole>(r);
      if (role == QPalette::NoRole) continue;
      p.setBrush(group, role, p.brush(group, role));
    }
  }
  return p;
}

double Form::Dpi() const {
  const QScreen* s = screen();
  return s != nullptr ? s->logicalDotsPerInchY() : 96.0;
}

int Form::Pixels(int twips) const { return TwipsToPixels(twips, Dpi()); }

void Form::SetPlaceTwips(int left, int top) { move(Pixels(left), Pixels(top)); }

void Form::SetClientSizeTwips(int width, int height) {
  // The border lies outside the client area, once on each side, hence twice in each direction. A
  // fixed size also keeps the user from resizing.
  setFixedSize(Pixels(width) + 2 * kBorderPixels, Pixels(height) + 2 * kBorderPixels);
}

void Form::PlaceTwips(QWidget* control, int left, int top, int width, int height) const {
  // The shift puts (0, 0) just inside the border that SetClientSizeTwips adds.
  control->setGeometry(
      TwipsRectToPixels(left, top, width, height, Dpi()).translated(kBorderPixels, kBorderPixels));
}

void Form::KeepInside(const QRect& area) { move(MoveInside(frameGeometry(), area).topLeft()); }

// Queued: the desktop's request is answered before the window is hidden.
void Form::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps Qt from hiding the window; whether it goes is up to the escape
  // action, and without one the request has no effect.
  event->ignore();
  if (escape_action_) QMetaObject::invokeMethod(this, &Form::Escape, Qt::QueuedConnection);
}

void Form::showEvent(QShowEvent* event) {
  // Runs before the native window is mapped, so the window manager sees all of this at once.
  const QScreen* on = QGuiApplication::screenAt(frameGeometry().center());
  if (on == nullptr) on = screen();
  if (on != nullptr) KeepInside(on->availableGeometry());
  PrepareX11Window(this);
  if (!show_in_taskbar_) SkipTaskbarOnX11(this);
  // Read while the earlier window is still active. When this form is active already, the opener
  // noted before stays.
  if (QWidget* active = QApplication::activeWindow(); active != this) opener_ = active;
  ++ShowCount();
  QWidget::showEvent(event);
}

void Form::setVisible(bool visible) {
  // Whether this window is active must be read before the platform hides it.
  const bool hiding_active = !visible && isVisible() && isActiveWindow();
  QWidget::setVisible(visible);
  if (!hiding_active || opener_ == nullptr) return;
  // Queued, after the platform's own reaction to the hide; a form shown in between takes the
  // activation itself.
  QTimer::singleShot(0, opener_, [opener = opener_, shows = ShowCount()] {
    // `shows` was copied at the hide: if it was 5 and another form has appeared since, the count
    // is 6 and the opener is left alone.
    if (opener != nullptr && opener->isVisible() && shows == ShowCount()) {
      opener->activateWindow();
    }
  });
}

void Form::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  FillSingleBorder(painter, rect(), palette().color(QPalette::WindowText));
}

void Form::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (dragging_ && (event->buttons() & Qt::LeftButton)) {
    move(event->globalPosition().toPoint() - drag_offset_);
  }
  emit MouseMove();
}

// A left press on the bare background starts moving the window: by the window manager where
// it can (it then also snaps and keeps the window on a screen), else by following the pointer.
void Form::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // A press that a control passed on to its parent also arrives here; childAt tells it from one on
  // the background.
  if (event->button() != Qt::LeftButton || childAt(event->position().toPoint()) != nullptr) return;
  QWindow* native = windowHandle();
  // `dragging_` is not set on this path, so mouseMoveEvent does not move the window as well.
  if (native != nullptr && native->startSystemMove()) return;
  dragging_ = true;
  // Keeps the grabbed point under the pointer: window at (100, 100), press at (130, 120), offset
  // (30, 20); a pointer at (200, 150) then puts the window at (170, 130).
  drag_offset_ = event->globalPosition().toPoint() - pos();
}

void Form::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) dragging_ = false;
}

namespace {

// Null when Qt runs on something other than X11, and the callers then do nothing. The connection
// belongs to Qt and must not be closed here.
xcb_connection_t* X11Connection() {
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

// Waits for the server's answer, one round trip a name. The 0 asks the server to create a missing
// atom; XCB_ATOM_NONE stands for a failed request. The reply is allocated with malloc by xcb, so
// it is freed here.
xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

// Edits the property directly, which the window manager reads when the window is mapped; showEvent
// calls this just before that.
void SkipTaskbarOnX11(QWidget* window) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  const auto native = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t state = InternAtom(connection, "_NET_WM_STATE");
  const xcb_atom_t skip = InternAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE) return;

  bool present = false;
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection, 0, native, state, XCB_ATOM_ATOM, 0, 1024);
  if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
    if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
      const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
      const int count = xcb_get_property_value_length(reply) / 4;
      for (int i = 0; i < count; ++i) present = present || atoms[i] == skip;
    }
    std::free(reply);
  }
  // Appending keeps the states already there, and the check keeps a form shown again from listing
  // the atom twice.
  if (!present) {
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, native, state, XCB_ATOM_ATOM, 32, 1,
                        &skip);
    xcb_flush(connection);
  }
}

void PrepareX11Window(QWidget* window) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  const auto native = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t type = InternAtom(connection, "_NET_WM_WINDOW_TYPE");
  const xcb_atom_t normal = InternAtom(connection, "_NET_WM_WINDOW_TYPE_NORMAL");
  if (type != XCB_ATOM_NONE && normal != XCB_ATOM_NONE) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, native, type, XCB_ATOM_ATOM, 32, 1,
                        &normal);
  }
  // Without a title both name properties go, the old WM_NAME and the UTF-8 _NET_WM_NAME; deleting
  // one that is not set does nothing.
  if (window->windowTitle().isEmpty()) {
    xcb_delete_property(connection, native, XCB_ATOM_WM_NAME);
    const xcb_atom_t net_name = InternAtom(connection, "_NET_WM_NAME");
    if (net_name != XCB_ATOM_NONE) xcb_delete_property(connection, native, net_name);
  }
  xcb_flush(connection);
}

// Decides from its arguments alone and returns an empty string when there is no problem. A chosen
// platform or a Wayland display settles it before the X display counts.
std::string DisplayProblem(bool platform_chosen, const char* display, const char* wayland_display,
                           bool x_answers) {
  const auto set = [](const char* value) { return value != nullptr && value[0] != '\0'; };
  if (platform_chosen || set(wayland_display)) return {};  // Qt reports its own failures there
  if (!set(display)) {
    return "longhand: cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set";
  }
  if (x_answers) return {};
  return std::string("longhand: cannot open the display \"") + display + "\"";
}

bool DisplayAvailable(int argc, char** argv) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  bool chosen = qpa != nullptr && qpa[0] != '\0';
  for (int i = 1; i < argc && !chosen; ++i) {
    chosen = std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0;
  }
  const char* display = std::getenv("DISPLAY");
  // Overrides DISPLAY; the last -display wins, and the loop's bound leaves out one without a value
  // after it.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-display") == 0) display = argv[i + 1];
  }
  bool x_answers = false;
  if (!chosen && display != nullptr && display[0] != '\0') {
    xcb_connection_t* probe = xcb_connect(display, nullptr);
    // xcb_connect returns an object even when it fails, so the error is asked for and the probe is
    // disconnected in either case.
    x_answers = xcb_connection_has_error(probe) == 0;
    xcb_disconnect(probe);
  }
  const std::string problem =
      DisplayProblem(chosen, display, std::getenv("WAYLAND_DISPLAY"), x_answers);
  if (problem.empty()) return true;
  std::fprintf(stderr, "%s\n", problem.c_str());
  return false;
}

}  // namespace platform
