/*
 * Drives the connection through its states: attempt, login, connected, lost, retry. SetWSCActive
 * starts an attempt, the transport reports back through the events wired in the constructor, and
 * WSCConnect sends the login whose successful answer makes the state csConnected. WSCDisconnect,
 * WSCError and WSCException move the state to csDisconnected before they raise anything, so
 * several reports of one lost connection give one action and one countdown. TimerReconnectTimer
 * ends the countdown by calling SetWSCActive again. The TLS hooks run on the connecting thread and
 * hand their log text to the main thread by posting it.
 */
#include "device/UWebSocketOstrana.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "device/BeastTransport.h"

namespace korvel {
namespace {

constexpr const char* kInvalidCredentials = "Informations de connexion invalide";
// WSCError compares error texts with this one, so it must match the login answer's message to the
// letter; any other wording counts as worth a retry.
constexpr const char* kWrongCredentials = "Identifiants incorrects";

// The slot of an attempt's TLS context that points back at its client.
int ClientSlot() {
  // Allocated once, on first use: the context must be written and read under the same index, and a
  // static's initialisation is thread-safe.
  static const int slot = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return slot;
}

std::uint16_t CheckedPort(std::int32_t port) {
  // Checked before the cast, which would wrap: 65536 would become port 0.
  if (port < 1 || port > 65535) throw EWSCException("Port non valide : " + std::to_string(port));
  return static_cast<std::uint16_t>(port);
}

}  // namespace

TWebSocketClientOstrana::TWebSocketClientOstrana(IMainThread& main_thread,
                                                 std::unique_ptr<IWebSocketTransport> transport)
    : FMainThread(main_thread) {
  FDeviceInfo = std::make_unique<TDeviceInfo>();
  FDeviceInfo->GetDeviceInfo();

  FWSC = std::move(transport);
  // The handlers hold a bare `this`, so the transport must not call them once the client is gone;
  // the client owns it and destroys it first.
  TransportEvents events;
  events.OnConnect = [this] { WSCConnect(); };
  events.OnDisconnect = [this](std::int32_t code) { WSCDisconnect(code); };
  events.OnMessage = [this](std::string text) { WSCMessage(std::move(text)); };
  events.OnError = [this](const std::string& error) { WSCError(error); };
  events.OnException = [this](const Exception& e) { WSCException(e); };
  events.OnGetSSLHandler = [this](ssl_ctx_st* context) { WSCGetSSLHandler(context); };
  FWSC->SetEvents(std::move(events));

  // Disabled and without a tick handler: AutoReconnect reads false until the owner sets it.
  FTimerReconnect = FMainThread.CreateTimer();

  FRoutes.emplace("sms.send", &TWebSocketClientOstrana::HandleSMSSend);
  RegisterFileServiceRoutes();
}

TWebSocketClientOstrana::TWebSocketClientOstrana(IMainThread& main_thread, const std::string& host,
                                                 std::int32_t port, const std::string& origin)
    : TWebSocketClientOstrana(main_thread, std::make_unique<BeastTransport>(
                                               main_thread, host, CheckedPort(port), origin)) {
  ReconnectAfterSleep();
}

TWebSocketClientOstrana::~TWebSocketClientOstrana() {
  // The pending calls go first: callbacks still waiting are released without being invoked.
  FCallList.clear();
  // Goes before the timer, which WSCDisconnect and WSCError would still use if closing raised
  // them.
  FWSC.reset();
  FDeviceInfo.reset();
  FTimerReconnect.reset();
}

bool TWebSocketClientOstrana::AutoReconnect() const {
  return FTimerReconnect->HasOnTimer();
}

// The tick handler itself is the setting: AutoReconnect reads whether one is set, and a tick
// without one counts nothing.
void TWebSocketClientOstrana::SetAutoReconnect(bool value) {
  if (value == AutoReconnect()) return;
  if (value) {
    FTimerReconnect->SetOnTimer([this] { TimerReconnectTimer(); });
  } else {
    FTimerReconnect->SetOnTimer({});
  }
}

void TWebSocketClientOstrana::SetTimerReconnect(std::int32_t value) {
  FTimerReconnectInterval = value;
  // The tick stays at one second whatever the delay, since TimerReconnectTimer counts each tick as
  // 1000 ms.
  FTimerReconnect->SetInterval(1000);
}

bool TWebSocketClientOstrana::Active() const {
  return FWSC->Active();
}

void TWebSocketClientOstrana::DoAction(TActionType action_type, const std::string& action_name,
                                       const std::string& action_detail) {
  if (OnAction) OnAction(*this, action_type, action_name, action_detail);
}

void TWebSocketClientOstrana::SetWSCActive(bool value) {
  if (value == FWSC->Active()) return;
  if (!value) {
    FWSC->Close();
    return;
  }
  // Raised before the credentials are tested, so a handler can still fill them in.
  if (OnBeforeConnect) OnBeforeConnect(*this);
  FCurrentConnectionState = TConnectionState::csConnecting;
  // Stops a running countdown, which could otherwise start a second attempt during this one.
  FTimerReconnect->SetEnabled(false);
  if (FLogin.empty() || FPassword.empty() || FGUID.empty()) {
    if (OnError) OnError(*this, kInvalidCredentials);
    return;
  }
  FWSC->Connect();
}

void TWebSocketClientOstrana::WSCConnect() {
  // An open socket is not yet csConnected: the state and OnConnect wait for the gateway to accept
  // the login.
  CallDeviceLogin(FLogin, FPassword, FGUID, [this](bool success, const std::string& message) {
    if (success) {
      FCurrentConnectionState = TConnectionState::csConnected;
      DoAction(TActionType::atConnected, "Périphérique connecté", "");
      if (OnConnect) OnConnect(*this);
      return;
    }
    // Before the close: this moves the state to csDisconnected, so a disconnection reported by the
    // close is dropped by WSCDisconnect and the refusal is reported once.
    WSCError(message);
    SetWSCActive(false);
  });
}

void TWebSocketClientOstrana::WSCDisconnect(std::int32_t code) {
  if (FCurrentConnectionState != TConnectionState::csConnected) return;
  FCurrentConnectionState = TConnectionState::csDisconnected;
  DoAction(TActionType::atDisconnected, "Périphérique déconnecté",
           "Disconnect Code : " + std::to_string(code));
  if (AutoReconnect()) FTimerReconnect->SetEnabled(true);
  if (OnDisconnect) OnDisconnect(*this, code);
}

void TWebSocketClientOstrana::WSCError(const std::string& error) {
  if (FCurrentConnectionState == TConnectionState::csConnecting ||
      FCurrentConnectionState == TConnectionState::csConnected) {
    // Read before the state is overwritten: atDisconnected answers an earlier atConnected, so an
    // attempt that fails before login raises no action.
    const bool was_connected = FCurrentConnectionState == TConnectionState::csConnected;
    FCurrentConnectionState = TConnectionState::csDisconnected;
    if (was_connected)
      DoAction(TActionType::atDisconnected, "Périphérique déconnecté", "Error : " + error);
    // Wrong credentials will not get better by trying again.
    if (AutoReconnect() && error != kWrongCredentials) FTimerReconnect->SetEnabled(true);
  }
  if (OnError) OnError(*this, error);
}

void TWebSocketClientOstrana::WSCException(const Exception& e) {
  if (FCurrentConnectionState == TConnectionState::csConnecting ||
      FCurrentConnectionState == TConnectionState::csConnected) {
    const bool was_connected = FCurrentConnectionState == TConnectionState::csConnected;
    FCurrentConnectionState = TConnectionState::csDisconnected;
    if (was_connected) {
      DoAction(TActionType::atDisconnected, "Périphérique déconnecté", ParenthesizedErrorText(e));
    }
    // Unlike in WSCError, no failure is exempt here: each exception during an attempt or a
    // connection starts the countdown.
    if (AutoReconnect()) FTimerReconnect->SetEnabled(true);
  }
  if (OnException) OnException(*this, e);
}

void TWebSocketClientOstrana::TimerReconnectTimer() {
  ++FTimerReconnectTag;
  // Widened before multiplying so that the product cannot overflow. With a delay of 5000, ticks 1
  // to 4 announce 4, 3, 2 and 1 seconds left and tick 5 connects; a delay of 0 connects on the
  // first tick.
  const std::int64_t elapsed = std::int64_t{FTimerReconnectTag} * 1000;
  if (elapsed >= FTimerReconnectInterval) {
    FTimerReconnectTag = 0;
    FTimerReconnect->SetEnabled(false);
    if (!FWSC->Active()) SetWSCActive(true);
    return;
  }
  if (OnTimerReconnectNotify) {
    OnTimerReconnectNotify(*this,
                           static_cast<std::int32_t>((FTimerReconnectInterval - elapsed) / 1000));
  }
}

void TWebSocketClientOstrana::WSCGetSSLHandler(ssl_ctx_st* context) {
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  // Loads the issuers from OpenSSL's default locations; without them peer verification would have
  // nothing to build a chain on.
  SSL_CTX_set_default_verify_paths(context);
  // The verify callback is a plain function with no argument for the client, so the context
  // carries the pointer.
  SSL_CTX_set_ex_data(context, ClientSlot(), this);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &TWebSocketClientOstrana::VerifyPeerCallback);
}

