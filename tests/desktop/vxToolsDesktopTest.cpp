// Tests of the desktop operations on a virtual X server: screen shots, the
// clipboard as another X client reads it, the dialogs driven by a timer,
// the application's windows; and every operation without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <random>

#include "desktop/platform/vxClipboard.h"
#include "desktop/platform/vxDialogs.h"
#include "desktop/platform/vxGuiApplication.h"
#include "desktop/vxToolsDesktop.h"
#include "core/vxToolsProcess.h"
#include "desktop/vxDesktopStartup.h"
#include "desktop/vxPixels.h"
#include "desktop/vxXcbClipboardReader.h"
#include "support/vxRaisedMessage.h"
#include "support/vxScopedEnv.h"

#include "support/vxLeakCheckThreadStorage.h"
#include "desktop/vxDesktopLeaks.h"
#include "support/vxNonRegularFiles.h"
#include "support/vxTestTempDir.h"
#include "support/vxXvfb.h"

// Under LeakSanitizer: what the libraries beneath the toolkit and the C
// library's name lookup threads keep is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return vxTest::DesktopLeakSuppressions; }

namespace {

// Runs the event loop until Condition holds (checked every 10 ms), at most
// five seconds; whether it came to hold.
bool WaitUntil(const std::function<bool()>& Condition) {
  // An already true condition returns at once, without creating timers or running the event loop.
  if (Condition()) return true;
  QEventLoop loop;
  QTimer check, limit;
  // The check timer quits the local loop as soon as Condition holds; the single-shot limit timer
  // quits it after 5000 ms whatever the state, so the wait never blocks for longer.
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (Condition()) loop.quit();
  });
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  check.start(10);
  limit.setSingleShot(true);
  limit.start(5000);
  loop.exec();
  // The condition is asked once more rather than trusting which timer fired, so one that came to
  // hold just as the limit ran out still counts as true.
  return Condition();
}

// Acts on the next modal dialog once it is open, from the dialog's own event
// loop (as a user would). The timer belongs to the application and goes
// once it has acted.
void WhenModal(std::function<void(QWidget*)> Act) {
  // Owned by the application object, so the timer outlives this call and keeps polling every 10 ms
  // until a modal widget appears, however long the caller takes to open it.
  auto* timer = new QTimer(qApp);
  // Act is captured by value because the caller's std::function is gone by the time the timer
  // fires inside the dialog's own exec loop.
  QObject::connect(timer, &QTimer::timeout, [timer, Act] {
    if (QWidget* dialog = QApplication::activeModalWidget()) {
      // Stopping before Act keeps the timer from firing again while Act runs, since Act may click
      // a button and spin further events; deleteLater defers deletion because this slot runs
      // inside the timer's own signal.
      timer->stop();
      timer->deleteLater();
      Act(dialog);
    }
  });
  timer->start(10);
}

// A top-level window of one colour, or of noise, at the screen's top left.
std::unique_ptr<QLabel> ShowWindow(const QString& Title, QColor Colour, bool Noise = false) {
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(Colour);
  if (Noise) {
    // A fixed seed gives the same noise every run; noise makes the JPEG size depend strongly on
    // quality, which the quality test measures.
    std::mt19937 random(7);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, random() & 0xFFFFFF);
  }
  auto window = std::make_unique<QLabel>();
  window->setWindowTitle(Title);
  window->setPixmap(QPixmap::fromImage(image));
  // No margins and a fixed size make the label exactly the 400x300 image, so every pixel of the
  // window has the chosen colour.
  window->setContentsMargins(0, 0, 0, 0);
  window->setFixedSize(image.size());
  // At the top left, screen coordinates and window coordinates agree, so (200, 150) falls inside
  // the window and (800, 600) outside it.
  window->move(0, 0);
  window->show();
  // Returns nullptr if the window is not exposed within five seconds, so callers ASSERT on the
  // result instead of probing an unmapped window.
  if (!WaitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); })) return nullptr;
  return window;
}

