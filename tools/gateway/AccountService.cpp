// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "gateway/AccountService.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <chrono>
#include <stdexcept>

#include "account/SignInAddresses.h"
#include "base/Ascii.h"
#include "base/LogText.h"
#include "gateway/AccountPages.h"
#include "gateway/AutoLoginDecoder.h"
#include "gateway/DevGateway.h"
#include "gateway/DeviceFiles.h"
#include "gateway/WebText.h"

namespace korvel::gateway {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Sessions kept at most; a new one beyond that ends the oldest.
constexpr std::size_t kMaxSessions = 256;

// Why a sign-in is refused: the text for the user, and the words for the log.
struct Refusal {
  const char* reason;
  const char* log;
};
constexpr Refusal kDamaged{"La valeur de connexion est absente ou endommagée.", "damaged value"};
constexpr Refusal kUnknownAccount{"Ce compte est inconnu.", "unknown account"};
constexpr Refusal kWrongPassword{"Le mot de passe est incorrect.", "wrong password"};
constexpr Refusal kExpired{"Le lien de connexion a expiré : sa date n'est pas celle du jour.",
                           "expired date"};

// Headers from the caller, such as a Set-Cookie, come first and the common ones are appended after
// them.
WebResponse Html(unsigned status, std::string page, Headers headers = {}) {
  headers.emplace_back("Content-Type", "text/html; charset=utf-8");
  // Signed-in pages come from addresses that carry a password: keep them out of caches and
  // out of the Referer of the links they hold.
  headers.emplace_back("Cache-Control", "no-store");
  headers.emplace_back("Referrer-Policy", "no-referrer");
  headers.emplace_back("X-Content-Type-Options", "nosniff");
  // The pages hold no script and load nothing, so all fetches are denied and only the inline style
  // of HtmlPage is let through. A page that gains a script or an image needs a wider policy here,
  // or the browser will block it.
  headers.emplace_back("Content-Security-Policy",
                       "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
  return {status, std::move(headers), std::move(page)};
}

WebResponse NotFound() {
  return Html(404, MessagePage("Page introuvable", "Cette page n'existe pas."));
}

WebResponse NoDevice(unsigned status) {
  return Html(status, MessagePage("Espace de travail Korvel", "Aucun appareil connecté"));
}

// yyyy-mm-dd, a date of the calendar.
std::optional<std::chrono::year_month_day> ParseDate(std::string_view text) {
  // The length is tested first, so the fixed positions read here and below all lie inside the
  // text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // Reads `count` digits from `from`. Signs and spaces are refused like any other non-digit, and
  // four digits at most cannot overflow an int.
  const auto number = [&](std::size_t from, std::size_t count) -> std::optional<int> {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const auto year = number(0, 4);
  const auto month = number(5, 2);
  const auto day = number(8, 2);
  if (!year || !month || !day) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{*year},
                                         std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  // Digits alone do not make a date: 2023-02-29 gets this far and is refused here, while
  // 2024-02-29 passes.
  if (!date.ok()) return std::nullopt;
  return date;
}

// CRYPTO_memcmp takes the same time wherever the first difference lies, unlike ==. It reads the
// same number of bytes from both buffers, so the sizes must be found equal first.
bool SamePassword(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Turns 32 random bytes into 64 hexadecimal digits, high half first, so the byte 0x3A gives "3A".
// These characters need no quoting in a cookie. A failure of the random source throws instead of
// giving a weak token.
std::string NewToken() {
  unsigned char random[32];
  if (RAND_bytes(random, sizeof random) != 1) throw std::runtime_error("RAND_bytes failed");
  std::string token;
  for (const unsigned char byte : random) {
    token += kUpperHexDigits[byte >> 4];
    token += kUpperHexDigits[byte & 0x0F];
  }
  return token;
}

// Sign-in and sign-out share this function because a browser replaces a cookie only when name and
// path match. Max-Age=0 makes it drop the cookie at once; without it the cookie lasts as long as
// the browser's own session.
std::string SessionCookie(const std::string& value, bool expired) {
  std::string cookie = std::string(AccountService::kSessionCookie) + "=" + value +
                       "; Path=/; Secure; HttpOnly; SameSite=Strict";
  if (expired) cookie += "; Max-Age=0";
  return cookie;
}

// The value of the session cookie in a Cookie header ("a=1; korvel_session=...").
std::optional<std::string> SessionToken(std::string_view header) {
  // The "=" belongs to the prefix, so a cookie named korvel_session2 does not match.
  const std::string prefix = std::string(AccountService::kSessionCookie) + "=";
  while (!header.empty()) {
    const std::size_t end = header.find(';');
    std::string_view pair = header.substr(0, end);
    // Without a further ";" this was the last pair, and emptying the header ends the loop. In
    // "a=1; korvel_session=X" the first round takes "a=1", the second takes " korvel_session=X",
    // drops the space and returns "X".
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    if (pair.substr(0, prefix.size()) == prefix) return std::string(pair.substr(prefix.size()));
  }
  return std::nullopt;
}

// The name a downloaded file is saved under: the last part of its path, also in a plain-ASCII
// form for clients that do not read the UTF-8 one.
std::string ContentDisposition(std::string_view path) {
  const std::size_t last = path.find_last_of("\\/");
  const std::string_view name = last == std::string_view::npos ? path : path.substr(last + 1);
  std::string ascii;
  for (const char c : name) {
    // A quote or backslash would disturb the quoted form and a control character the header line,
    // so they become "_". Bytes beyond ASCII are replaced one by one: "é.txt" in UTF-8 gives
    // "__.txt", while the encoded form beside it keeps the real name.
    ascii += c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '%' ? c : '_';
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + PercentEncode(name);
}

// Relies on devices_of listing the latest device last. The vector is a local copy, so its last
// element can be moved out.
std::optional<ConnectedDevice> LatestDevice(const AccountDirectory& directory,
                                            const std::string& login) {
  std::vector<ConnectedDevice> devices = directory.devices_of(login);
  if (devices.empty()) return std::nullopt;
  return std::move(devices.back());
}

// The device's failure to answer a page's call as a page.
std::optional<WebResponse> DeviceFailure(const DeviceOutcome& outcome) {
  // The order matters: `message` is shown only once the device is known to have answered. No
  // answer gives 503, an answer that reports failure gives 404, and nullopt lets the caller build
  // its page.
  if (!outcome.answered) return NoDevice(503);
  if (!outcome.success) return Html(404, MessagePage("Introuvable", outcome.message));
  return std::nullopt;
}

}  // namespace

// A null `refusal` means the sign-in is accepted; otherwise it points to one of the constants
// above, which outlive every request. `login` can be set on a refusal too, so acceptance must be
// judged by `refusal` alone.
struct AccountService::SignIn {
  std::string login;
  const Refusal* refusal = nullptr;
};

AccountService::AccountService(std::string domain, AccountDirectory directory)
    : account_host_("account-application." + domain),
      workspace_host_("www." + domain),
      directory_(std::move(directory)) {}

void AccountService::Handle(const WebRequest& request, std::function<void(WebResponse)> respond) {
  try {
    const bool account = EqualIgnoringAsciiCase(request.host, account_host_);
    const bool workspace = EqualIgnoringAsciiCase(request.host, workspace_host_);
    // Another host is not served here: a misdirected request.
    if (!account && !workspace) return respond(NotFound());
    if (request.method != "GET") {
      WebResponse response =
          Html(405, MessagePage("Méthode non autorisée", "Seule la méthode GET est servie."));
      response.headers.emplace_back("Allow", "GET");
      return respond(std::move(response));
    }
    const RequestTarget target = ParseTarget(request.target);
    if (target.path == "/") {
      // The bare root must load at once: the product treats it specially.
      if (!target.has_query) return respond(Html(200, LandingPage()));
      // A query on the root makes it a sign-in attempt on either host, even when it holds no
      // auto-login value; SignInFrom then refuses it. Only the workspace opens a session.
      if (account) return ServeAccountPage(target, respond);
      return ServeWorkspace(target, request, std::move(respond));
    }
    if (account) return respond(NotFound());
    // Sign-out comes before the session check, so it also clears the cookie of a browser whose
    // session is already gone.
    if (target.path == kLogoutAddress) return respond(Logout(request));
    // Unknown paths are turned away before the session is looked up, so they give 404 whether or
    // not the user is signed in.
    if (target.path != kLibrariesAddress && target.path != "/browse" &&
        target.path != "/download") {
      return respond(NotFound());
    }
    const std::optional<std::string> login = SessionLogin(request);
    if (!login) {
      return respond(Html(403, MessagePage("Connexion requise",
                                           "Ouvrez l'espace de travail depuis Korvel Device.")));
    }
    if (target.path == kLibrariesAddress) return ServeLibraries(*login, {}, std::move(respond));
    if (target.path == "/browse") return ServeBrowse(target, *login, std::move(respond));
    return ServeDownload(target, *login, std::move(respond));
  } catch (const std::exception& e) {
    // The exception's own text goes to the log only; the user gets a general sentence.
    directory_.log(std::string("account service: ") + e.what());
    respond(Html(500, MessagePage("Erreur", "Le service a rencontré une erreur.")));
  }
}

// Each check needs the result of the one before it, and the first to fail decides the refusal.
// Accepted or refused, the attempt leaves one log line that starts with `page`.
AccountService::SignIn AccountService::SignInFrom(const RequestTarget& target,
                                                  const char* page) const {
  SignIn sign_in;
  const std::optional<std::string> value = target.Value("autologin");
  const std::optional<AutoLogin> decoded = value ? DecodeAutoLogin(*value) : std::nullopt;
  const auto date = decoded ? ParseDate(decoded->date) : std::nullopt;
  // A date exists only when the value was present, decoded and held a real date. The three
  // failures share one refusal, and the other branch may use `decoded` without testing it again.
  if (!date) {
    sign_in.refusal = &kDamaged;
  } else {
    // Set before the account is looked up, so that the log line of a refusal can name the login.
    sign_in.login = decoded->login;
    const std::optional<std::string> password = directory_.password_of(decoded->login);
    if (!password) {
      sign_in.refusal = &kUnknownAccount;
    } else if (!SamePassword(*password, decoded->password)) {
      // The date must equal the local day exactly, so yesterday's and tomorrow's are both refused.
      // It is tested after the password, and a wrong password with an old date is thus reported as
      // a wrong password.
      sign_in.refusal = &kWrongPassword;
    } else if (*date != account::LocalToday()) {
      sign_in.refusal = &kExpired;
    }
  }
  std::string line = page;
  // A damaged value leaves no login to name, which gives "workspace: refused (damaged value)".
  if (!sign_in.login.empty()) line += " for " + LogText(sign_in.login);
  line += sign_in.refusal == nullptr ? ": signed in"
                                     : std::string(": refused (") + sign_in.refusal->log + ")";
  directory_.log(line);
  return sign_in;
}

// Opens no session and waits for no device, so the answer is sent before this returns and
// `respond` can stay a reference.
void AccountService::ServeAccountPage(const RequestTarget& target, const Respond& respond) const {
  const SignIn sign_in = SignInFrom(target, "account page");
  if (sign_in.refusal != nullptr) return respond(Html(403, RefusedPage(sign_in.refusal->reason)));
  std::vector<DeviceLine> lines;
  for (const ConnectedDevice& device : directory_.devices_of(sign_in.login)) {
    lines.push_back({device.name, device.uid});
  }
  respond(Html(200, AccountPage(sign_in.login, lines)));
}

void AccountService::ServeWorkspace(const RequestTarget& target, const WebRequest& request,
                                    Respond respond) {
  const SignIn sign_in = SignInFrom(target, "workspace");
  if (sign_in.refusal != nullptr) return respond(Html(403, RefusedPage(sign_in.refusal->reason)));
  // A new sign-in replaces the session the browser had.
  CloseSession(request);
  // The session exists before the device is asked for anything. Its cookie travels in `headers` to
  // whichever page ServeLibraries sends, at once or later.
  Headers headers{{"Set-Cookie", SessionCookie(OpenSession(sign_in.login), false)}};
  ServeLibraries(sign_in.login, std::move(headers), std::move(respond));
}

void AccountService::ServeLibraries(const std::string& login, Headers headers,
                                    Respond respond) const {
  // A missing device is a normal state of this page and gives status 200, where browsing and
  // downloading give 503.
  const std::optional<ConnectedDevice> device = LatestDevice(directory_, login);
  if (!device)
    return respond(Html(200, WorkspacePage(login, std::nullopt, {}), std::move(headers)));
  // The answer may come after the caller has returned, so the callback owns copies of the login
  // and the device's name instead of references to them.
  ListLibraries(*device->link, [login, name = device->name, headers = std::move(headers),
                                respond = std::move(respond)](std::vector<LibraryLink> libraries) {
    respond(Html(200, WorkspacePage(login, name, libraries), headers));
  });
}

void AccountService::ServeBrowse(const RequestTarget& target, const std::string& login,
                                 Respond respond) const {
  const std::string library = target.Value("library").value_or("");
  // A missing path reads as "", the library's root.
  const std::string path = target.Value("path").value_or("");
  // Only the well-known libraries: the workspace never opens the drives.
  const std::string label = LibraryLabel(library);
  if (label.empty()) return respond(NotFound());
  const std::optional<ConnectedDevice> device = LatestDevice(directory_, login);
  if (!device) return respond(NoDevice(503));
  // The request's values are captured by copy because the page is built when the listing arrives,
  // and its links need the same library and path.
  ReadFolder(*device->link, library, path,
             [library, label, path, respond = std::move(respond)](FolderListing listing) {
               if (auto failure = DeviceFailure(listing)) return respond(std::move(*failure));
               respond(Html(200, FolderPage(library, label, path, listing.entries)));
             });
}

void AccountService::ServeDownload(const RequestTarget& target, const std::string& login,
                                   Respond respond) const {
  const std::string library = target.Value("library").value_or("");
  const std::string path = target.Value("path").value_or("");
  // The label is not shown here; an empty one only tells that the library is not served.
  if (LibraryLabel(library).empty()) return respond(NotFound());
  const std::optional<ConnectedDevice> device = LatestDevice(directory_, login);
  if (!device) return respond(NoDevice(503));
  ReadFile(*device->link, library, path, [path, respond = std::move(respond)](FileContent content) {
    if (auto failure = DeviceFailure(content)) return respond(std::move(*failure));
    // Built without Html because the body is a file. The generic type, the attachment header and
    // nosniff together make the browser save the bytes instead of showing them as a page of this
    // host.
    respond({200,
             {{"Content-Type", "application/octet-stream"},
              {"Content-Disposition", ContentDisposition(path)},
              {"Cache-Control", "no-store"},
              {"X-Content-Type-Options", "nosniff"}},
             std::move(content.bytes)});
  });
}

// The session is erased here as well as in the browser, so the old token stops working even if the
// cookie survives. Status 303 makes the browser fetch "/", which without a query is the landing
// page and not a sign-in.
WebResponse AccountService::Logout(const WebRequest& request) {
  CloseSession(request);
  return {303, {{"Location", "/"}, {"Set-Cookie", SessionCookie("", true)}}, {}};
}

std::optional<std::string> AccountService::SessionLogin(const WebRequest& request) const {
  const std::optional<std::string> token = SessionToken(request.cookie);
  if (!token) return std::nullopt;
  const auto session = sessions_.find(*token);
  // A token whose session was closed or pushed out by newer ones counts as no session, just like a
  // missing cookie.
  if (session == sessions_.end()) return std::nullopt;
  return session->second;
}

std::string AccountService::OpenSession(const std::string& login) {
  // Room is made before the insertion: with 256 sessions the oldest goes and the new one brings
  // the count back to 256. A token in sessions_ has its place in session_order_, so both must
  // change together; the second test keeps front() off an empty deque.
  while (sessions_.size() >= kMaxSessions && !session_order_.empty()) {
    sessions_.erase(session_order_.front());
    session_order_.pop_front();
  }
  // Drawn before the new session enters either container, so a throw leaves no half-entered
  // session behind.
  std::string token = NewToken();
  sessions_[token] = login;
  session_order_.push_back(token);
  return token;
}

void AccountService::CloseSession(const WebRequest& request) {
  const std::optional<std::string> token = SessionToken(request.cookie);
  // An unknown token erases nothing, and the search through the order is skipped.
  if (!token || sessions_.erase(*token) == 0) return;
  // Keeps the order in step with the map; a token left here would stay until an eviction reached
  // it.
  std::erase(session_order_, *token);
}

}  // namespace korvel::gateway
