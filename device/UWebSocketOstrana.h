#pragma once
// The device client: the one object through which the program talks to the gateway. It owns
// the connection, logs the device in on every new connection, tracks the connection state,
// reconnects by itself on a one-second timer, keeps the table of its own calls that wait for an
// answer, and routes the gateway's calls to their handlers. Everything here runs on the main
// thread, except the TLS checks of a connection attempt (WSCGetSSLHandler, WSCVerifyPeer).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/Errors.h"
#include "device/JSONValue.h"
#include "device/TCallObject.h"
#include "device/WebSocketTransport.h"
#include "device/uDeviceInfo.h"
#include "platform/MainThread.h"
#include "platform/SleepMonitor.h"

struct x509_st;
struct x509_store_ctx_st;

namespace korvel {

enum class TConnectionState { csUndefined, csDisconnected, csConnecting, csConnected };
enum class TActionType { atConnected, atDisconnected, atSendSMS };

class TWebSocketClientOstrana;

using TwsccOnAction =
    std::function<void(TWebSocketClientOstrana& sender, TActionType action_type,
                       const std::string& action_name, const std::string& action_detail)>;
using TwsccOnLog = std::function<void(TWebSocketClientOstrana& sender, const std::string& log)>;
using TwsccOnConnect = std::function<void(TWebSocketClientOstrana& sender)>;
using TwsccOnDisconnect = std::function<void(TWebSocketClientOstrana& sender, std::int32_t code)>;
using TwsccOnMessage =
    std::function<void(TWebSocketClientOstrana& sender, const std::string& text)>;
using TwsccOnError = std::function<void(TWebSocketClientOstrana& sender, const std::string& error)>;
using TwsccOnException = std::function<void(TWebSocketClientOstrana& sender, const Exception& e)>;
using TwsccOnTimerReconnectNotify =
    std::function<void(TWebSocketClientOstrana& sender, std::int32_t seconds_remaining)>;

class TWebSocketClientOstrana {
 public:
  // A client over the given connection (tests hand in their own).
  TWebSocketClientOstrana(IMainThread& main_thread, std::unique_ptr<IWebSocketTransport> transport);
  // A client of the gateway at wss://host:port/, sending the given Origin header, that
  // reconnects when the system resumes from sleep.
  TWebSocketClientOstrana(IMainThread& main_thread, const std::string& host, std::int32_t port,
                          const std::string& origin);
  // Releases the pending calls (their callbacks are not invoked), then the connection (an open
  // one is closed), the device identity and the reconnect timer.
  virtual ~TWebSocketClientOstrana();
  TWebSocketClientOstrana(const TWebSocketClientOstrana&) = delete;
  TWebSocketClientOstrana& operator=(const TWebSocketClientOstrana&) = delete;

  // Account and device values, read at the next connection and login.
  const std::string& Login() const { return FLogin; }
  void SetLogin(std::string value) { FLogin = std::move(value); }
  const std::string& Password() const { return FPassword; }
  void SetPassword(std::string value) { FPassword = std::move(value); }
  const std::string& GUID() const { return FGUID; }
  void SetGUID(std::string value) { FGUID = std::move(value); }
  const std::string& DeviceName() const { return FDeviceName; }
  void SetDeviceName(std::string value) { FDeviceName = std::move(value); }

  TConnectionState CurrentConnectionState() const { return FCurrentConnectionState; }

  // Whether a disconnection starts the reconnect countdown. Neither starts nor stops the timer:
  // switching it off during a countdown pauses the countdown.
  bool AutoReconnect() const;
  void SetAutoReconnect(bool value);
  // The reconnection delay in milliseconds; the countdown ticks once a second.
  std::int32_t TimerReconnect() const { return FTimerReconnectInterval; }
  void SetTimerReconnect(std::int32_t value);

  // Whether the WebSocket connection is established. Setting it starts a connection attempt in
  // the background, or closes the connection; setting the current value does nothing.
  bool Active() const;
  void SetActive(bool value) { SetWSCActive(value); }

  // From now on, when the system resumes from sleep (announced on the D-Bus bus at
  // `bus_address`, the system bus when empty), a connected client closes its connection, which
  // rarely survives a sleep, and connects again at once, without the countdown.
  void ReconnectAfterSleep(const std::string& bus_address = {});
  // Whether wake-ups are being watched: the bus has taken the subscription.
  bool WatchingSleep() const { return FSleepMonitor && FSleepMonitor->Watching(); }

  // Sends one text message, raising OnMessageBeforeSent and OnMessageSent around it.
  void WriteData(std::string text);

  // The dispatcher: handles one text message received from the gateway.
  void WSCMessage(std::string text);

  // Registers a call of the device's own under the next call number, then sends it. `build`
  // makes the call's text from the number; returns that number.
  std::int32_t SendCall(const std::string& call_name, TAnswerEvent on_answer,
                        const std::function<std::string(std::int32_t)>& build);

  // Sends `device.login` with the given credentials and this device's identity.
  void CallDeviceLogin(const std::string& login, const std::string& password,
                       const std::string& guid, TAnswerEvent on_answer);