// Asks for focus and waits until the toolkit reports this window as the focus window; false if
// that does not happen within five seconds.
bool Activate(QWidget& Window) {
  Window.activateWindow();
  return WaitUntil([&] { return QGuiApplication::focusWindow() == Window.windowHandle(); });
}

using vxTest::Near;

class Desktop : public testing::Test {
 protected:
  // Every desktop test is skipped, with Xvfb's failure as the reason, when the shared virtual
  // display could not start; otherwise the GUI application must be acquired.
  void SetUp() override {
    if (!vxTest::SharedXvfb())
      GTEST_SKIP() << "no display for the desktop tests: Xvfb could not start (" << vxTest::SharedXvfbFailure() << ")";
    std::string reason;
    ASSERT_TRUE(vxGuiApplication::Acquire(reason)) << reason;
  }

  // A fresh temporary directory for each test, so Listing shows only what that test wrote.
  TTestTempDir FDir{"vxdesktop"};
};

TEST_F(Desktop, ScreenShotOfTheWholeScreenIsAJpegOfItsSize) {
  const auto window = ShowWindow("red", QColor(200, 40, 40));
  ASSERT_TRUE(window);
  const std::string file = FDir.File("screen.jpg");
  ASSERT_TRUE(TvxTools::TakeScreenShot(FDir.WideFile("screen.jpg"), false, 90));
  // The first three bytes of every JPEG file are the start-of-image marker followed by the next
  // marker's lead byte.
  EXPECT_EQ(TTestTempDir::ReadBytes(file).substr(0, 3), "\xFF\xD8\xFF");
  QImageReader reader(QString::fromStdString(file));
  EXPECT_EQ(reader.format(), "jpeg");
  const QImage image = reader.read();
  // 1024x768 is the virtual screen's size, checked again against the primary screen just below.
  EXPECT_EQ(image.size(), QSize(1024, 768));
  EXPECT_EQ(image.size(), QGuiApplication::primaryScreen()->size());
  // The window is in it, the empty screen beside it.
  EXPECT_TRUE(Near(image.pixel(200, 150), QColor(200, 40, 40)));
  EXPECT_TRUE(Near(image.pixel(800, 600), QColor(0, 0, 0)));
}

TEST_F(Desktop, ScreenShotOfTheActiveWindowHasTheWindowsSize) {
  const auto window = ShowWindow("green", QColor(40, 200, 40));
  ASSERT_TRUE(window);
  ASSERT_TRUE(Activate(*window));
  ASSERT_TRUE(TvxTools::TakeScreenShot(FDir.WideFile("window.jpg"), true, 90));
  const QImage image(QString::fromStdString(FDir.File("window.jpg")));
  // With true the shot covers only the focused window, including whatever frame the window manager
  // draws around it.
  EXPECT_EQ(image.size(), window->windowHandle()->frameGeometry().size());
  EXPECT_TRUE(Near(image.pixel(10, 10), QColor(40, 200, 40)));
  EXPECT_TRUE(Near(image.pixel(390, 290), QColor(40, 200, 40)));
}

TEST_F(Desktop, ScreenShotWithoutAnActiveWindowTakesTheScreen) {
  // The windows of earlier tests were destroyed with their unique_ptrs, so nothing holds focus
  // here and the shot falls back to the full screen.
  ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
  ASSERT_TRUE(TvxTools::TakeScreenShot(FDir.WideFile("screen.jpg"), true, 50));
  EXPECT_EQ(QImage(QString::fromStdString(FDir.File("screen.jpg"))).size(), QSize(1024, 768));
}

