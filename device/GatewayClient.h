// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The device client: the one object through which the program talks to the gateway. It owns
// the connection, logs the device in on every new connection, tracks the connection state,
// reconnects by itself on a one-second timer, and answers the gateway's calls through its
// dispatcher. Its operations and events run on the main thread; the TLS checks of a connection
// attempt (ConfigureTls, ReportCertificate) run on the connection's thread and the file
// service's calls on a worker thread, neither of which raises an event itself.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Errors.h"
#include "config/ActivitySettings.h"
#include "config/NetworkSettings.h"
#include "config/SharingSettings.h"
#include "device/ActivityRecording.h"
#include "device/DeviceInfo.h"
#include "files/RemoteDeletions.h"
#include "files/SharingRules.h"
#include "platform/MainThread.h"
#include "platform/NetworkMonitor.h"
#include "platform/SleepMonitor.h"
#include "protocol/Dispatcher.h"
#include "protocol/Router.h"
#include "protocol/WebSocketTransport.h"

struct x509_st;
struct x509_store_ctx_st;

namespace korvel {

class ProxyPlanner;
class ProxyResolver;

enum class ConnectionState { Undefined, Disconnected, Connecting, Connected };
// RemoteDeletion: an entry deleted at the gateway's request, to the trash or for good.
enum class ActionType { Connected, Disconnected, RemoteDeletion };

class GatewayClient {
 public:
  // The client's events. Each names the client that raises it first.
  using ActionHandler =
      std::function<void(GatewayClient& sender, ActionType action_type,
                         const std::string& action_name, const std::string& action_detail)>;
  // A log line, a message's text or an error text.
  using TextHandler = std::function<void(GatewayClient& sender, const std::string& text)>;
  using ClientHandler = std::function<void(GatewayClient& sender)>;
  using DisconnectHandler = std::function<void(GatewayClient& sender, std::int32_t code)>;
  using ExceptionHandler = std::function<void(GatewayClient& sender, const Exception& e)>;
  using CountdownHandler =
      std::function<void(GatewayClient& sender, std::int32_t seconds_remaining)>;

  // A client over the given connection (tests hand in their own).
  GatewayClient(IMainThread& main_thread, std::unique_ptr<IWebSocketTransport> transport);
  // A client of the gateway at wss://host:port/, sending the given Origin header, that
  // reconnects when the system resumes from sleep and follows the network's changes.
  GatewayClient(IMainThread& main_thread, const std::string& host, std::int32_t port,
                const std::string& origin);
  // Releases the pending calls (their callbacks are not invoked), abandons the gateway's calls
  // in progress, then releases the connection (an open one is closed), the device identity and
  // the reconnect timer.
  virtual ~GatewayClient();
  GatewayClient(const GatewayClient&) = delete;
  GatewayClient& operator=(const GatewayClient&) = delete;

  // Account and device values, read at the next connection and login.
  const std::string& Login() const { return login_; }
  void SetLogin(std::string value) { login_ = std::move(value); }
  const std::string& Password() const { return password_; }
  void SetPassword(std::string value) { password_ = std::move(value); }
  const std::string& GUID() const { return guid_; }
  void SetGUID(std::string value) { guid_ = std::move(value); }
  const std::string& DeviceName() const { return device_name_; }
  void SetDeviceName(std::string value) { device_name_ = std::move(value); }

  ConnectionState CurrentConnectionState() const { return state_; }

  // Whether the gateway's deletions go to the user's trash (the default) or are for good.
  bool KeepDeletedInTrash() const { return deletions_->ToTrash(); }
  void SetKeepDeletedInTrash(bool value) { deletions_->SetToTrash(value); }

  // What the file service shares (conf.ini's section "partage"), for the calls that begin from
  // now on; the rules themselves, with the pause of sharing.
  void SetSharing(const SharingSettings& settings);
  files::SharingRules& Sharing() { return *sharing_; }

