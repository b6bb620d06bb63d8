// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "device/GatewayClient.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>

#include "base/LogText.h"
#include "device/ProxyPlanner.h"
#include "device/SMSRelay.h"
#include "device/SharingChoices.h"
#include "files/FileServiceCalls.h"
#include "journal/ActivityDatabase.h"
#include "protocol/BeastTransport.h"

namespace korvel {
namespace {

// Joins the transport, the dispatcher and the activity journal into one client and keeps its
// connection state. Received texts go from the transport to the dispatcher, whose answers return
// through WriteData and WriteStream. The client counts as connected once `device.login` succeeds,
// not when the transport connects. A lost connection or failed attempt can start a one-second
// timer, whose ticks count up to the next SetActive(true). Reports that may come from other
// threads are posted to the main thread and dropped if the client has gone.
constexpr const char* kInvalidCredentials = "Informations de connexion invalide";
constexpr const char* kWrongCredentials = "Identifiants incorrects";

// The slot of an attempt's TLS context that points back at its client.
int ClientSlot() {
  // The index is reserved once for the process; each TLS context then stores its own client under
  // it.
  static const int slot = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return slot;
}

std::uint16_t CheckedPort(std::int32_t port) {
  // Checked before the cast, which would turn 65536 into 0.
  if (port < 1 || port > 65535) throw EWSCException("Port non valide : " + std::to_string(port));
  return static_cast<std::uint16_t>(port);
}

}  // namespace

GatewayClient::GatewayClient(IMainThread& main_thread,
                             std::unique_ptr<IWebSocketTransport> transport)
    : main_thread_(main_thread) {
  device_info_ = std::make_unique<DeviceInfo>();
  device_info_->ReadFromSystem();

  // The report is posted to the main thread. The weak pointer is tested there, when the task runs,
  // so a task that outlives the client does nothing.
  deletions_ = std::make_shared<files::RemoteDeletions>([this](const std::string& native_path) {
    main_thread_.Post([this, alive = std::weak_ptr<const bool>(alive_), native_path] {
      if (!alive.expired()) ReportRemoteDeletion(native_path);
    });
  });
  RegisterSMSRelay(router_);
  files::RegisterCalls(router_, deletions_, sharing_, activity_);
  // The dispatcher gets lambdas, not the transport, which is only set further down; nothing may be
  // sent before then.
  dispatcher_ = std::make_unique<Dispatcher>(
      main_thread_, router_, [this](std::string text) { WriteData(std::move(text)); },
      [this](const std::string& text) { DoLog(text); });
  dispatcher_->SetStreamSender(
      [this](std::shared_ptr<StreamedText> text, const std::string& summary) {
        WriteStream(std::move(text), summary);
      });

  transport_ = std::move(transport);
  TransportEvents events;
  events.OnConnect = [this] { HandleConnected(); };
  // Whatever ends a connection ends the calls received on it.
  events.OnDisconnect = [this](std::int32_t code) {
    dispatcher_->ConnectionEnded();
    HandleDisconnected(code);
  };
  events.OnMessage = [this](std::string text, std::shared_ptr<ReceivedContent> content) {
    HandleMessage(std::move(text), std::move(content));
  };
  events.OnOversizedMessage = [this](std::string outline) {
    HandleOversizedMessage(std::move(outline));
  };
  events.OnError = [this](const std::string& error) {
    dispatcher_->ConnectionEnded();
    HandleError(error);
  };
  events.OnException = [this](const Exception& e) {
    dispatcher_->ConnectionEnded();
    HandleException(e);
  };
  events.OnConfigureTls = [this](ssl_ctx_st* context) { ConfigureTls(context); };
  // Reads the environment's proxy variables once; the settings may replace the planner later.
  system_proxies_ = std::make_shared<const ProxyResolver>();
  planner_ = std::make_shared<const ProxyPlanner>(NetworkSettings{}, system_proxies_);
  events.OnProxyLookup = [this](const std::string& host, std::uint16_t port) {
    return PlanWayToGateway(host, port);
  };
  // The routes are fixed by now, and outlive the transport's thread.
  events.OnOpenContent = [&router = router_](const JSONValue& message) {
    return router.OpenContent(message);
  };
  // Handed over once every handler is set, since the struct is moved away here.
  transport_->SetEvents(std::move(events));

  // Disabled and without a tick handler: AutoReconnect reads false until the owner sets it.
  reconnect_timer_ = main_thread_.CreateTimer();
}

// CheckedPort runs while the arguments are evaluated, so a bad port throws before a transport
// exists.
GatewayClient::GatewayClient(IMainThread& main_thread, const std::string& host, std::int32_t port,
                             const std::string& origin)
    : GatewayClient(main_thread, std::make_unique<BeastTransport>(main_thread, host,
                                                                  CheckedPort(port), origin)) {
  // Link events in the journal carry this as their path.
  gateway_address_ = host + ":" + std::to_string(port);
  ReconnectAfterSleep();
  FollowNetworkChanges();
}

GatewayClient::~GatewayClient() {
  // The monitors go first, while the members that their notifications could reach still exist.
  sleep_monitor_.reset();
  network_monitor_.reset();
  // The pending calls go first: callbacks still waiting are released without being invoked.
  dispatcher_->ClearPendingCalls();
  // Then the gateway's calls in progress: the worker stops before the connection goes.
  dispatcher_.reset();
  transport_.reset();
  // Last: what the calls and the link recorded is written before the client goes.
  RecordLinkEnd("Fin du programme");
  // Stopped after the closing event is recorded, because a stopped recording lets further entries
  // go.
  activity_->Stop();
  device_info_.reset();
  reconnect_timer_.reset();
}

void GatewayClient::SetSharing(const SharingSettings& settings) {
  // The file calls were registered with this same `sharing_` object, so new choices need no new
  // registration.
  sharing_->SetChoices(SharingChoicesOf(settings));
}

bool GatewayClient::AutoReconnect() const {
  // The tick handler itself is the setting: there is no separate flag to keep in step with it.
  return reconnect_timer_->HasOnTimer();
}

// Sets or removes the handler without starting a countdown; that is left to the next lost
// connection or failed attempt.
void GatewayClient::SetAutoReconnect(bool value) {
  if (value == AutoReconnect()) return;
  if (value) {
    reconnect_timer_->SetOnTimer([this] { ReconnectTick(); });
  } else {
    reconnect_timer_->SetOnTimer({});
  }
}

void GatewayClient::SetReconnectDelay(std::int32_t value) {
  reconnect_delay_ms_ = value;
  // The delay is in milliseconds but the timer ticks each second, so a delay of 2500 is reached at
  // the third tick.
  reconnect_timer_->SetInterval(1000);
}

bool GatewayClient::Active() const {
  return transport_->Active();
}

void GatewayClient::DoAction(ActionType action_type, const std::string& action_name,
                             const std::string& action_detail) {
  if (OnAction) OnAction(*this, action_type, action_name, action_detail);
}

void GatewayClient::KeepActivityJournal(const std::string& data_dir,
                                        const ActivitySettings& settings) {
  // The notice comes on the writer's thread and is passed to the main thread, where `alive` is
  // tested before any member is touched.
  activity_->Start(data_dir, settings,
                   [this, alive = std::weak_ptr<const bool>(alive_)](const std::string& text) {
                     main_thread_.Post([this, alive, text] {
                       if (!alive.expired() && OnJournalNotice) OnJournalNotice(*this, text);
                     });
                   });
}

void GatewayClient::RecordLinkEvent(const char* call, bool success, const std::string& message,
                                    std::int64_t time_ms, std::int64_t duration_us) {
  journal::ActivityEntry entry;
  entry.time_ms = time_ms;
  entry.call = call;
  entry.path = gateway_address_;
  entry.success = success;
  entry.message = message;
  entry.duration_us = duration_us;
  activity_->RecordEvent(std::move(entry));
}

void GatewayClient::RecordLinkEnd(const std::string& detail) {
  // One end is recorded per connection: an error followed by a disconnection writes a single
  // entry, and an attempt that never connected writes none.
  if (!link_recorded_) return;
  link_recorded_ = false;
  RecordLinkEvent(journal::kDisconnectionCall, true, detail, journal::NowMs());
}

void GatewayClient::ReportRemoteDeletion(const std::string& native_path) {
  std::string_view path = native_path;
  // A folder's closing slash is dropped so that "/a/b/" is named "b"; the detail below keeps the
  // path as it came.
  if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // Without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole path is the name.
  const std::string name(path.substr(path.rfind('/') + 1));
  DoAction(ActionType::RemoteDeletion, "Supprimé à distance : " + name, native_path);
}

void GatewayClient::SetActive(bool value) {
  if (value == transport_->Active()) return;
  if (!value) {
    transport_->Close();
    return;
  }
  // Runs before the credentials are tested, so a handler can still supply them for this attempt.
  if (OnBeforeConnect) OnBeforeConnect(*this);
  state_ = ConnectionState::Connecting;
  // A new attempt ends the countdown: if it fails, its own starts from the full delay.
  reconnect_timer_->SetEnabled(false);
  reconnect_elapsed_s_ = 0;
  changed_during_attempt_ = false;
  if (login_.empty() || password_.empty() || guid_.empty()) {
    if (OnError) OnError(*this, kInvalidCredentials);
    return;
  }
  transport_->Connect();
}

void GatewayClient::HandleConnected() {
  // From here on the link has an end to record, even if the login is refused.
  link_recorded_ = true;
  const std::int64_t login_time = journal::NowMs();
  RecordLinkEvent(journal::kConnectionCall, true, "", login_time);
  // The duration uses the steady clock, so a change of the system time during the login does not
  // distort it; the journal's time stamp comes from NowMs.
  const auto login_start = std::chrono::steady_clock::now();
  CallDeviceLogin(login_, password_, guid_,
                  [this, login_time, login_start](bool success, const std::string& message) {
                    RecordLinkEvent("device.login", success, success ? std::string() : message,
                                    login_time,
                                    std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - login_start)
                                        .count());
                    // Until this answer the state stays Connecting, so OnConnect is not raised for
                    // a link whose login is refused.
                    if (success) {
                      state_ = ConnectionState::Connected;
                      DoAction(ActionType::Connected, "Périphérique connecté", "");
                      if (OnConnect) OnConnect(*this);
                      return;
                    }
                    // HandleError comes first: it leaves the Connecting state, so the closure that
                    // follows is not announced as a lost connection. A countdown it starts goes
                    // on, since SetActive(false) returns before touching the timer.
                    HandleError(message);
                    SetActive(false);
                  });
}