TEST_F(Desktop, ScreenShotQualityChangesTheJpeg) {
  const auto window = ShowWindow("noise", Qt::black, true);
  ASSERT_TRUE(window);
  ASSERT_TRUE(TvxTools::TakeScreenShot(FDir.WideFile("low.jpg"), false, 10));
  ASSERT_TRUE(TvxTools::TakeScreenShot(FDir.WideFile("high.jpg"), false, 95));
  // On noise the quality-95 file exceeds twice the quality-10 file; a plain colour would compress
  // too well to tell them apart.
  EXPECT_GT(TTestTempDir::ReadBytes(FDir.File("high.jpg")).size(),
            2 * TTestTempDir::ReadBytes(FDir.File("low.jpg")).size());
  // Out of range qualities are taken as the nearest of 1..100.
  ASSERT_TRUE(TvxTools::TakeScreenShot(FDir.WideFile("zero.jpg"), false, 0));
  ASSERT_TRUE(TvxTools::TakeScreenShot(FDir.WideFile("one.jpg"), false, 1));
  // Identical bytes show that 0 is clamped to 1; this relies on the encoder being deterministic
  // and on the screen not changing between the two shots.
  EXPECT_EQ(TTestTempDir::ReadBytes(FDir.File("zero.jpg")), TTestTempDir::ReadBytes(FDir.File("one.jpg")));
  ASSERT_TRUE(TvxTools::TakeScreenShot(FDir.WideFile("huge.jpg"), false, 1000));
  ASSERT_TRUE(TvxTools::TakeScreenShot(FDir.WideFile("hundred.jpg"), false, 100));
  EXPECT_EQ(TTestTempDir::ReadBytes(FDir.File("huge.jpg")), TTestTempDir::ReadBytes(FDir.File("hundred.jpg")));
}

TEST_F(Desktop, ScreenShotIntoAMissingFolderFailsAndLeavesNothing) {
  EXPECT_FALSE(TvxTools::TakeScreenShot(FDir.WideFile("missing/shot.jpg"), false, 90));
  EXPECT_FALSE(TvxTools::TakeScreenShot(u"", false, 90));
  // An empty listing shows that neither failure left a partial file behind.
  EXPECT_EQ(FDir.Listing(), "");
}

// A screen shot to a device node or a FIFO writes the JPEG into it, and
// never puts a regular file in its place; through a link the file the link
// names gets it.
TEST_F(Desktop, ScreenShotToADeviceNodeAFifoOrALinkWritesWhatStandsThere) {
  const std::string fifo = FDir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    // The reader holds the FIFO's read end open for the duration of this block, so the screen
    // shot's write can proceed.
    vxTest::TFifoReader reader(fifo);
    ASSERT_TRUE(TvxTools::TakeScreenShot(FDir.WideFile("fifo"), false, 90));
    EXPECT_EQ(reader.Bytes().substr(0, 3), "\xFF\xD8\xFF");
  }
  // Once the reader is gone the write fails, and KindOf shows that the FIFO was not replaced by a
  // regular file.
  EXPECT_FALSE(TvxTools::TakeScreenShot(FDir.WideFile("fifo"), false, 90));  // no reader
  EXPECT_EQ(vxTest::KindOf(fifo), 'p');
  // The link is made before its target folder exists; after mkdir, the shot goes through it to
  // shots/screen.jpg while the link itself stays a link.
  ASSERT_EQ(symlink("shots/screen.jpg", FDir.File("link.jpg").c_str()), 0);
  ASSERT_EQ(mkdir(FDir.File("shots").c_str(), 0755), 0);
  ASSERT_TRUE(TvxTools::TakeScreenShot(FDir.WideFile("link.jpg"), false, 90));
  EXPECT_EQ(vxTest::KindOf(FDir.File("link.jpg")), 'l');
  EXPECT_EQ(TTestTempDir::ReadBytes(FDir.File("shots/screen.jpg")).substr(0, 3), "\xFF\xD8\xFF");
  // A directory as the target fails rather than being replaced.
  EXPECT_FALSE(TvxTools::TakeScreenShot(FDir.WideFile("shots"), false, 90));
  EXPECT_EQ(FDir.Listing(), "fifo;link.jpg;shots;");
  const std::string node = FDir.File("null");
  // Making a device node may need privileges the test lacks; it then skips, giving
  // MakeNullDeviceNode's reason.
  if (const std::string why = vxTest::MakeNullDeviceNode(node); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(TvxTools::TakeScreenShot(FDir.WideFile("null"), false, 90));
  EXPECT_EQ(vxTest::KindOf(node), 'c');
  // The node remains a character device and no new entry appears beside it.
  EXPECT_EQ(FDir.Listing(), "fifo;link.jpg;null;shots;");
}