int TWebSocketClientOstrana::VerifyPeerCallback(int verdict, x509_store_ctx_st* store) {
  // Goes from the store to the connection, to its context, to the client. If a step gives null,
  // the verdict is returned as it came, so a rejected certificate stays rejected.
  auto* ssl =
      static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* client = ssl == nullptr ? nullptr
                                : static_cast<TWebSocketClientOstrana*>(
                                      SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ClientSlot()));
  if (client == nullptr) return verdict;
  return client->WSCVerifyPeer(X509_STORE_CTX_get_current_cert(store), verdict != 0) ? 1 : 0;
}

bool TWebSocketClientOstrana::WSCVerifyPeer(x509_st* certificate, bool verdict) {
  std::string text = "Connexion sécurisée TLS: ";
  // Given no buffer, OpenSSL allocates the text, which must go back through OPENSSL_free; on
  // failure only the prefix is logged.
  if (char* subject = X509_NAME_oneline(X509_get_subject_name(certificate), nullptr, 0)) {
    text += subject;
    OPENSSL_free(subject);
  }
  // OnLog runs on the main thread like every other event, unless the client is gone by then.
  FMainThread.Post([this, alive = std::weak_ptr<const bool>(FAlive), text = std::move(text)] {
    if (!alive.expired()) DoLog(text);
  });
  return verdict;
}

}  // namespace korvel
