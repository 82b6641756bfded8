#include "platform/form.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <cstdlib>
#include <cstring>

#include "platform/border.h"
#include "platform/fonts.h"
#include "platform/twips.h"

namespace platform {

Form::Form(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setMouseTracking(true);
  setFont(DefaultFormFont());
  setAutoFillBackground(true);
}

double Form::Dpi() const {
  const QScreen* s = screen();
  return s != nullptr ? s->logicalDotsPerInchY() : 96.0;
}

int Form::Pixels(int twips) const { return TwipsToPixels(twips, Dpi()); }

void Form::SetPlaceTwips(int left, int top) { move(Pixels(left), Pixels(top)); }

void Form::SetClientSizeTwips(int width, int height) {
  setFixedSize(Pixels(width) + 2 * kBorderPixels, Pixels(height) + 2 * kBorderPixels);
}

void Form::PlaceTwips(QWidget* control, int left, int top, int width, int height) const {
  control->setGeometry(
      TwipsRectToPixels(left, top, width, height, Dpi()).translated(kBorderPixels, kBorderPixels));
}

void Form::closeEvent(QCloseEvent* event) { event->ignore(); }

void Form::showEvent(QShowEvent* event) {
  if (!show_in_taskbar_) SkipTaskbarOnX11(this);
  QWidget::showEvent(event);
}

void Form::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  FillSingleBorder(painter, rect(), palette().color(QPalette::WindowText));
}

void Form::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  emit MouseMove();
}

namespace {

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

void SkipTaskbarOnX11(QWidget* window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* connection = x11->connection();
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
  if (!present) {
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, native, state, XCB_ATOM_ATOM, 32, 1,
                        &skip);
    xcb_flush(connection);
  }
}

}  // namespace platform
