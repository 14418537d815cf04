#pragma once
// libdbus-1, opened with dlopen the first time the program looks for an assistive technology:
// a program that never meets one does not map the library, and a system without it just has no
// accessibility bridge. The headers give the types; every call goes through this table.
#include <dbus/dbus.h>

namespace gui::atspi {

#define VINDARA_DBUS_FUNCTIONS(X)                                                                   \
  X(dbus_error_init) X(dbus_error_free) X(dbus_error_is_set) X(dbus_connection_open_private)       \
  X(dbus_connection_close) X(dbus_connection_unref) X(dbus_connection_set_exit_on_disconnect)      \
  X(dbus_connection_set_watch_functions) X(dbus_connection_set_timeout_functions)                  \
  X(dbus_connection_dispatch) X(dbus_connection_get_dispatch_status) X(dbus_connection_send)       \
  X(dbus_connection_send_with_reply) X(dbus_connection_flush) X(dbus_connection_register_fallback) \
  X(dbus_connection_add_filter) X(dbus_connection_get_is_connected) X(dbus_bus_set_unique_name)    \
  X(dbus_watch_get_unix_fd) X(dbus_watch_get_flags) X(dbus_watch_get_enabled) X(dbus_watch_handle) \
  X(dbus_timeout_get_interval) X(dbus_timeout_get_enabled) X(dbus_timeout_handle)                  \
  X(dbus_pending_call_set_notify) X(dbus_pending_call_steal_reply) X(dbus_pending_call_unref)      \
  X(dbus_message_new_method_call) X(dbus_message_new_method_return) X(dbus_message_new_error)      \
  X(dbus_message_new_signal) X(dbus_message_unref) X(dbus_message_get_type)                        \
  X(dbus_message_get_interface) X(dbus_message_get_member) X(dbus_message_get_path)                \
  X(dbus_message_is_signal) X(dbus_message_set_auto_start) X(dbus_message_set_no_reply)            \
  X(dbus_message_iter_init) X(dbus_message_iter_init_append) X(dbus_message_iter_append_basic)     \
  X(dbus_message_iter_open_container) X(dbus_message_iter_close_container)                         \
  X(dbus_message_iter_get_arg_type) X(dbus_message_iter_get_basic) X(dbus_message_iter_next)       \
  X(dbus_message_iter_recurse)

struct DBusLib {
#define VINDARA_DBUS_MEMBER(name) decltype(&::name) name = nullptr;
  VINDARA_DBUS_FUNCTIONS(VINDARA_DBUS_MEMBER)
#undef VINDARA_DBUS_MEMBER
};

// The table, loaded on the first call; nullptr when libdbus-1 cannot be opened or lacks a call.
const DBusLib* LoadDBus();

}  // namespace gui::atspi
