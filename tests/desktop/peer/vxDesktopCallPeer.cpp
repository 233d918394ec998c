// A host of the desktop operations for the tests of display names and
// toolkit platforms, run with the environment of one case, since a toolkit
// that cannot start would end the process that asked it. It calls the
// message box, the credentials dialog and the window calls (title, screen
// shot into the folder given, close) and prints what each gave, one line
// each; a dialog that shows is closed at once. It ends with 0 when every
// call returned.
// Usage: vxdesktopcallpeer FOLDER
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <string>

#include "core/vxToolsProcess.h"
#include "desktop/vxDesktopStartup.h"
#include "desktop/vxToolsDesktop.h"
#include "platform/base/vxCodePage.h"
#include "platform/base/vxExceptions.h"
#include "support/vxLeakCheckThreadStorage.h"
#include "desktop/vxDesktopLeaks.h"

// Under LeakSanitizer: what the libraries beneath the toolkit keep is not
// ours (as for the tests themselves).
extern "C" const char* __lsan_default_suppressions() { return vxTest::DesktopLeakSuppressions; }

namespace {

// Runs when the toolkit's application is made: any dialog is closed as it
// shows.
void CloseDialogs() {
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, [] {
    if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
  });
  timer->start(20);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 5;
  qAddPreRoutine(CloseDialogs);
  vxDesktopStartup::Initialize();
  std::string message;
  try {
    message = TvxTools::ShowMessage(u"hello") ? "shown" : "not shown";
  } catch (const Exception& e) {
    message = WideToUtf8(e.Message());
  }
  std::printf("message: %s\n", message.c_str());
  ustring user = u"alice", password = u"secret";
  std::printf("credentials: %s\n", TvxTools::PromptForCredentials(u"c", u"m", user, password) ? "true" : "false");
  std::printf("title: %s\n", WideToUtf8(TvxTools::GetActiveWindowTitle()).c_str());
  const bool shot = TvxTools::TakeScreenShot(Utf8ToWide(std::string(argv[1]) + "/shot.jpg"), false, 80);
  std::printf("shot: %s\n", shot ? "true" : "false");
  errno = 0;
  const bool closed = TvxTools::RemoteCloseApplication(u"no such window");
  std::printf("close: %s %s\n", closed ? "true" : "false",
              errno == ENOENT ? "ENOENT" : errno == EIO ? "EIO" : errno == ETIMEDOUT ? "ETIMEDOUT" : "other");
  vxDesktopStartup::Finalize();
  return 0;
}