void GatewayClient::HandleDisconnected(std::int32_t code) {
  // Recorded before the state is tested, because a link is up from HandleConnected on, even while
  // its login is unanswered.
  RecordLinkEnd("Disconnect Code : " + std::to_string(code));
  // After an error the state is already Disconnected, so the closure is not announced a second
  // time.
  if (state_ != ConnectionState::Connected) return;
  state_ = ConnectionState::Disconnected;
  DoAction(ActionType::Disconnected, "Périphérique déconnecté",
           "Disconnect Code : " + std::to_string(code));
  // Started before OnDisconnect, so a handler that reconnects at once through SetActive(true)
  // stops this countdown.
  if (AutoReconnect()) reconnect_timer_->SetEnabled(true);
  if (OnDisconnect) OnDisconnect(*this, code);
}

void GatewayClient::HandleError(const std::string& error) {
  RecordLinkEnd("Error : " + error);
  if (state_ == ConnectionState::Connecting || state_ == ConnectionState::Connected) {
    // Kept before the state changes: a failed attempt is not announced as a disconnection, but a
    // lost connection is.
    const bool was_connected = state_ == ConnectionState::Connected;
    state_ = ConnectionState::Disconnected;
    if (was_connected)
      DoAction(ActionType::Disconnected, "Périphérique déconnecté", "Error : " + error);
    // Wrong credentials will not get better by trying again.
    if (AutoReconnect() && error != kWrongCredentials) reconnect_timer_->SetEnabled(true);
    RetryAfterNetworkChange(was_connected);
  }
  if (OnError) OnError(*this, error);
}

