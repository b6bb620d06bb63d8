// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The "Activité" tab: the activity journal, newest first, with its filters (a name or a path,
// a kind, a period), the details of the chosen entry, "Exporter…" (CSV of what the filters show)
// and "Effacer l'historique". While it is shown it follows new entries.

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QTreeView;

namespace korvel::app {

class ActivityModel;

class ActivityTab : public QWidget {
  Q_OBJECT

 public:
  // How often a shown tab looks for new entries.
  static constexpr int kFollowIntervalMs = 1000;

  explicit ActivityTab(QWidget* parent = nullptr);

  // Lists the journal at `path`, read when the tab first shows: a long journal must not hold up
  // the window's start.
  void SetJournal(const std::string& path);
  // Says what the user must know of the journal (suspended, unavailable...); an empty text, or
  // the journal resumed, hides it.
  void ShowNotice(const QString& text);

  ActivityModel& Model() { return *model_; }

  // Where "Exporter…" writes; a file dialog unless set (tests).
  std::function<QString()> choose_export_file;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void ApplyFilters();
  void ShowDetail();
  void Export();
  void Clear();
  void ShowProblem();

  ActivityModel* model_ = nullptr;
  QLineEdit* search_edit_ = nullptr;
  QComboBox* kind_box_ = nullptr;
  QComboBox* period_box_ = nullptr;
  QTreeView* list_ = nullptr;
  QPlainTextEdit* detail_ = nullptr;
  QPushButton* export_button_ = nullptr;
  QPushButton* clear_button_ = nullptr;
  QLabel* problem_label_ = nullptr;
  QLabel* status_label_ = nullptr;
  QTimer* follow_timer_ = nullptr;
  QTimer* search_timer_ = nullptr;
  QString notice_;
  std::optional<std::string> unread_journal_;
};

}  // namespace korvel::app