TEST_F(Desktop, ClipboardOffersHtmlTheBlockAndPlainTextToOtherClients) {
  ASSERT_TRUE(TvxTools::CopyHTMLToClipBoard(u"plain \u00E4", u"<b>x</b>"));
  // Read as another X client would; the a-umlaut comes back as the two UTF-8 bytes C3 A4.
  EXPECT_EQ(vxTest::ReadClipboardAs("UTF8_STRING"), "plain \xC3\xA4");
  EXPECT_EQ(vxTest::ReadClipboardAs("text/plain"), "plain \xC3\xA4");
  EXPECT_EQ(vxTest::ReadClipboardAs("text/html"), "<b>x</b>");
  const std::optional<std::string> block = vxTest::ReadClipboardAs("HTML Format");
  ASSERT_TRUE(block);
  // The block is 92 bytes: the header, the fragment and its CRLF end at offset 91, and byte 91 is
  // the terminating NUL checked below.
  EXPECT_EQ(block->size(), 92u);
  EXPECT_NE(block->find("EndFragment:000091\r\n<b>x</b>\r\n"), std::string::npos);
  EXPECT_EQ(block->back(), '\0');
  // In this process too.
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text().toStdU16String(), u"plain \u00E4");

  // A second copy replaces all of it.
  ASSERT_TRUE(TvxTools::CopyHTMLToClipBoard(u"second", u"<i>y</i>"));
  // Both the plain and the HTML format show only the second copy, with nothing left over from the
  // first.
  EXPECT_EQ(vxTest::ReadClipboardAs("UTF8_STRING"), "second");
  EXPECT_EQ(vxTest::ReadClipboardAs("text/html"), "<i>y</i>");
}

TEST_F(Desktop, ShowMessageShowsTheVariantsTextAndReturnsWhenClosed) {
  struct Case {
    Variant Value;
    QString Text;
  };
  const Case cases[] = {{Variant(int32_t{42}), "42"}, {Variant(u"Hallo \u00E4"), QString::fromUtf8("Hallo ä")},
                        {Variant(), ""}};
  for (const Case& c : cases) {
    QString shown;
    // -1 and an empty text stay visible if the callback never ran.
    qsizetype buttons = -1;
    WhenModal([&](QWidget* dialog) {
      auto* box = qobject_cast<QMessageBox*>(dialog);
      // Any other kind of dialog is closed unread, so the expectations on shown and buttons fail.
      if (!box) return dialog->close();
      shown = box->text();
      buttons = box->buttons().size();
      // Clicking OK ends the box's exec loop, which lets ShowMessage return.
      box->button(QMessageBox::Ok)->click();
      return true;
    });
    EXPECT_TRUE(TvxTools::ShowMessage(c.Value));
    EXPECT_EQ(shown, c.Text);
    EXPECT_EQ(buttons, 1);
  }
  // What the variant cannot give as text is raised before anything shows.
  EXPECT_THROW(TvxTools::ShowMessage(Variant::Null()), EVariantTypeCastError);
}

// What the dialog showed, and what the test typed into it.
struct TCredentialsSeen {
  QString Title, UserName, Password;
  bool PasswordHidden = false;
  bool MessageShown = false;
};

