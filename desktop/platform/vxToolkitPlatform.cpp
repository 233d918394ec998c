// The toolkit's platforms as Qt 6 chooses them, each checked without
// starting the toolkit.
#include "desktop/platform/vxToolkitPlatform.h"

#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QStringList>
#include <algorithm>
#include <clocale>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "desktop/platform/vxLocalConnect.h"
#include "desktop/platform/vxXcbConnection.h"
#include "platform/base/vxDeadline.h"

namespace vxToolkitPlatform {

namespace {

using vxDeadline::TClock;

std::optional<std::string> Env(const char* Name) {
  const char* value = getenv(Name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

bool Empty(const std::optional<std::string>& Value) { return !Value || Value->empty(); }

// The parts of Text between Separators, empty ones left out (as Qt splits
// its platform list and each entry's options).
std::vector<std::string> Split(std::string_view Text, char Separator) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= Text.size();) {
    const size_t end = std::min(Text.find(Separator, start), Text.size());
    if (end > start) parts.emplace_back(Text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string AsciiLower(std::string Text) {
  for (char& c : Text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return Text;
}

// The folders Qt looks for platform plugins in.
QStringList PluginFolders() {
  QStringList folders;
  if (const auto own = Env("QT_QPA_PLATFORM_PLUGIN_PATH"); !Empty(own)) folders << QString::fromLocal8Bit(*own);
  if (const auto paths = Env("QT_PLUGIN_PATH"); !Empty(paths))
    for (const std::string& path : Split(*paths, ':'))
      folders << QString::fromLocal8Bit(path) + QStringLiteral("/platforms");
  folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) folders << QString::fromStdString(program.parent_path().string()) + QStringLiteral("/platforms");
  return folders;
}

// The keys of the platform plugins installed where Qt looks for them, in
// lower case.
std::vector<std::string> InstalledPlatforms() {
  std::vector<std::string> names;
  for (const QString& path : PluginFolders()) {
    const QDir folder(path);
    for (const QString& file : folder.entryList(QDir::Files | QDir::Readable)) {
      if (!QLibrary::isLibrary(file)) continue;
      // The plugin's description is read from the file; nothing is loaded.
      const QJsonObject data = QPluginLoader(folder.filePath(file)).metaData();
      if (!data.value(u"IID").toString().startsWith(u"org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface"))
        continue;
      for (const QJsonValue each : data.value(u"MetaData").toObject().value(u"Keys").toArray())
        names.push_back(each.toString().toLower().toStdString());
    }
  }
  return names;
}

// The platforms whose start the check can vouch for: X11 and Wayland, whose
// display it asks, and two that use no device. Any other may end the
// process inside the toolkit (a framebuffer, a DRM device or an EGL display
// missing), which nothing short of starting it tells.
constexpr std::string_view Checkable[] = {"xcb", "wayland", "offscreen", "minimal"};

// The least depth of an X screen the toolkit can draw on: below it the
// root visual has a colour map (8 bits: PseudoColor), for which Qt has no
// image format and crashes drawing a text field.
constexpr int LeastXDepth = 16;

// Whether the platform Candidate names can start, as far as can be told
// without starting it; Reason says why not.
bool CanStart(const TCandidate& Candidate, TClock::time_point Deadline, std::string& Reason) {
  const std::string& Name = Candidate.Name;
  // Options are read by the plugin itself, which ends the process or waits
  // for ever on one it cannot use (a missing, malformed or endless
  // configuration file); none of them is read here.
  if (!Candidate.Options.empty()) {
    Reason = "the toolkit's platform options \"" + Candidate.Options + "\" cannot be checked before it starts";
    return false;
  }
  if (!PluginInstalled(Name)) {
    Reason = "the toolkit's platform plugin \"" + Name + "\" is not installed";
    return false;
  }
  if (std::find(std::begin(Checkable), std::end(Checkable), Name) == std::end(Checkable)) {
    Reason = "the toolkit's platform \"" + Name +
             "\" cannot be checked before it starts (only xcb, wayland, offscreen and minimal can)";
    return false;
  }
  if (Name == "xcb") {
    // Qt's own connection reads the authority file whole, with no time-out.
    std::string path;
    switch (vxXcb::AuthorityFile(&path)) {
      case vxXcb::TAuthorityFile::Other:
        Reason = "the X authority file \"" + path + "\" is not a regular file";
        return false;
      case vxXcb::TAuthorityFile::TooLarge:
        Reason = "the X authority file \"" + path + "\" is larger than " +
                 std::to_string(vxXcb::AuthorityFileLimit >> 20) + " MiB";
        return false;
      default:
        break;
    }
    // The connection Qt makes reads DISPLAY as this one does: the display
    // must answer and have the screen it names.
    const vxXcb::TConnection probe(std::chrono::milliseconds(vxDeadline::MillisecondsLeft(Deadline)));
    Reason = probe.Failure();
    if (!probe.Usable()) return false;
    if (const int depth = probe.Screen().root_depth; depth < LeastXDepth) {
      Reason = "the display '" + Env("DISPLAY").value_or("") + "' has a screen of depth " + std::to_string(depth) +
               " (the toolkit needs " + std::to_string(LeastXDepth) + " or more)";
      return false;
    }
    return true;
  }
  if (Name == "wayland") return WaylandAnswers(Deadline, Reason);
  return true;
}

// The platform Qt falls back on should Chosen fail to start: one that needs
// no device, of those Installed; empty when there is none.
std::string FallbackFor(const std::string& Chosen, const std::vector<std::string>& Installed) {
  const std::string fallback = Chosen == "offscreen" ? "minimal" : "offscreen";
  return std::find(Installed.begin(), Installed.end(), fallback) != Installed.end() ? fallback : std::string();
}

}  // namespace

std::vector<TCandidate> Candidates() {
  std::vector<std::string> entries;
  if (const auto chosen = Env("QT_QPA_PLATFORM"); !Empty(chosen)) {
    entries = Split(*chosen, ';');
  } else {
    // Qt's own order: X11 where DISPLAY is set, a Wayland compositor before
    // it where one is named, X11 (its default) last otherwise.
    const bool x = Env("DISPLAY").has_value();
    if (x) entries.push_back("xcb");
    if (Env("WAYLAND_DISPLAY") || Env("XDG_SESSION_TYPE") == "wayland") entries.insert(entries.begin(), "wayland");
    if (!x) entries.push_back("xcb");
  }
  std::vector<TCandidate> candidates;
  for (std::string& entry : entries) {
    const std::vector<std::string> parts = Split(entry, ':');
    if (parts.empty()) continue;
    std::string options;
    for (size_t i = 1; i < parts.size(); ++i) options += (i > 1 ? ":" : "") + parts[i];
    candidates.push_back({std::move(entry), AsciiLower(parts.front()), std::move(options)});
  }
  return candidates;
}

bool PluginInstalled(const std::string& Name) {
  const std::vector<std::string> installed = InstalledPlatforms();
  return std::find(installed.begin(), installed.end(), AsciiLower(Name)) != installed.end();
}

bool WaylandAnswers(TClock::time_point Deadline, std::string& Reason) {
  // As the Wayland client library finds its compositor: WAYLAND_DISPLAY, an
  // absolute path or a name in XDG_RUNTIME_DIR, else wayland-0.
  const std::string name = Env("WAYLAND_DISPLAY").value_or("wayland-0");
  std::string path = name;
  if (name.empty() || name.front() != '/') {
    const auto runtime = Env("XDG_RUNTIME_DIR");
    if (Empty(runtime)) {
      Reason = "the Wayland display \"" + name + "\" cannot be reached (XDG_RUNTIME_DIR is not set)";
      return false;
    }
    path = *runtime + "/" + name;
  }
  if (vxLocalConnect::Before(path, false, Deadline).Valid()) return true;
  Reason = "the Wayland display \"" + name + "\" cannot be reached";
  return false;
}

TChoice Choose(std::chrono::milliseconds Budget) {
  TChoice choice;
  try {
    const auto deadline = TClock::now() + Budget;
    const std::vector<TCandidate> candidates = Candidates();
    for (const TCandidate& candidate : candidates) {
      std::string reason;
      if (CanStart(candidate, deadline, reason)) {
        choice.Usable = true;
        choice.Platform = candidate.Entry;
        choice.Name = candidate.Name;
        choice.Reason.clear();
        return choice;
      }
      choice.Reason += (choice.Reason.empty() ? "" : "; ") + reason;
    }
    if (Empty(Env("QT_QPA_PLATFORM")) && Empty(Env("DISPLAY")) && Empty(Env("WAYLAND_DISPLAY")))
      choice.Reason = "no display: none of DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set";
    else if (candidates.empty())
      choice.Reason = "QT_QPA_PLATFORM names no platform";
  } catch (...) {
    choice = TChoice{};
    choice.Reason = "the toolkit's platform could not be checked";
  }
  return choice;
}

TApplication::~TApplication() = default;

std::unique_ptr<TApplication> Start(const std::string& Name, std::string& Reason) {
  // Read before the check, so that as little as can be stands between the
  // check and the toolkit's own connection.
  const std::vector<std::string> installed = InstalledPlatforms();
  const TChoice choice = Choose();
  if (!choice.Usable) {
    Reason = choice.Reason;
    return nullptr;
  }
  auto started = std::make_unique<TApplication>();
  started->Name = Name;
  // Qt tries no platform but these; the second only when the first fails.
  started->Platform = choice.Platform;
  if (const std::string fallback = FallbackFor(choice.Name, installed); !fallback.empty())
    started->Platform += ";" + fallback;
  started->Argv[0] = started->Name.data();
  started->Argv[1] = started->PlatformFlag.data();
  started->Argv[2] = started->Platform.data();
  const std::string locale = std::setlocale(LC_ALL, nullptr);
  started->Application = std::make_unique<QApplication>(started->Argc, started->Argv);
  std::setlocale(LC_ALL, locale.c_str());
  if (QGuiApplication::platformName() != QString::fromStdString(choice.Name)) {
    started.reset();
    Reason = "the toolkit's platform \"" + choice.Name + "\" did not start";
    return nullptr;
  }
  return started;
}

}  // namespace vxToolkitPlatform