// Follows the same path as HandleError, but without the credentials test, so with AutoReconnect on
// every exception that ends an attempt or a connection starts the countdown.
void GatewayClient::HandleException(const Exception& e) {
  RecordLinkEnd(ParenthesizedErrorText(e));
  if (state_ == ConnectionState::Connecting || state_ == ConnectionState::Connected) {
    const bool was_connected = state_ == ConnectionState::Connected;
    state_ = ConnectionState::Disconnected;
    if (was_connected) {
      DoAction(ActionType::Disconnected, "Périphérique déconnecté", ParenthesizedErrorText(e));
    }
    if (AutoReconnect()) reconnect_timer_->SetEnabled(true);
    RetryAfterNetworkChange(was_connected);
  }
  if (OnException) OnException(*this, e);
}

void GatewayClient::ReconnectTick() {
  ++reconnect_elapsed_s_;
  // Widened to 64 bits before multiplying, so that a long count of seconds cannot overflow.
  const std::int64_t elapsed = std::int64_t{reconnect_elapsed_s_} * 1000;
  if (elapsed >= reconnect_delay_ms_) {
    reconnect_elapsed_s_ = 0;
    reconnect_timer_->SetEnabled(false);
    if (!transport_->Active()) SetActive(true);
    return;
  }
  if (OnReconnectCountdown) {
    // With a delay of 10000, the first tick reports 9 and the ninth reports 1; the tenth
    // reconnects instead.
    OnReconnectCountdown(*this, static_cast<std::int32_t>((reconnect_delay_ms_ - elapsed) / 1000));
  }
}

