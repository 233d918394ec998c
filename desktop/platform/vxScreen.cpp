// The screen and the foreground window: on an X11 desktop every program's
// windows (desktop/platform/vxX11Windows.h), else the application's own on Qt.
#include "desktop/platform/vxScreen.h"

#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "desktop/platform/vxGuiApplication.h"
#include "desktop/platform/vxX11Windows.h"

namespace vxScreen {

namespace {

bool EncodeJpeg(const QImage& Image, int Quality, std::string& Jpeg, std::string& Reason) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(std::clamp(Quality, 1, 100));
  if (!writer.write(Image)) {
    Reason = "JPEG encoding failed: " + writer.errorString().toStdString();
    return false;
  }
  Jpeg.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
  return true;
}

// The application's own active window, frame included, where there is no
// desktop of other programs (Qt's offscreen platform).
QPixmap GrabOwnActiveWindow(QScreen*& Screen) {
  QWindow* window = QGuiApplication::focusWindow();
  if (!window || !window->screen()) return {};
  Screen = window->screen();
  const QRect frame = window->frameGeometry().translated(-Screen->geometry().topLeft());
  return Screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
}

}  // namespace

bool GrabJpeg(bool ActiveWindow, int Quality, std::string& Jpeg, std::string& Reason) {
  if (vxGuiApplication::OnX11()) {
    // Over the X protocol: needs no Qt application, so any thread will do.
    vxX11Windows::TRgbImage image;
    const vxX11Windows::TOutcome grabbed = ActiveWindow ? vxX11Windows::ForegroundOrScreenImage(image, Reason)
                                                       : vxX11Windows::ScreenImage(image, Reason);
    if (grabbed != vxX11Windows::TOutcome::Done) return false;
    return EncodeJpeg(QImage(image.Pixels.data(), image.Width, image.Height, image.Width * 3, QImage::Format_RGB888),
                      Quality, Jpeg, Reason);
  }
  if (!vxGuiApplication::Acquire(Reason)) return false;
  QScreen* screen = QGuiApplication::primaryScreen();
  QPixmap pixmap;
  if (ActiveWindow) pixmap = GrabOwnActiveWindow(screen);
  if (!screen) {
    Reason = "no screen";
    return false;
  }
  if (pixmap.isNull()) pixmap = screen->grabWindow(0);
  if (pixmap.isNull()) {
    Reason = "the screen could not be grabbed";
    return false;
  }
  return EncodeJpeg(pixmap.toImage().convertToFormat(QImage::Format_RGB888), Quality, Jpeg, Reason);
}

ustring ActiveWindowTitle() {
  std::string reason;
  if (vxGuiApplication::OnX11()) {
    ustring title;
    return vxX11Windows::ForegroundTitle(title, reason) == vxX11Windows::TOutcome::Done ? title : ustring();
  }
  if (!vxGuiApplication::Acquire(reason)) return {};
  const QWindow* window = QGuiApplication::focusWindow();
  return window ? window->title().toStdU16String() : ustring();
}

void RaiseApplication() {
  std::string reason;
  if (!vxGuiApplication::Acquire(reason)) return;
  QWidget* target = QApplication::activeWindow();
  if (!target) {
    const auto windows = QApplication::topLevelWidgets();
    const auto visible = std::find_if(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); });
    if (visible == windows.end()) return;
    target = *visible;
  }
  target->raise();
  target->activateWindow();
}

}  // namespace vxScreen
