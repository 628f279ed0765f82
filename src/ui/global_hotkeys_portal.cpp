// The desktop portal's GlobalShortcuts: the portal, not this program, owns the key. A session
// is created, the shortcut bound to it (the desktop may ask the user), and the portal's
// Activated signal then reports each press.
#include "ui/global_hotkeys_portal.h"

#ifdef PYLON_HAVE_DBUS

#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroSignal>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>

namespace pylon {

// One entry of the shortcut list that BindShortcuts takes: the shortcut id and its property map.
struct PortalShortcut {
  QString id;
  QVariantMap properties;
};

}  // namespace pylon

// Lets QVariant hold the struct and its list, which the BindShortcuts arguments need.
Q_DECLARE_METATYPE(pylon::PortalShortcut)
Q_DECLARE_METATYPE(QList<pylon::PortalShortcut>)

namespace pylon {

// Writes and reads the struct as a D-Bus structure of a string and a string-to-variant map; both
// operators must keep the same field order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
  argument.beginStructure();
  argument << shortcut.id << shortcut.properties;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
  argument.beginStructure();
  argument >> shortcut.id >> shortcut.properties;
  argument.endStructure();
  return argument;
}

namespace {

// Every portal call and the Activated subscription use this service, path and interface.
constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr auto kResponseTimeout = std::chrono::seconds(60);  // the desktop may ask the user first

// Receives one portal Request's Response signal.
class PortalResponse : public QObject {
  Q_OBJECT
 public Q_SLOTS:
  // Turns the D-Bus Response into a Qt signal that a coroutine can await; code 0 means success.
  void onResponse(uint code, const QVariantMap& results) { Q_EMIT received(code, results); }
 Q_SIGNALS:
  void received(uint code, QVariantMap results);
};

// Receives the portal's Activated signal for our session.
class PortalActivations : public QObject {
  Q_OBJECT
 public:
  // Set by the backend's constructor before the Activated subscription is made.
  std::function<void(const QString& session, const QString& id)> onActivated;
 public Q_SLOTS:
  void activated(const QDBusObjectPath& session, const QString& id, qulonglong, const QVariantMap&) {
    // The session is passed on as a plain path string, so it can be compared with the handle
    // CreateSession returned.
    if (onActivated) onActivated(session.path(), id);
  }
};

Result failure(const QString& cause) { return Result::error(QStringLiteral("hotkey_register_failed"), {.cause = cause}); }

// A new random 32-bit number on each call, in decimal after "pylon", gives tokens such as
// "pylon3141592653".
QString token() { return QStringLiteral("pylon%1").arg(QRandomGenerator::global()->generate()); }

class PortalHotkeys : public HotkeyBackend {
 public:
  PortalHotkeys() : m_bus(QDBusConnection::sessionBus()) {
    // Both types are registered before any call marshals them.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // Unlike the other backends, callbacks run directly in the D-Bus slot; a press reaches each
    // binding whose session and id both match.
    m_activations.onActivated = [this](const QString& session, const QString& id) {
      for (const Binding& binding : m_bindings)
        if (binding.session == session && binding.hotkey.id == id && binding.onDown) binding.onDown();
    };
    // One subscription to Activated on the portal object covers every session; the callback does
    // the filtering by session.
    m_bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                  QStringLiteral("Activated"), &m_activations,
                  SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
  }
  ~PortalHotkeys() override { unregisterAll(); }

  QCoro::Task<Result> registerHotkey(GlobalHotkey hotkey, std::function<void()> onDown) override {
    // Both checks fail before any portal call is made.
    if (!m_bus.isConnected()) co_return failure(QStringLiteral("no D-Bus session bus"));
    QDBusInterface portal(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface), m_bus);
    if (!portal.isValid()) co_return failure(QStringLiteral("the desktop portal offers no GlobalShortcuts"));

    // CreateSession takes only an options map; session_handle_token sets the last part of the
    // session's object path.
    const QString sessionToken = token();
    QVariantMap sessionOptions;
    sessionOptions.insert(QStringLiteral("session_handle_token"), sessionToken);
    QVariantList createArguments;
    createArguments << QVariant(sessionOptions);
    // Waits for the Request's Response for up to a minute, so registering can take that long.
    std::optional<QVariantMap> created = co_await request(QStringLiteral("CreateSession"), createArguments);
    if (!created) co_return failure(QStringLiteral("the portal did not create a shortcut session"));
    const QString session = created->value(QStringLiteral("session_handle")).toString();
    // An empty session handle is treated as failure.
    if (session.isEmpty()) co_return failure(QStringLiteral("the portal answered without a session"));

