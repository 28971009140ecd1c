// Shell_NotifyIcon over the desktop's notification service
// (org.freedesktop.Notifications on the session bus).
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <vector>

#include "platform/winapi.h"

namespace {

const char Service[] = "org.freedesktop.Notifications";
const char Path[] = "/org/freedesktop/Notifications";
const char Interface[] = "org.freedesktop.Notifications";
// The key of the one action; the label is the caller's.
const char ActionKey[] = "default";
// The desktop's own expiry comes first; this one ends the wait only when
// the service never says the notification closed.
constexpr int ExpiryGrace = 1000;

// One shown notification that still owes its window an answer. The first three fields say where
// and how to post it, and serverId is the number the service gave the notification.
struct BALLOON {
    HWND window;
    UINT id;
    UINT message;
    uint serverId;
};

class NOTIFIER : public QObject {
    Q_OBJECT

public:
    // Holds only balloons shown with NIF_MESSAGE. An entry leaves when it is answered or when
    // NIM_DELETE removes it.
    std::vector<BALLOON> balloons;

    bool Listen()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        return bus.connect(Service, Path, Interface, "ActionInvoked", this, SLOT(ActionInvoked(uint, QString)))
               && bus.connect(Service, Path, Interface, "NotificationClosed", this, SLOT(Closed(uint, uint)));
    }

    // The balloon's one answer, after which it is forgotten.
    void Answer(uint serverId, LPARAM what)
    {
        // An id without an entry is ignored. That covers notifications of other programs, and the
        // close signal that follows a click already answered.
        for (auto it = balloons.begin(); it != balloons.end(); ++it) {
            if (it->serverId != serverId)
                continue;
            // The entry is copied because erase invalidates the iterator, and the message is
            // posted from the copy.
            const BALLOON balloon = *it;
            balloons.erase(it);
            PostMessage(balloon.window, balloon.message, balloon.id, what);
            return;
        }
    }

public slots:
    void ActionInvoked(uint serverId, const QString& key)
    {
        if (key == QLatin1String(ActionKey))
            Answer(serverId, NIN_BALLOONUSERCLICK);
    }
    // Reason 1 is the desktop's expiry.
    void Closed(uint serverId, uint reason) { Answer(serverId, reason == 1 ? NIN_BALLOONTIMEOUT : NIN_BALLOONHIDE); }
};

NOTIFIER& Notifier()
{
    // Made on the first call and kept for the life of the process. The static initialiser runs
    // once, so the signals are connected once and a balloon gets no double answers.
    static NOTIFIER* notifier = [] {
        auto* made = new NOTIFIER;
        made->Listen();
        return made;
    }();
    return *notifier;
}

// A service that reads markup would take '<' and '&' in a name for it.
bool ReadsMarkup(QDBusConnection& bus)
{
    // Blocks for up to three seconds. An error, a timeout or an empty reply counts as a service
    // that reads no markup, and the body then goes out unescaped.
    const QDBusMessage reply =
        bus.call(QDBusMessage::createMethodCall(Service, Path, Interface, "GetCapabilities"), QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
           && reply.arguments().first().toStringList().contains("body-markup");
}

void CloseOnServer(uint serverId)
{
    // Sent without waiting for a reply, so a slow service cannot hold up the caller.
    QDBusMessage close = QDBusMessage::createMethodCall(Service, Path, Interface, "CloseNotification");
    close << serverId;
    QDBusConnection::sessionBus().send(close);
}

BOOL Show(const NOTIFYICONDATA& data)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !(data.uFlags & NIF_INFO))
        return FALSE;
    // Fetched before the Notify call so that the signals are already connected when the service
    // shows the notification.
    NOTIFIER& notifier = Notifier();
    QString body = QString::fromUtf8(data.pszInfo ? data.pszInfo : "");
    if (ReadsMarkup(bus))
        body = body.toHtmlEscaped();
    QStringList actions;
    // The service expects actions as a flat list of key and label in turn. With no label the list
    // stays empty and there is nothing to click.
    if (data.pszInfoAction && *data.pszInfoAction)
        actions << ActionKey << QString::fromUtf8(data.pszInfoAction);
    QVariantMap hints;
    hints["desktop-entry"] = QString("org.zolterra.Zolterra");
    // The notification standard wants urgency as a byte, hence the uchar variant; a plain int
    // would travel as another D-Bus type. Errors get 2 (critical), the rest 1 (normal).
    hints["urgency"] = QVariant::fromValue<uchar>(data.dwInfoFlags == NIIF_ERROR ? 2 : 1);
    QDBusMessage notify = QDBusMessage::createMethodCall(Service, Path, Interface, "Notify");
    // The order and types of the arguments are fixed by the Notify method. The 0u is the id of a
    // notification to replace, and zero asks for a new one.
    notify << QString("Zolterra") << 0u << QString("org.zolterra.Zolterra")
           << QString::fromUtf8(data.pszInfoTitle ? data.pszInfoTitle : "") << body << actions << hints
           << static_cast<int>(data.uTimeout);
    // The blocking call does not run the event loop, so a signal for this notification is handled
    // only after its entry has been added below.
    const QDBusMessage reply = bus.call(notify, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return FALSE;
    const uint serverId = reply.arguments().first().toUInt();
    if (data.uFlags & NIF_MESSAGE) {
        notifier.balloons.push_back({data.hWnd, data.uID, data.uCallbackMessage, serverId});
        // A timeout of 10000 ms gives a timer of 11000 ms. If the balloon has been answered or
        // deleted by then, the search finds no entry and nothing is posted.
        QTimer::singleShot(static_cast<int>(data.uTimeout) + ExpiryGrace, &notifier, [serverId] {
            for (const BALLOON& balloon : Notifier().balloons)
                if (balloon.serverId == serverId) {
                    CloseOnServer(serverId);
                    // Answer erases from the vector this loop walks, so the return must follow at
                    // once.
                    Notifier().Answer(serverId, NIN_BALLOONTIMEOUT);
                    return;
                }
        });
    }
    return TRUE;
}

}  // namespace

BOOL Shell_NotifyIcon(DWORD message, NOTIFYICONDATA* data)
{
    if (!data)
        return FALSE;
    // Adding returns FALSE if the notification could not be shown. Deleting returns TRUE even when
    // no balloon matches, and other messages are refused.
    if (message == NIM_ADD)
        return Show(*data);
    if (message != NIM_DELETE)
        return FALSE;
    // Every balloon of the window and id goes, without an answer.
    std::vector<BALLOON>& balloons = Notifier().balloons;
    for (auto it = balloons.begin(); it != balloons.end();) {
        if (it->window == data->hWnd && it->id == data->uID) {
            // The entry is gone before the service's close signal is handled, so that signal finds
            // nothing to answer. The iterator returned by erase already points at the next entry,
            // which is why only the other branch advances.
            CloseOnServer(it->serverId);
            it = balloons.erase(it);
        } else {
            ++it;
        }
    }
    return TRUE;
}

#include "notify.moc"
