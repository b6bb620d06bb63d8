// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/ActivityExport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include "app/ActivityModel.h"

namespace korvel::app {
namespace {

// Turns journal entries into CSV text, row by row, straight into the output device. Each entry
// becomes a list of strings, Line passes every field through CsvField and joins them, and the
// UTF-8 bytes are written before the next entry is handled. The export is therefore never held in
// memory here as a whole, and output written before a read error stays in the device.
QString FromStd(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Line(const QStringList& fields) {
  QStringList quoted;
  for (const QString& field : fields) quoted << CsvField(field);
  return quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

}  // namespace

QString CsvField(const QString& text) {
  QString field = text;
  // This goes before the quoting so that the apostrophe lands inside the quotes: =A1,B1 becomes
  // '=A1,B1 and then "'=A1,B1". An empty field is tested first because front() needs a character.
  if (!field.isEmpty() && QStringLiteral("=+-@\t\r").contains(field.front()))
    field.prepend(QLatin1Char('\''));
  if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
      field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'))) {
    // Inner quotes are doubled before the outer pair is added, otherwise the outer pair would be
    // doubled too: a"b gives "a""b".
    field.replace(QLatin1String("\""), QLatin1String("\"\""));
    field = QLatin1Char('"') + field + QLatin1Char('"');
  }
  return field;
}

std::int64_t WriteActivityCsv(journal::ActivityReader& reader,
                              const journal::ActivityFilter& filter, QIODevice& out,
                              bool& written_ok) {
  written_ok = out.write(Line({QCoreApplication::translate("ActivityExport", "Date (heure locale)"),
                               QCoreApplication::translate("ActivityExport", "Date (UTC)"),
                               QCoreApplication::translate("ActivityExport", "Opération"),
                               QCoreApplication::translate("ActivityExport", "Appel"),
                               QCoreApplication::translate("ActivityExport", "Type"),
                               QCoreApplication::translate("ActivityExport", "Bibliothèque"),
                               QCoreApplication::translate("ActivityExport", "Chemin"),
                               QCoreApplication::translate("ActivityExport", "Nouveau chemin"),
                               QCoreApplication::translate("ActivityExport", "Octets"),
                               QCoreApplication::translate("ActivityExport", "Résultat"),
                               QCoreApplication::translate("ActivityExport", "Message"),
                               QCoreApplication::translate("ActivityExport", "Durée (ms)")})
                             .toUtf8()) >= 0;
  std::int64_t count = 0;
  reader.ForEach(filter, true, [&](const journal::ActivityEntry& e) {
    // The order must match the header row above. An absent byte count gives an empty field, while
    // a count of zero gives 0. QString::number ignores the locale, so 1500 µs is written 1.500
    // with a point and never brings in a comma.
    const QStringList fields = {
        QDateTime::fromMSecsSinceEpoch(e.time_ms).toLocalTime().toString(
            QStringLiteral("yyyy-MM-dd HH:mm:ss")),
        QDateTime::fromMSecsSinceEpoch(e.time_ms, Qt::UTC)
            .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")),
        OperationName(e.call),
        FromStd(e.call),
        FromStd(std::string(journal::KindName(journal::KindOfCall(e.call)))),
        FromStd(e.library),
        FromStd(e.path),
        FromStd(e.target),
        e.bytes ? QString::number(*e.bytes) : QString(),
        e.success ? QCoreApplication::translate("ActivityExport", "réussi")
                  : QCoreApplication::translate("ActivityExport", "échec"),
        FromStd(e.message),
        QString::number(static_cast<double>(e.duration_us) / 1000.0, 'f', 3),
    };
    // After a failed write, the header's included, the && skips further writes, so no row can
    // follow a gap.
    written_ok = written_ok && out.write(Line(fields).toUtf8()) >= 0;
    ++count;
    return written_ok;
  });
  return count;
}

}  // namespace korvel::app
