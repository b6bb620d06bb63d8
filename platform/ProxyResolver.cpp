// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/ProxyResolver.h"

#include "platform/GioBuses.h"

#include <gio/gio.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace korvel {
namespace {

// How long a cancelled lookup may take to say so before it is left behind.
constexpr guint kCancelGraceMs = 500;

// The first of the variables that is set and not empty.
std::string FirstSet(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return {};
}

// A lookup under way, shared by the caller and GIO's callback; the last of the two to let go
// frees it. A lookup that does not end even once cancelled is left behind with its context,
// which nothing runs any more: it then stays, small, until the process ends.
struct Pending {
  std::atomic<int> holders{2};
  bool done = false;
  gchar** uris = nullptr;
  GError* error = nullptr;

  void Release() {
    if (--holders > 0) return;
    g_strfreev(uris);
    if (error != nullptr) g_error_free(error);
    delete this;
  }

  static void Finished(GObject* resolver, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<Pending*>(data);
    self->uris = g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(resolver), result, &self->error);
    self->done = true;
    self->Release();
  }
};

// GIO's own choice of resolver, without its way of making it: g_proxy_resolver_get_default()
// makes one of each resolver to ask it whether it fits, and GNOME's then opens GNOME's settings
// even outside GNOME, through dconf, whose connection to the session bus ends the process when
// that bus goes away. So GNOME's is taken on a GNOME session only (its own test: "GNOME" among
// XDG_CURRENT_DESKTOP's names), else the first other that fits, in GIO's order. With
// GIO_USE_PROXY_RESOLVER the user chose: GIO chooses.
GType DesktopResolverType() {
  if (std::getenv("GIO_USE_PROXY_RESOLVER") != nullptr)
    return G_OBJECT_TYPE(g_proxy_resolver_get_default());
  // GIO loads its modules, where the resolvers are, at the first of its defaults asked for;
  // the SOCKS5 proxy's is a plain object.
  if (GProxy* socks = g_proxy_get_default_for_protocol("socks5")) g_object_unref(socks);
  const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
  const bool gnome = desktops != nullptr && std::strstr(desktops, "GNOME") != nullptr;
  GIOExtensionPoint* point = g_io_extension_point_lookup(G_PROXY_RESOLVER_EXTENSION_POINT_NAME);
  // In priority order, the highest first.
  for (GList* item = point != nullptr ? g_io_extension_point_get_extensions(point) : nullptr;
       item != nullptr; item = item->next) {
    auto* extension = static_cast<GIOExtension*>(item->data);
    if (std::strcmp(g_io_extension_get_name(extension), "gnome") == 0 && !gnome) continue;
    const GType type = g_io_extension_get_type(extension);
    auto* candidate = static_cast<GProxyResolver*>(g_object_new(type, nullptr));
    const bool fits = g_proxy_resolver_is_supported(candidate);
    g_object_unref(candidate);
    if (fits) return type;
  }
  return G_TYPE_INVALID;
}

gboolean SetFlag(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  return G_SOURCE_REMOVE;
}

// Runs `context` until `pending` is done or `ms` have passed; true when done.
bool RunUntilDone(GMainContext* context, const Pending& pending, guint ms) {
  bool expired = false;
  GSource* timer = g_timeout_source_new(ms);
  g_source_set_callback(timer, &SetFlag, &expired, nullptr);
  g_source_attach(timer, context);
  while (!pending.done && !expired) g_main_context_iteration(context, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  return pending.done;
}

}  // namespace