    PortalShortcut shortcut;
    shortcut.id = hotkey.id;
    shortcut.properties.insert(QStringLiteral("description"), QStringLiteral("Show or hide pylon"));
    // The preferred trigger is a hint; the desktop may bind another key or ask the user.
    shortcut.properties.insert(QStringLiteral("preferred_trigger"), QStringLiteral("ALT+LOGO+grave"));
    QVariantList bindArguments;
    // BindShortcuts takes the session path, the shortcut list, a parent window identifier (empty
    // here) and an options map, which request() fills with the handle token.
    bindArguments << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(QList<PortalShortcut>{shortcut})
                  << QVariant(QString()) << QVariant(QVariantMap());
    std::optional<QVariantMap> bound = co_await request(QStringLiteral("BindShortcuts"), bindArguments);
    if (!bound) {
      // A session that was created but never bound is closed rather than left open.
      closeSession(session);
      co_return failure(QStringLiteral("the portal did not bind the shortcut"));
    }
    // A binding is stored only after both steps succeed, so every stored session has a bound
    // shortcut.
    m_bindings.push_back(Binding{hotkey, session, std::move(onDown)});
    co_return Result::ok();
  }

  Result unregisterHotkey(const GlobalHotkey& hotkey) override {
    // Only the first binding with the id is removed; the break is needed because erase invalidates
    // the iterator.
    for (auto it = m_bindings.begin(); it != m_bindings.end(); ++it) {
      if (it->hotkey.id != hotkey.id) continue;
      closeSession(it->session);
      m_bindings.erase(it);
      break;
    }
    return Result::ok();
  }

  Result unregisterAll() override {
    // Close is sent without waiting for an answer, so the destructor does not block on the bus.
    for (const Binding& binding : m_bindings) closeSession(binding.session);
    m_bindings.clear();
    return Result::ok();
  }

 private:
  struct Binding {
    GlobalHotkey hotkey;
    QString session;
    std::function<void()> onDown;
  };

  // Calls a portal method that answers through a Request object, and waits for the answer's
  // results; nothing when the call fails, the user declines or no answer comes in time. The
  // options map (the last argument) gets our handle token, so the Request's path is known
  // before the call and its answer cannot be missed.
  QCoro::Task<std::optional<QVariantMap>> request(QString method, QVariantList arguments) {
    const QString handleToken = token();
    // The unique bus name loses its leading colon and has dots turned into underscores: ":1.42"
    // gives "1_42" and a path ending in "request/1_42/pylon123".
    QString sender = m_bus.baseService().mid(1);
    sender.replace('.', '_');
    const QString requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, handleToken);
    // The options map must be the last argument; it is replaced by a copy that carries
    // handle_token.
    QVariantMap options = arguments.last().toMap();
    options.insert(QStringLiteral("handle_token"), handleToken);
    arguments.last() = options;

    auto response = std::make_unique<PortalResponse>();
    // The Response subscription exists before the call is sent, so a fast answer is still caught.
    m_bus.connect(QString::fromLatin1(kService), requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                  QStringLiteral("Response"), response.get(), SLOT(onResponse(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), method);
    call.setArguments(arguments);
    // The call itself times out after 5 seconds; only an error reply ends the request here, since
    // the Request path is already known.
    const QDBusMessage reply = co_await m_bus.asyncCall(call, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage) co_return std::nullopt;
    auto answer = co_await qCoro(response.get(), &PortalResponse::received, kResponseTimeout);
    // A missing answer or any nonzero code, such as the user declining, yields nothing.
    if (!answer || std::get<0>(*answer) != 0) co_return std::nullopt;
    co_return std::get<1>(*answer);
  }

  void closeSession(const QString& session) {
    // The session handle is itself the Session object's path, whose Close method ends it.
    m_bus.call(QDBusMessage::createMethodCall(QString::fromLatin1(kService), session,
                                              QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")),
               QDBus::NoBlock);
  }

  QDBusConnection m_bus;
  // Kept as a member so its Activated subscription lasts as long as the backend.
  PortalActivations m_activations;
  std::vector<Binding> m_bindings;
};

}  // namespace

std::unique_ptr<HotkeyBackend> makePortalHotkeys() { return std::make_unique<PortalHotkeys>(); }

}  // namespace pylon

#include "global_hotkeys_portal.moc"

#else

namespace pylon {
// Built without D-Bus, this factory always answers null, so Wayland gets no hotkey.
std::unique_ptr<HotkeyBackend> makePortalHotkeys() { return nullptr; }
}  // namespace pylon

#endif
