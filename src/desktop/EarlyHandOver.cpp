// A second start's hand-over: through libdbus directly, on a private
// connection closed before it returns, so it can be made before the
// application object exists and a start that ends here never starts Qt's bus
// thread; the first start opens Qt's connection once its application object
// exists.
#include <dbus/dbus.h>

#include <memory>

#include "desktop/Mpris.h"
#include "platform/FileNames.h"

namespace desktop {

namespace {

// The running player answers at once and does the work afterwards.
constexpr int kTimeoutMs = 5000;

struct ConnectionClose {
  void operator()(DBusConnection* c) const {
    dbus_connection_close(c);
    dbus_connection_unref(c);
  }
};
struct MessageUnref {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionClose>;
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// The call that hands `paths` to the running player (as file URLs), or
// raises its window; null when it can't be made.
Message handOverCall(const QStringList& paths) {
  const QByteArray member = paths.isEmpty() ? "Raise" : "Abrir";
  const char* interface = paths.isEmpty() ? Session::kRootInterface : Session::kInstanceInterface;
  Message call(dbus_message_new_method_call(Session::kService, Session::kPath, interface, member.constData()));
  if (!call) return nullptr;
  // Never a player started by the bus for it: only a running one.
  dbus_message_set_auto_start(call.get(), FALSE);
  if (paths.isEmpty()) return call;
  QList<QByteArray> urls;
  urls.reserve(paths.size());
  for (const QString& p : paths) urls.append(platform::fileUrlOf(p).toUtf8());
  DBusMessageIter args, list;
  dbus_message_iter_init_append(call.get(), &args);
  if (!dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING_AS_STRING, &list)) return nullptr;
  for (const QByteArray& url : urls) {
    const char* text = url.constData();
    if (!dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &text)) {
      dbus_message_iter_abandon_container(&args, &list);
      return nullptr;
    }
  }
  if (!dbus_message_iter_close_container(&args, &list)) return nullptr;
  return call;
}

}  // namespace

Session::Early Session::handOverToRunning(const QStringList& paths) {
  DBusError error;
  dbus_error_init(&error);
  Connection bus(dbus_bus_get_private(DBUS_BUS_SESSION, &error));
  if (!bus) {
    dbus_error_free(&error);
    return Early::NotRunning;  // no session bus: no other player to find
  }
  // A bus that goes away must not end this program.
  dbus_connection_set_exit_on_disconnect(bus.get(), FALSE);
  const Message call = handOverCall(paths);
  if (!call) return Early::NotRunning;
  const Message reply(dbus_connection_send_with_reply_and_block(bus.get(), call.get(), kTimeoutMs, &error));
  if (reply) return Early::Handed;
  const bool nobody = dbus_error_has_name(&error, DBUS_ERROR_NAME_HAS_NO_OWNER) ||
                      dbus_error_has_name(&error, DBUS_ERROR_SERVICE_UNKNOWN);
  dbus_error_free(&error);
  return nobody ? Early::NotRunning : Early::NoAnswer;
}

}  // namespace desktop
