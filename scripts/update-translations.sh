#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Refreshes the translation sources in translations/ from the texts that app/ marks for
# translation (tr(), QCoreApplication::translate(), QT_TRANSLATE_NOOP()). New texts come in
# unfinished, texts gone from the sources are dropped; fill the new ones in with Qt Linguist
# (linguist6) or an editor. The build compiles the .ts files itself.
#   scripts/update-translations.sh
set -euo pipefail
cd "$(dirname "$0")/.."

lupdate="$(qtpaths6 --query QT_HOST_BINS)/lupdate"
for ts in translations/korvel-device_*.ts; do
  language="$(basename "$ts" .ts)"
  language="${language#korvel-device_}"
  "$lupdate" -locations none -no-obsolete -source-language fr_FR -target-language "$language" \
    -I . app -ts "$ts"
done
