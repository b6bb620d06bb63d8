// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/SecretService.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace korvel::secret_service {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// How long one lookup or one store may take in all: a keyring locked at login or stuck holds
// nothing up for longer.
constexpr milliseconds kAnswerTime{3000};
// How long a call cut short at its deadline is given to come back as cancelled.
constexpr milliseconds kCancelTime{1000};

constexpr char kServiceName[] = "org.freedesktop.secrets";
constexpr char kSchemaName[] = "fr.ostrana.KorvelDevice.PasswordKey";
constexpr char kPurposeAttribute[] = "purpose";
constexpr char kPurpose[] = "password-key";
constexpr char kLabel[] = "Clé du mot de passe de Korvel Device";

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Object = std::unique_ptr<T, ObjectUnref>;

struct TableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};

struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueUnref>;

const SecretSchema& Schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = kSchemaName;
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {kPurposeAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return schema;
}

std::unique_ptr<GHashTable, TableUnref> Attributes() {
  std::unique_ptr<GHashTable, TableUnref> table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>(kPurposeAttribute),
                      const_cast<char*>(kPurpose));
  return table;
}

// Whether the session has a bus: no bus is started (no X11 autolaunch) when there is none.
bool HasSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat info {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// One exchange with the Secret Service: a main context of its own on the calling thread (the
// caller's own loop, Qt's or Asio's, runs nothing meanwhile), one connection, one deadline.
class Exchange {
 public:
  Exchange()
      : context_(g_main_context_new()),
        cancellable_(g_cancellable_new()),
        deadline_(Clock::now() + kAnswerTime) {
    g_main_context_push_thread_default(context_);
  }
  ~Exchange() {
    service_.reset();
    connection_.reset();
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // Connects to the session bus and opens the service; kAnswered when it is open.
  Reach Open() {
    if (!HasSessionBus()) return Reach::kNoBus;
    // libsecret talks over the process's shared connection to the session bus, which GIO
    // makes anew once no one holds it. A bus that goes away must not end the program.
    Result result = Await([&](GAsyncReadyCallback done, gpointer data) {
      g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), done, data);
    });
    if (!result) return Failed();
    connection_.reset(g_bus_get_finish(result.get(), nullptr));
    if (!connection_) return Reach::kNoBus;
    g_dbus_connection_set_exit_on_close(connection_.get(), FALSE);

    // The bus itself answers this: a service that is not running is not started.
    result = Await([&](GAsyncReadyCallback done, gpointer data) {
      g_dbus_connection_call(connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "NameHasOwner",
                             g_variant_new("(s)", kServiceName), G_VARIANT_TYPE("(b)"),
                             G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), done, data);
    });
    if (!result) return Failed();
    GVariant* reply = g_dbus_connection_call_finish(connection_.get(), result.get(), nullptr);
    if (!reply) return Reach::kUnavailable;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    if (!owned) return Reach::kUnavailable;

    result = Await([&](GAsyncReadyCallback done, gpointer data) {
      secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                          cancellable_.get(), done, data);
    });
    if (!result) return Failed();
    service_.reset(secret_service_open_finish(result.get(), nullptr));
    return service_ ? Reach::kAnswered : Reach::kUnavailable;
  }

  Lookup Search(std::span<unsigned char> key) {
    Lookup lookup;
    auto attributes = Attributes();
    // Without SECRET_SEARCH_UNLOCK: the secrets of unlocked items only, and no prompt.
    Result result = Await([&](GAsyncReadyCallback done, gpointer data) {
      secret_service_search(
          service_.get(), &Schema(), attributes.get(),
          static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
          cancellable_.get(), done, data);
    });
    if (!result) {
      lookup.reach = Failed();
      return lookup;
    }
    GList* items = secret_service_search_finish(service_.get(), result.get(), nullptr);
    lookup.reach = Reach::kAnswered;
    for (GList* at = items; at && !lookup.found; at = at->next) {
      SecretItem* item = SECRET_ITEM(at->data);
      if (secret_item_get_locked(item)) {
        lookup.locked = true;
        continue;
      }
      Value value(secret_item_get_secret(item));
      if (!value) continue;
      gsize size = 0;
      const gchar* bytes = secret_value_get(value.get(), &size);
      if (size != key.size()) continue;
      std::copy(bytes, bytes + size, reinterpret_cast<char*>(key.data()));
      lookup.found = true;
      lookup.locked = false;
    }
    g_list_free_full(items, g_object_unref);
    return lookup;
  }

  Reach Store(std::span<const unsigned char> key) {
    // The default keyring, as it is: a missing or locked one is not made or unlocked.
    Result result = Await([&](GAsyncReadyCallback done, gpointer data) {
      secret_collection_for_alias(service_.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                  cancellable_.get(), done, data);
    });
    if (!result) return Failed();
    Object<SecretCollection> collection(secret_collection_for_alias_finish(result.get(), nullptr));
    if (!collection || secret_collection_get_locked(collection.get())) return Reach::kUnavailable;

    auto attributes = Attributes();
    Value value(secret_value_new(reinterpret_cast<const gchar*>(key.data()),
                                 static_cast<gssize>(key.size()), "application/octet-stream"));
    result = Await([&](GAsyncReadyCallback done, gpointer data) {
      secret_item_create(collection.get(), &Schema(), attributes.get(), kLabel, value.get(),
                         SECRET_ITEM_CREATE_REPLACE, cancellable_.get(), done, data);
    });
    if (!result) return Failed();
    Object<SecretItem> item(secret_item_create_finish(result.get(), nullptr));
    return item ? Reach::kAnswered : Reach::kUnavailable;
  }

 private:
  struct ResultUnref {
    void operator()(GAsyncResult* result) const { g_object_unref(result); }
  };
  using Result = std::unique_ptr<GAsyncResult, ResultUnref>;

  // Where a call's result arrives. It is left behind, with the call, when the call does not
  // come back even cancelled: nothing runs it after the exchange.
  struct Arrival {
    GAsyncResult* result = nullptr;
  };

  // Starts one asynchronous call with `start(callback, data)` and waits for its result until
  // the deadline. Nothing when the deadline passed first; the call is then cancelled.
  template <typename Start>
  Result Await(Start start) {
    if (timed_out_) return {};
    auto arrival = std::make_unique<Arrival>();
    start(
        [](GObject*, GAsyncResult* result, gpointer data) {
          static_cast<Arrival*>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
        },
        arrival.get());
    const auto left = std::chrono::duration_cast<milliseconds>(deadline_ - Clock::now());
    if (!WaitFor(*arrival, std::max(left, milliseconds(0)))) {
      timed_out_ = true;
      g_cancellable_cancel(cancellable_.get());
      if (!WaitFor(*arrival, kCancelTime)) {
        arrival.release();
        return {};
      }
      g_object_unref(arrival->result);
      return {};
    }
    return Result(arrival->result);
  }

  bool WaitFor(const Arrival& arrival, milliseconds time) {
    bool expired = false;
    GSource* timer = g_timeout_source_new(static_cast<guint>(time.count()));
    g_source_set_callback(
        timer,
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &expired, nullptr);
    g_source_attach(timer, context_);
    while (!arrival.result && !expired) g_main_context_iteration(context_, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    return arrival.result != nullptr;
  }

  // What a call that brought no result means.
  Reach Failed() const { return timed_out_ ? Reach::kNoAnswer : Reach::kUnavailable; }

  GMainContext* context_;
  Object<GCancellable> cancellable_;
  Object<GDBusConnection> connection_;
  Object<SecretService> service_;
  Clock::time_point deadline_;
  bool timed_out_ = false;
};

}  // namespace

Lookup LookUpKey(std::span<unsigned char> key) {
  Exchange exchange;
  Lookup lookup;
  lookup.reach = exchange.Open();
  if (lookup.reach != Reach::kAnswered) return lookup;
  return exchange.Search(key);
}

Reach StoreKey(std::span<const unsigned char> key) {
  Exchange exchange;
  const Reach reach = exchange.Open();
  if (reach != Reach::kAnswered) return reach;
  return exchange.Store(key);
}

bool Supported() {
  return true;
}

}  // namespace korvel::secret_service
