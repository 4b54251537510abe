#pragma once
#include <QDBusAbstractAdaptor>
#include <QStringList>

class CMprisService;

// The media player's own face on the bus (org.mpris.MediaPlayer2): its name, its desktop
// entry, what it opens, Raise and Quit. Calls arrive on the service's thread.
class CMprisRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

public:
    explicit CMprisRootAdaptor(CMprisService& service);

    bool CanQuit() const { return true; }
    bool CanRaise() const;
    bool HasTrackList() const { return false; }
    QString Identity() const { return QStringLiteral("Tessaro"); }
    QString DesktopEntry() const { return QStringLiteral("tessaro"); }
    QStringList SupportedUriSchemes() const { return {QStringLiteral("file")}; }
    // The MIME types the program's desktop entry lists.
    QStringList SupportedMimeTypes() const;

public slots:
    void Raise();
    void Quit();

private:
    CMprisService& service_;
};