void GatewayClient::ConfigureTls(ssl_ctx_st* context) {
  // The connection has already required TLS 1.2 or later, the system's roots and the gateway's
  // host name; this only adds the callback that reports each certificate.
  SSL_CTX_set_ex_data(context, ClientSlot(), this);
  // SSL_VERIFY_PEER keeps the check of the gateway's certificate on while the callback is added.
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &GatewayClient::VerifyPeerCallback);
}

// OpenSSL takes a plain function, so the client is found again from the store: first its
// connection, then that connection's context, then the slot filled by ConfigureTls.
int GatewayClient::VerifyPeerCallback(int verdict, x509_store_ctx_st* store) {
  auto* ssl =
      static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* client =
      ssl == nullptr
          ? nullptr
          : static_cast<GatewayClient*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ClientSlot()));
  // Without a client there is nobody to report to, and OpenSSL's own verdict stands.
  if (client == nullptr) return verdict;
  return client->ReportCertificate(X509_STORE_CTX_get_current_cert(store), verdict != 0) ? 1 : 0;
}

bool GatewayClient::ReportCertificate(x509_st* certificate, bool verdict) {
  std::string text = "Connexion sécurisée TLS: ";
  // Given no buffer, X509_NAME_oneline allocates the text, which must be released with
  // OPENSSL_free. If it returns null, the line is logged without a subject.
  if (char* subject = X509_NAME_oneline(X509_get_subject_name(certificate), nullptr, 0)) {
    text += subject;
    OPENSSL_free(subject);
  }
  // OnLog runs on the main thread like every other event, unless the client is gone by then.
  main_thread_.Post([this, alive = std::weak_ptr<const bool>(alive_), text = std::move(text)] {
    if (!alive.expired()) DoLog(text);
  });
  // Returned unchanged: reporting a certificate never turns a refusal into an acceptance.
  return verdict;
}
void GatewayClient::WriteData(std::string text) {
  // Shared so that the text still exists for OnMessageSent after the transport has been given it.
  const auto shared = std::make_shared<const std::string>(std::move(text));
  if (OnMessageBeforeSent) OnMessageBeforeSent(*this, *shared);
  transport_->SendText(shared);
  if (OnMessageSent) OnMessageSent(*this, *shared);
}

void GatewayClient::WriteStream(std::shared_ptr<StreamedText> text, const std::string& summary) {
  // The hooks get the summary, since the text itself is handed to the transport as a stream.
  if (OnMessageBeforeSent) OnMessageBeforeSent(*this, summary);
  transport_->SendStream(std::move(text));
  if (OnMessageSent) OnMessageSent(*this, summary);
}

void GatewayClient::HandleMessage(std::string text, std::shared_ptr<ReceivedContent> content) {
  // The hook sees the text before it is moved into the dispatcher.
  if (OnMessage) OnMessage(*this, text);
  dispatcher_->Receive(std::move(text), std::move(content));
}

void GatewayClient::HandleOversizedMessage(std::string outline) {
  // Only the hook's copy has the note in front; the dispatcher needs the bare outline.
  if (OnMessage) OnMessage(*this, "(message trop volumineux, non conservé) " + outline);
  dispatcher_->ReceiveOversized(std::move(outline));
}

std::int32_t GatewayClient::SendCall(const std::string& call_name, AnswerHandler on_answer,
                                     const std::function<std::string(std::int32_t)>& build) {
  // `build` receives the number chosen for the call and returns the text to send.
  return dispatcher_->SendCall(call_name, std::move(on_answer), build);
}

void GatewayClient::DoLog(const std::string& text) {
  // Paths and texts from the gateway reach terminals and journals without their controls.
  if (OnLog) OnLog(*this, LogText(text));
}

}  // namespace korvel
