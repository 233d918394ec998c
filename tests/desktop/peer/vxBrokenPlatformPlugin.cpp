// A platform plugin of the toolkit that is installed and cannot be used: its
// description names the Wayland platform, but what it makes is no platform,
// so the toolkit's attempt to start on it fails as a plugin that cannot be
// loaded would.
#include <QObject>
#include <QtPlugin>

class TBrokenPlatformPlugin : public QObject {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE
                    "vxBrokenPlatformPlugin.json")
};

#include "vxBrokenPlatformPlugin.moc"