  TwsccOnLog OnLog;
  TwsccOnAction OnAction;
  TwsccOnConnect OnBeforeConnect;
  TwsccOnConnect OnConnect;
  TwsccOnDisconnect OnDisconnect;
  TwsccOnMessage OnMessage;
  TwsccOnMessage OnMessageBeforeSent;
  TwsccOnMessage OnMessageSent;
  TwsccOnError OnError;
  TwsccOnException OnException;
  TwsccOnTimerReconnectNotify OnTimerReconnectNotify;

 protected:
  // A handler of the gateway's calls: call number, call name, `params` (nullptr when absent).
  using CallHandler = void (TWebSocketClientOstrana::*)(std::int32_t call_id,
                                                        const std::string& call_name,
                                                        const JSONValue* params);

  std::int32_t NextCallID();

  // Builds the answer to a call and sends it; takes ownership of the values given.
  void SendAnswer(std::int32_t call_id, const std::string& answer, bool success,
                  const std::string& message, std::optional<JSONValue> results = std::nullopt,
                  std::optional<JSONValue> extra_params = std::nullopt);

  void DoAction(TActionType action_type, const std::string& action_name,
                const std::string& action_detail);
  void DoLog(const std::string& text);

  IMainThread& FMainThread;

  std::string FLogin;
  std::string FPassword;
  std::string FGUID;
  std::string FDeviceName;
  TConnectionState FCurrentConnectionState = TConnectionState::csUndefined;
  std::unique_ptr<TDeviceInfo> FDeviceInfo;
  std::unique_ptr<IWebSocketTransport> FWSC;

  std::int32_t FSeqCallID = 0;
  // Pending calls in the order they were made: "<number>=<name>" and the call.
  std::vector<std::pair<std::string, std::unique_ptr<TCallObject>>> FCallList;
  // Call name to handler; a name not in the table is answered "fonction non supportée".
  std::map<std::string, CallHandler, std::less<>> FRoutes;

  std::int32_t FTimerReconnectInterval = 0;
  std::unique_ptr<ITimer> FTimerReconnect;
  // Elapsed seconds of the countdown; back to 0 only when the delay is reached.
  std::int32_t FTimerReconnectTag = 0;

 private:
  void DispatchAnswer(const JSONValue& message);
  void DispatchCall(const JSONValue& message);

  void SetWSCActive(bool value);
  void WSCConnect();
  void WSCDisconnect(std::int32_t code);
  void WSCError(const std::string& error);
  void WSCException(const Exception& e);
  // On the connecting thread: sets up the TLS layer of an attempt.
  void WSCGetSSLHandler(ssl_ctx_st* context);
  // On the connecting thread: logs each certificate of the server's chain and keeps the TLS
  // layer's verdict on it.
  bool WSCVerifyPeer(x509_st* certificate, bool verdict);
  static int VerifyPeerCallback(int verdict, x509_store_ctx_st* store);
  void TimerReconnectTimer();
  void ResumedFromSleep();

  void HandleSMSSend(std::int32_t call_id, const std::string& call_name, const JSONValue* params);

  // Expires with the client: work queued to the main thread checks it before touching the
  // client.
  std::shared_ptr<const bool> FAlive = std::make_shared<const bool>(true);
  // Set by ReconnectAfterSleep.
  std::unique_ptr<SleepMonitor> FSleepMonitor;

  // ---- The remote file service, the gateway's filesystem.* calls (files/) ----
  enum class TParamsTemplate { Short, Long };  // {library, file} or {library, file, name}
  void RegisterFileServiceRoutes();
  // Runs a handler's own steps in the frame every file-service call shares: an empty `params`
  // takes the template's members, the result value of `steps` makes the answer and any
  // failure a failed answer (which carries an empty object when `failure_keeps_object`).
  void RunFileServiceCall(std::int32_t call_id, const std::string& call_name,
                          const JSONValue* params, TParamsTemplate params_template,
                          const std::function<JSONValue(const JSONValue* params)>& steps,
                          bool failure_keeps_object = false);
  std::string GetLibraryPath(const std::string& library, const std::string& file) const;
  JSONValue ListFiles(const JSONValue* params);
  void DeleteExistingFile(const std::string& path);
  void HandleDirDelete(std::int32_t call_id, const std::string& call_name, const JSONValue* params);
  void HandleDirFileExists(std::int32_t call_id, const std::string& call_name,
                           const JSONValue* params);
  void HandleDirMkdir(std::int32_t call_id, const std::string& call_name, const JSONValue* params);
  void HandleDirMkfile(std::int32_t call_id, const std::string& call_name, const JSONValue* params);
  void HandleDirRead(std::int32_t call_id, const std::string& call_name, const JSONValue* params);
  void HandleDirRename(std::int32_t call_id, const std::string& call_name, const JSONValue* params);
  void HandleDirUnlink(std::int32_t call_id, const std::string& call_name, const JSONValue* params);
  void HandleFileDelete(std::int32_t call_id, const std::string& call_name,
                        const JSONValue* params);
  void HandleFileIsFile(std::int32_t call_id, const std::string& call_name,
                        const JSONValue* params);
  void HandleFileRead(std::int32_t call_id, const std::string& call_name, const JSONValue* params);
  void HandleFileRename(std::int32_t call_id, const std::string& call_name,
                        const JSONValue* params);
  void HandleFileSize(std::int32_t call_id, const std::string& call_name, const JSONValue* params);
  void HandleFileWrite(std::int32_t call_id, const std::string& call_name, const JSONValue* params);
};

}  // namespace korvel