// Seen is captured by reference and must outlive the dialog; Typed as nullopt leaves the fields as
// shown, and Confirm chooses Ok or Cancel.
void AnswerCredentials(TCredentialsSeen& Seen, std::optional<std::pair<QString, QString>> Typed, bool Confirm) {
  WhenModal([&Seen, Typed, Confirm](QWidget* dialog) {
    // The fields are found by the object names vxDialogs gives them; if any part is missing the
    // dialog is closed without reading it.
    auto* user = dialog->findChild<QLineEdit*>(vxDialogs::UserNameField);
    auto* password = dialog->findChild<QLineEdit*>(vxDialogs::PasswordField);
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    if (!user || !password || !buttons) return dialog->close();
    Seen.Title = dialog->windowTitle();
    Seen.UserName = user->text();
    Seen.Password = password->text();
    Seen.PasswordHidden = password->echoMode() == QLineEdit::Password;
    // The message counts as shown if any label in the dialog carries exactly the text passed in.
    for (const QLabel* label : dialog->findChildren<QLabel*>()) Seen.MessageShown |= label->text() == "Please log in";
    if (Typed) {
      user->setText(Typed->first);
      password->setText(Typed->second);
    }
    buttons->button(Confirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    return true;
  });
}

TEST_F(Desktop, CredentialsConfirmedGiveWhatWasEntered) {
  ustring user = u"alice", password = u"old";
  TCredentialsSeen seen;
  AnswerCredentials(seen, std::pair<QString, QString>("bob", QString::fromUtf8("s\u00E9cret")), true);
  EXPECT_TRUE(TvxTools::PromptForCredentials(u"Mail server", u"Please log in", user, password));
  EXPECT_EQ(seen.Title, "Mail server");
  EXPECT_TRUE(seen.MessageShown);
  // The fields open holding the values passed in, alice and old, before the test types over them.
  EXPECT_EQ(seen.UserName, "alice");
  EXPECT_EQ(seen.Password, "old");
  EXPECT_TRUE(seen.PasswordHidden);
  EXPECT_EQ(user, u"bob");
  EXPECT_EQ(password, u"s\u00E9cret");
}

TEST_F(Desktop, CredentialsCancelledKeepWhatWasGiven) {
  ustring user = u"alice", password = u"old";
  TCredentialsSeen seen;
  // Text is typed even here, to show that Cancel discards it.
  AnswerCredentials(seen, std::pair<QString, QString>("mallory", "guess"), false);
  EXPECT_FALSE(TvxTools::PromptForCredentials(u"Mail server", u"Please log in", user, password));
  EXPECT_EQ(user, u"alice");
  EXPECT_EQ(password, u"old");
}

// Texts longer than the fields take when typing are kept whole, confirmed
// unchanged or cancelled.
TEST_F(Desktop, CredentialsLongerThanTheFieldsAreKeptWhole) {
  for (bool confirm : {true, false}) {
    ustring user(2000, u'u'), password(700, u'p');
    TCredentialsSeen seen;
    // Nothing is typed, so a confirmed dialog returns the texts exactly as it received them.
    AnswerCredentials(seen, std::nullopt, confirm);
    EXPECT_EQ(TvxTools::PromptForCredentials(u"c", u"m", user, password), confirm);
    // QLineEdit's default limit of 32767 characters is above both lengths, so the field shows the
    // whole user name.
    EXPECT_EQ(seen.UserName.size(), 2000);
    EXPECT_EQ(user, ustring(2000, u'u'));
    EXPECT_EQ(password, ustring(700, u'p'));
  }
}

TEST_F(Desktop, ActiveWindowTitleAndBringingTheApplicationToTheFront) {
  // With no window focused the title is empty, and bringing the application forward with no window
  // succeeds without doing anything.
  EXPECT_EQ(TvxTools::GetActiveWindowTitle(), u"");
  EXPECT_TRUE(TvxTools::PushApplicationToFront());  // no window: nothing to do
  const auto window = ShowWindow(QString::fromUtf8("Bericht \u00FCber M\u00E4rz"), Qt::blue);
  ASSERT_TRUE(window);
  EXPECT_TRUE(TvxTools::PushApplicationToFront());
  ASSERT_TRUE(WaitUntil([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }));
  // The non-ASCII title comes back unchanged in UTF-16.
  EXPECT_EQ(TvxTools::GetActiveWindowTitle(), u"Bericht \u00FCber M\u00E4rz");
  window->close();
  ASSERT_TRUE(WaitUntil([] { return QGuiApplication::focusWindow() == nullptr; }));
  EXPECT_EQ(TvxTools::GetActiveWindowTitle(), u"");
}

// No fixture and no display are needed; the call reports 0.
TEST(DesktopKeyboard, ThereIsNoKeyboardQueueToEmpty) { EXPECT_EQ(TvxTools::ClearKeyboardBuffer(), 0); }

// Without a usable display nothing aborts the process and no Qt application
// is made: each operation gives its failure.
TEST(DesktopWithoutDisplay, EveryOperationFailsCleanly) {
  // An application already created by an earlier test would make Acquire succeed, so this test
  // needs a process of its own.
  if (QCoreApplication::instance())
    GTEST_SKIP() << "a Qt application already runs in this process; run this test in a process of its own";
  struct Case {
    std::optional<std::string> Display, Platform;
    std::string Reason;
  };
  // The first case depends on WAYLAND_DISPLAY already being unset, since only DISPLAY and
  // QT_QPA_PLATFORM are scoped here; :65000 names a display with no server behind it.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "no display: none of DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set"},
      {":65000", std::nullopt, "the display ':65000' cannot be opened"},
      {":65000", "xcb", "the display ':65000' cannot be opened"},
      {std::nullopt, "wayland", "the toolkit's platform plugin \"wayland\" is not installed"},
  };
  TTestTempDir dir("vxdesktop");
  vxDesktopStartup::Initialize();
  for (const Case& c : cases) {
    vxTest::TScopedEnv display("DISPLAY", c.Display);
    vxTest::TScopedEnv platform("QT_QPA_PLATFORM", c.Platform);
    std::string reason;
    EXPECT_FALSE(vxGuiApplication::Acquire(reason));
    EXPECT_EQ(reason, c.Reason);
    EXPECT_FALSE(TvxTools::TakeScreenShot(dir.WideFile("shot.jpg"), false, 90));
    ustring user = u"alice", password = u"old";
    EXPECT_FALSE(TvxTools::PromptForCredentials(u"c", u"m", user, password));
    EXPECT_EQ(user, u"alice");
    EXPECT_EQ(password, u"old");
    // ShowMessage raises, prefixing the same reason Acquire gave.
    EXPECT_EQ(vxTest::RaisedMessage([] { TvxTools::ShowMessage(u"hello"); }), "Cannot show a message: " + c.Reason);
    EXPECT_EQ(vxTest::RaisedMessage([] { TvxTools::CopyHTMLToClipBoard(u"p", u"<b>x</b>"); }),
              "Cannot open clipboard: " + c.Reason);
    // The failure to open the clipboard is raised as EClipboardException.
    EXPECT_THROW(TvxTools::CopyHTMLToClipBoard(u"p", u"<b>x</b>"), EClipboardException);
    EXPECT_EQ(TvxTools::GetActiveWindowTitle(), u"");
    EXPECT_TRUE(TvxTools::PushApplicationToFront());
    EXPECT_EQ(TvxTools::ClearKeyboardBuffer(), 0);
    EXPECT_FALSE(TvxTools::RemoteCloseApplication(u"Untitled"));
    // No operation left a file, and none created a Qt application along the way.
    EXPECT_EQ(dir.Listing(), "");
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
  }
  vxDesktopStartup::Finalize();
}

}  // namespace
