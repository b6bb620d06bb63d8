// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// When the embedded browser's runtime may start, and the settings of the account web pages
// with their development overrides.

#include <gtest/gtest.h>

#include "app/AccountWebSettings.h"
#include "app/BrowserRuntime.h"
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

TEST(BrowserRuntime, ChromiumFlagsKeepTheUsersAndGainOursOnce) {
  const struct {
    const char* given;
    const char* made;
  } cases[] = {
      {"", "--no-unsandboxed-zygote"},
      {"--disable-gpu", "--disable-gpu --no-unsandboxed-zygote"},
      {"--disable-gpu ", "--disable-gpu --no-unsandboxed-zygote"},
      {"--no-unsandboxed-zygote --disable-gpu", "--no-unsandboxed-zygote --disable-gpu"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::ChromiumFlagsWithOurs(c.given), c.made) << c.given;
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
  const auto settings = app::ResolveAccountWebSettings(nullptr, "q2Hr5jvO0Le3yH1Xc6Ib5bJ+hXw=");
  EXPECT_EQ(settings.certificate_pin,
            app::DevelopmentTrustBuilt() ? "q2Hr5jvO0Le3yH1Xc6Ib5bJ+hXw=" : "");
}

}  // namespace
}  // namespace korvel::test
