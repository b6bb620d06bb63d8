#pragma once
// The device client: the one object through which the program talks to the gateway. It owns
// the connection, the table of its own calls that wait for an answer, and the routing of the
// gateway's calls to their handlers. Everything here runs on the main thread.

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
#include "platform/MainThread.h"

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
  TWebSocketClientOstrana(IMainThread& main_thread, std::unique_ptr<IWebSocketTransport> transport);
  virtual ~TWebSocketClientOstrana();
  TWebSocketClientOstrana(const TWebSocketClientOstrana&) = delete;
  TWebSocketClientOstrana& operator=(const TWebSocketClientOstrana&) = delete;

  // Sends one text message, raising OnMessageBeforeSent and OnMessageSent around it.
  void WriteData(std::string text);

  // The dispatcher: handles one text message received from the gateway.
  void WSCMessage(std::string text);

  // Registers a call of the device's own under the next call number, then sends it. `build`
  // makes the call's text from the number; returns that number.
  std::int32_t SendCall(const std::string& call_name, TAnswerEvent on_answer,
                        const std::function<std::string(std::int32_t)>& build);

  TwsccOnLog OnLog;
  TwsccOnMessage OnMessage;
  TwsccOnMessage OnMessageBeforeSent;
  TwsccOnMessage OnMessageSent;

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

  void DoLog(const std::string& text);

  IMainThread& FMainThread;
  std::unique_ptr<IWebSocketTransport> FWSC;

  std::int32_t FSeqCallID = 0;
  // Pending calls in the order they were made: "<number>=<name>" and the call.
  std::vector<std::pair<std::string, std::unique_ptr<TCallObject>>> FCallList;
  // Call name to handler; a name not in the table is answered "fonction non supportée".
  std::map<std::string, CallHandler, std::less<>> FRoutes;

 private:
  void DispatchAnswer(const JSONValue& message);
  void DispatchCall(const JSONValue& message);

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