ProxyResolver::ProxyResolver() {
  const std::string https = FirstSet({"https_proxy", "HTTPS_PROXY"});
  const std::string all = FirstSet({"all_proxy", "ALL_PROXY"});
  from_environment_ =
      !https.empty() || !all.empty() || !FirstSet({"http_proxy", "HTTP_PROXY"}).empty();
  if (from_environment_) {
    source_ = "variables d'environnement";
    https_proxy_ = https.empty() ? all : https;
    // Without a scheme, an HTTP proxy, as curl reads it.
    if (!https_proxy_.empty() && https_proxy_.find("://") == std::string::npos)
      https_proxy_ = "http://" + https_proxy_;
    // GSimpleProxyResolver reads the usual no_proxy forms (example.org, .example.org,
    // *.example.org, an address, a range, host:port) but not two: "*", every host, and an IPv6
    // address in brackets without a port.
    gchar** entries = g_regex_split_simple("[,\\s]+", FirstSet({"no_proxy", "NO_PROXY"}).c_str(),
                                           G_REGEX_DEFAULT, G_REGEX_MATCH_DEFAULT);
    for (gchar** entry = entries; *entry != nullptr; ++entry) {
      std::string host = *entry;
      if (host.empty()) continue;
      if (host == "*") ignore_all_ = true;
      if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
      ignore_hosts_.push_back(std::move(host));
    }
    g_strfreev(entries);
    return;
  }
  // GNOME's resolver asks GLib's PAC runner on the session bus.
  KeepRunningWhenGioBusesClose();
  const GType type = DesktopResolverType();
  desktop_type_ = type;
  const char* name = type != G_TYPE_INVALID ? g_type_name(type) : "";
  source_ = std::strcmp(name, "GProxyResolverGnome") == 0 ? "réglages de GNOME"
            : std::strcmp(name, "GLibproxyResolver") == 0 ? "libproxy"
                                                          : "aucun réglage";
}

ProxyResolver::Answer ProxyResolver::Lookup(const std::string& host, std::uint16_t port,
                                            std::chrono::milliseconds timeout) const {
  if ((from_environment_ && (https_proxy_.empty() || ignore_all_)) ||
      (!from_environment_ && desktop_type_ == G_TYPE_INVALID))
    return {{"direct://"}, {}};
  const std::string uri = "https://" +
                          (host.find(':') == std::string::npos ? host : "[" + host + "]") + ":" +
                          std::to_string(port);

  // A context of this call's own: the answer comes here whatever thread asks.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GProxyResolver* resolver = nullptr;
  // GSimpleProxyResolver takes an address that is no URI for no proxy at all, and goes direct:
  // no_proxy is matched with a stand-in, and the answer gets the address back, which the
  // parser then refuses with its reason.
  const bool stand_in =
      from_environment_ && !g_uri_is_valid(https_proxy_.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (from_environment_) {
    std::vector<const gchar*> ignore;
    for (const std::string& entry : ignore_hosts_) ignore.push_back(entry.c_str());
    ignore.push_back(nullptr);
    resolver = g_simple_proxy_resolver_new(stand_in ? "http://proxy.invalid" : https_proxy_.c_str(),
                                           const_cast<gchar**>(ignore.data()));
  } else {
    // A fresh resolver reads the desktop's settings as they are now.
    resolver = G_PROXY_RESOLVER(g_object_new(static_cast<GType>(desktop_type_), nullptr));
  }
  GCancellable* cancellable = g_cancellable_new();
  auto* pending = new Pending;
  g_proxy_resolver_lookup_async(resolver, uri.c_str(), cancellable, &Pending::Finished, pending);

  const guint ms = static_cast<guint>(timeout.count() < 1 ? 1 : timeout.count());
  const bool answered = RunUntilDone(context, *pending, ms);
  if (!answered) {
    g_cancellable_cancel(cancellable);
    RunUntilDone(context, *pending, kCancelGraceMs);
  }
  Answer answer;
  if (!answered) {
    const auto count = timeout.count();
    answer.error =
        "La recherche du proxy du système (" + source_ + ") n'a pas abouti en " +
        (count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms");
  } else if (pending->uris == nullptr) {
    answer.error = "La recherche du proxy du système (" + source_ + ") a échoué : " +
                   (pending->error != nullptr ? pending->error->message : "raison inconnue");
  } else {
    for (gchar** item = pending->uris; *item != nullptr; ++item) {
      const bool direct = std::strcmp(*item, "direct://") == 0;
      answer.uris.emplace_back(stand_in && !direct ? https_proxy_ : std::string(*item));
    }
    if (answer.uris.empty()) answer.uris.emplace_back("direct://");
  }
  pending->Release();
  g_object_unref(cancellable);
  g_object_unref(resolver);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return answer;
}

}  // namespace korvel
