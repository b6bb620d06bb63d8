// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// When the embedded browser's runtime may start, and the settings of the account web pages
// with their development overrides.

#include <gtest/gtest.h>

#include "app/AccountWebSettings.h"
#include "app/BrowserRuntime.h"
#include "app/CertificatePin.h"
#include "deployment/Deployment.h"

namespace korvel::test {
namespace {

TEST(BrowserRuntime, StartsOnlyWhereChromiumWouldNotEndTheProcess) {
  const struct {
    app::BrowserRuntimeFacts facts;
    bool starts;
  } cases[] = {
      // root, sandbox disabled, screen, helper
      {{false, false, true, true}, true},   {{true, true, true, true}, true},
      {{true, false, true, true}, false},   {{false, false, false, true}, false},
      {{false, false, true, false}, false}, {{true, true, false, true}, false},
  };
  for (const auto& c : cases) {
    const auto problem = app::BrowserRuntimeProblem(c.facts);
    EXPECT_EQ(!problem.has_value(), c.starts)
        << c.facts.root << c.facts.sandbox_disabled << c.facts.has_screen << c.facts.helper_found;
    if (problem) {
      EXPECT_EQ(problem->rfind("Le navigateur intégré ne peut pas démarrer : ", 0), 0u) << *problem;
    }
  }
}

// The pin of a development certificate: the base64 of a SHA-256.
constexpr char kPin[] = "LQGkQjl56U9OwYB0Wrifrb/umlWLyphWLHAd/RkOjWw=";

TEST(BrowserRuntime, ChromiumFlagsKeepTheUsersAndGainOursOnce) {
  const std::string pinned = std::string("--ignore-certificate-errors-spki-list=") + kPin;
  const struct {
    std::string given;
    std::string pin;
    std::string made;
  } cases[] = {
      {"", "", "--no-unsandboxed-zygote"},
      {"--disable-gpu", "", "--disable-gpu --no-unsandboxed-zygote"},
      {"--disable-gpu ", "", "--disable-gpu --no-unsandboxed-zygote"},
      {"--no-unsandboxed-zygote --disable-gpu", "", "--no-unsandboxed-zygote --disable-gpu"},
      // Chromium trusts the development certificate by the pin, in its own terms.
      {"--disable-gpu", kPin, "--disable-gpu --no-unsandboxed-zygote " + pinned},
      // The user's own list stays the only one.
      {"--ignore-certificate-errors-spki-list=AAAA", kPin,
       "--ignore-certificate-errors-spki-list=AAAA --no-unsandboxed-zygote"},
      // What is not a pin adds nothing, and never a switch of its own.
      {"", "abc --remote-debugging-port=9222", "--no-unsandboxed-zygote"},
      {"", "q2Hr5jvO0Le3yH1Xc6Ib5bJ+hXw=", "--no-unsandboxed-zygote"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::ChromiumFlagsWithOurs(c.given, c.pin), c.made) << c.given << " / " << c.pin;
}

TEST(CertificatePin, OnlyTheBase64OfASha256IsAPin) {
  EXPECT_TRUE(app::IsPublicKeyPinText(kPin));
  for (const char* text : {"", "q2Hr5jvO0Le3yH1Xc6Ib5bJ+hXw=",  // a SHA-1's length
                           "LQGkQjl56U9OwYB0Wrifrb/umlWLyphWLHAd/RkOjWw",
                           "LQGkQjl56U9OwYB0Wrifrb/umlWLyphWLHAd/RkOjWx=",  // not canonical
                           "LQGkQjl56U9OwYB0Wrifrb/umlWLyph LHAd/RkOjWw=",
                           "LQGkQjl56U9OwYB0Wrifrb_umlWLyphWLHAd_RkOjWw="})
    EXPECT_FALSE(app::IsPublicKeyPinText(text)) << text;
}

TEST(AccountWebSettings, TheDeploymentsDomainUnlessOverridden) {
  const auto built_in = app::ResolveAccountWebSettings(nullptr, nullptr);
  EXPECT_EQ(built_in.service_domain, deployment::kServiceDomain);
  EXPECT_FALSE(built_in.domain_overridden);
  EXPECT_EQ(built_in.certificate_pin, "");
  EXPECT_FALSE(app::ResolveAccountWebSettings("", "").domain_overridden);

  const auto overridden = app::ResolveAccountWebSettings("korvel.localhost:8443", nullptr);
  EXPECT_EQ(overridden.service_domain, "korvel.localhost:8443");
  EXPECT_TRUE(overridden.domain_overridden);
}

TEST(AccountWebSettings, PinHonouredOnlyByDevelopmentBuilds) {
  const auto settings = app::ResolveAccountWebSettings(nullptr, kPin);
  EXPECT_EQ(settings.certificate_pin, app::DevelopmentTrustBuilt() ? kPin : "");
  EXPECT_EQ(app::ResolveAccountWebSettings(nullptr, "not a pin").certificate_pin, "");
}

}  // namespace
}  // namespace korvel::test
