// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The activity journal as CSV (RFC 4180, UTF-8, a header line): what a filter keeps, newest
// first, as the tab lists it.

#include <QIODevice>
#include <QString>
#include <cstdint>

#include "journal/ActivityQuery.h"

namespace korvel::app {

// Writes the entries `filter` keeps to `out`; the number of entries written. Throws
// journal::SqliteError when the journal cannot be read; false in `written_ok` when `out` fails.
std::int64_t WriteActivityCsv(journal::ActivityReader& reader,
                              const journal::ActivityFilter& filter, QIODevice& out,
                              bool& written_ok);

// One CSV field: quoted when it must be, and a text that a spreadsheet would take for a formula
// (=, +, -, @ first) kept as text, since paths and messages come from the other side.
QString CsvField(const QString& text);

}  // namespace korvel::app