  // Whether a disconnection starts the reconnect countdown. Neither starts nor stops the timer:
  // switching it off during a countdown pauses the countdown.
  bool AutoReconnect() const;
  void SetAutoReconnect(bool value);
  // The reconnection delay in milliseconds; the countdown ticks once a second.
  std::int32_t ReconnectDelay() const { return reconnect_delay_ms_; }
  void SetReconnectDelay(std::int32_t value);

  // From now on, every file-service call, login, connection and disconnection goes to the
  // activity journal in `data_dir`, kept as `settings` say. What the user must be told of the
  // journal (a full disk, a damaged file...) comes as OnJournalNotice.
  void KeepActivityJournal(const std::string& data_dir, const ActivitySettings& settings);
  // Waits until what the journal was given so far is written (tests, benchmarks).
  void FlushActivityJournal() { activity_->Flush(); }

  // Whether the WebSocket connection is established. Setting it starts a connection attempt in
  // the background, or closes the connection; setting the current value does nothing.
  bool Active() const;
  void SetActive(bool value);

  // From now on, when the system resumes from sleep (announced on the D-Bus bus at
  // `bus_address`, the system bus when empty), a connected client closes its connection, which
  // rarely survives a sleep, and connects again at once, without the countdown.
  void ReconnectAfterSleep(const std::string& bus_address = {});
  // Whether wake-ups are being watched: the bus has taken the subscription.
  bool WatchingSleep() const { return sleep_monitor_ && sleep_monitor_->Watching(); }

  // How long a link may take to answer the ping that checks it after a network change.
  static constexpr std::chrono::seconds kLinkCheckDeadline{5};
  // From now on, when the network changes: a connected client checks its link at once with a
  // ping, and connects again at once when no answer comes within kLinkCheckDeadline (the link
  // died with the old network); a client counting down to its next attempt makes it at once
  // when a network is available; an attempt under way that fails is made again at once.
  void FollowNetworkChanges();
  // Whether network changes are being watched.
  bool WatchingNetwork() const { return network_monitor_ && network_monitor_->Watching(); }

  // How the gateway is reached from the next attempt on: through the system's proxies (the
  // default), directly, or through the proxy of the settings. Each change of the way is logged
  // (OnLog), without any password.
  void SetNetworkSettings(const NetworkSettings& settings);
  // The way to the gateway at host:port for one attempt: what the transport asks for on its
  // thread at the start of each attempt (TransportEvents::OnProxyLookup). Any thread.
  ProxyPlan PlanWayToGateway(const std::string& host, std::uint16_t port);

  // Sends one text message, raising OnMessageBeforeSent and OnMessageSent around it.
  void WriteData(std::string text);
  // Sends one answer that is still being written (a large file's content). OnMessageBeforeSent
  // and OnMessageSent are raised around the hand-over as for WriteData, with `summary`: the
  // answer's text in which the content is replaced by a short description, since the content
  // itself is never held whole.
  void WriteStream(std::shared_ptr<StreamedText> text, const std::string& summary);

  // The dispatcher: handles one text message received from the gateway. The answers of the
  // file service's calls are sent later, from the main thread, once the worker has made them.
  void HandleMessage(std::string text, std::shared_ptr<ReceivedContent> content = nullptr);
  // The same for a message longer than the connection keeps, of which only `outline` is left
  // (OversizedMessage::Outline); OnMessage gets that outline after a note saying so.
  void HandleOversizedMessage(std::string outline);

  // Whether received messages are still waiting for their answer to be made.
  bool HasCallsInProgress() const { return dispatcher_->Busy(); }

  // Registers a call of the device's own under the next call number, then sends it. `build`
  // makes the call's text from the number; returns that number.
  std::int32_t SendCall(const std::string& call_name, AnswerHandler on_answer,
                        const std::function<std::string(std::int32_t)>& build);

  // Sends `device.login` with the given credentials and this device's identity.
  void CallDeviceLogin(const std::string& login, const std::string& password,
                       const std::string& guid, AnswerHandler on_answer);

