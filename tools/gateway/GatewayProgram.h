// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The korvel-gateway program, as a function so that it can be driven with any streams.

#include <iosfwd>
#include <string>
#include <vector>

namespace korvel::gateway {

// korvel-gateway [--address A] [--port N] [--cert FILE] [--key FILE] [--accounts FILE]
//                [--domain D] [--brief] [--digest]
//   serves devices and the development account service on one port until killed; each line of
//   `in` is one JSON call ({"call":...,"params":...}) sent to the device that logged in last,
//   numbered by the gateway; each answer is one line of `out`; connections, logins and the
//   account service's address are told on `err`. A params member "contentFromFile": PATH
//   is sent as "content" with the base64 of that local file. With --brief an answer longer
//   than 4 KiB is printed as its beginning, "...[N bytes in S s]..." and its end, and the
//   answers stream through the gateway without being held. With --digest each answer line is
//   followed by "digest sha256=<hex> bytes=<n>", the SHA-256 and length of the content its
//   results.results holds in base64 (a file.read), or by "digest none"; a call line with
//   "digest":true asks that of its own answer (made while it streams with --brief).
// korvel-gateway make-certs DIR [HOST...]
//   makes a development CA and a server certificate for the hosts (default: DevelopmentHosts).
// korvel-gateway pin CERT.pem
//   prints the certificate's public-key pin (PublicKeyPinSha256).
// Returns the exit status.
int RunGatewayProgram(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                      std::ostream& err);

}  // namespace korvel::gateway