  TextHandler OnLog;
  ActionHandler OnAction;
  ClientHandler OnBeforeConnect;
  ClientHandler OnConnect;
  DisconnectHandler OnDisconnect;
  TextHandler OnMessage;
  TextHandler OnMessageBeforeSent;
  TextHandler OnMessageSent;
  TextHandler OnError;
  ExceptionHandler OnException;
  CountdownHandler OnReconnectCountdown;
  TextHandler OnJournalNotice;

 private:
  void DoAction(ActionType action_type, const std::string& action_name,
                const std::string& action_detail);
  void DoLog(const std::string& text);
  void ReportRemoteDeletion(const std::string& native_path);
  // The link's events in the activity journal.
  void RecordLinkEvent(const char* call, bool success, const std::string& message,
                       std::int64_t time_ms, std::int64_t duration_us = 0);
  void RecordLinkEnd(const std::string& detail);

  void HandleConnected();
  void HandleDisconnected(std::int32_t code);
  void HandleError(const std::string& error);
  void HandleException(const Exception& e);
  // On the connecting thread: sets up the TLS layer of an attempt.
  void ConfigureTls(ssl_ctx_st* context);
  // On the connecting thread: logs each certificate of the server's chain and keeps the TLS
  // layer's verdict on it.
  bool ReportCertificate(x509_st* certificate, bool verdict);
  static int VerifyPeerCallback(int verdict, x509_store_ctx_st* store);
  void ReconnectTick();
  void ResumedFromSleep();
  void NetworkChanged(bool available);
  // After a failure that ended a connection or an attempt: connects again at once when the
  // failure followed a network change, rather than after the countdown.
  void RetryAfterNetworkChange(bool was_connected);

  IMainThread& main_thread_;

  std::string login_;
  std::string password_;
  std::string guid_;
  std::string device_name_;
  ConnectionState state_ = ConnectionState::Undefined;
  std::unique_ptr<DeviceInfo> device_info_;

  // Where the gateway's address goes in the journal: "host:port", empty for a given transport.
  std::string gateway_address_;
  // Whether the journal holds a connection that has not ended yet.
  bool link_recorded_ = false;
  // Given the file service's records from the worker; outlives the dispatcher.
  std::shared_ptr<ActivityRecording> activity_ = std::make_shared<ActivityRecording>();
  // Read by the file service's worker; raises a RemoteDeletion action for each deletion.
  std::shared_ptr<files::RemoteDeletions> deletions_;
  // Read by the file service's calls on the worker and the connection's thread.
  std::shared_ptr<files::SharingRules> sharing_ = std::make_shared<files::SharingRules>();
  // The calls this device answers; the dispatcher reads it from the worker too, so it is
  // complete before the dispatcher exists and never changes afterwards.
  Router router_;
  std::unique_ptr<Dispatcher> dispatcher_;
  std::unique_ptr<IWebSocketTransport> transport_;

  std::int32_t reconnect_delay_ms_ = 0;
  std::unique_ptr<ITimer> reconnect_timer_;
  // Elapsed seconds of the countdown; back to 0 when the delay is reached or an attempt starts.
  std::int32_t reconnect_elapsed_s_ = 0;

  // Expires with the client: work queued to the main thread checks it before touching the
  // client.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
  // Set by ReconnectAfterSleep.
  std::unique_ptr<SleepMonitor> sleep_monitor_;
  // Set by FollowNetworkChanges.
  std::unique_ptr<NetworkMonitor> network_monitor_;
  // Until then, a connection that fails was being checked after a network change.
  std::chrono::steady_clock::time_point link_checked_until_{};
  // The network changed while an attempt was under way.
  bool changed_during_attempt_ = false;

  // The way to the gateway: read by the connecting thread, replaced by SetNetworkSettings.
  std::mutex way_mutex_;
  std::shared_ptr<const ProxyResolver> system_proxies_;
  std::shared_ptr<const ProxyPlanner> planner_;
  // The way last logged.
  std::string logged_way_;
};

}  // namespace korvel
