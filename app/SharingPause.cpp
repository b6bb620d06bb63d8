// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/SharingPause.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/StyleSheets.h"

namespace korvel::app {
namespace {

using Clock = files::SharingRules::Clock;

// The longest wait between two looks at a pause's end.
constexpr std::chrono::milliseconds kLookAgain{30000};

}  // namespace

// Both buttons and both tray entries lead to PauseFor() or Resume(), and Update() then shows the
// result. durations_ is a member as well as a child of this widget: members are destroyed before
// QWidget deletes its children, so it is not freed twice.
SharingPause::SharingPause(QWidget* parent) : QWidget(parent), durations_(this) {
  setObjectName(QStringLiteral("LayoutSharingPause"));
  note_label_ = new QLabel(this);
  note_label_->setObjectName(QStringLiteral("lbl_sharingPaused"));
  note_label_->setAlignment(Qt::AlignCenter);
  note_label_->setWordWrap(true);
  SetStyleLookup(*note_label_, "problem");
  pause_button_ = new QPushButton(tr("Suspendre le partage"), this);
  pause_button_->setObjectName(QStringLiteral("btn_pauseSharing"));
  resume_button_ = new QPushButton(tr("Reprendre le partage"), this);
  resume_button_->setObjectName(QStringLiteral("btn_resumeSharing"));

  durations_.setObjectName(QStringLiteral("PauseSharingMenu"));
  durations_.setTitle(tr("Suspendre le partage"));
  // An entry without a duration pauses until Resume() is called.
  const struct {
    const char* name;
    QString text;
    std::optional<std::chrono::milliseconds> duration;
  } entries[] = {
      {"act_pauseSharing15", tr("Pendant 15 minutes"), std::chrono::minutes(15)},
      {"act_pauseSharing60", tr("Pendant 1 heure"), std::chrono::hours(1)},
      {"act_pauseSharingUntilResumed", tr("Jusqu'à la reprise"), std::nullopt},
  };
  for (const auto& entry : entries) {
    QAction* action = durations_.addAction(entry.text);
    action->setObjectName(QString::fromLatin1(entry.name));
    // Copied for the lambda, which outlives the local array of entries.
    const auto duration = entry.duration;
    connect(action, &QAction::triggered, this, [this, duration] { PauseFor(duration); });
  }
  // The button does not take ownership of the menu, so AddTo() can put the same one in the tray.
  pause_button_->setMenu(&durations_);
  connect(resume_button_, &QPushButton::clicked, this, [this] { Resume(); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 4, 10, 4);
  layout->addWidget(note_label_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(pause_button_);
  buttons->addWidget(resume_button_);
  buttons->addStretch();
  layout->addLayout(buttons);

  // Single shot, because each Update() works out the next wait afresh.
  end_timer_.setSingleShot(true);
  connect(&end_timer_, &QTimer::timeout, this, [this] { Update(); });
  // With no rules attached yet, this shows the block as not paused.
  Update();
}

// Keeps a pointer without owning the rules: they must stay alive until Detach(). A pause already
// in force shows at once.
void SharingPause::Attach(files::SharingRules& rules) {
  rules_ = &rules;
  Update();
}

// Call it before the rules are destroyed. Afterwards PauseFor() and Resume() return without doing
// anything.
void SharingPause::Detach() {
  rules_ = nullptr;
  end_timer_.stop();
}

void SharingPause::PauseFor(std::optional<std::chrono::milliseconds> duration) {
  if (rules_ == nullptr) return;
  // The duration becomes a fixed end: 15 minutes chosen at 15:15 gives 15:30. No duration passes
  // no end.
  rules_->Pause(duration ? std::optional(Clock::now() + *duration) : std::nullopt);
  Update();
}

void SharingPause::Resume() {
  if (rules_ == nullptr) return;
  rules_->Resume();
  Update();
}

QString SharingPause::Note() const {
  // Three cases follow: no value means sharing is not paused, time_point::max() means a pause
  // without an end, and another value is the end itself. The maximum has to be tested before the
  // conversion, as it is a marker and not a time to display.
  const std::optional<Clock::time_point> until = rules_ ? rules_->PausedUntil() : std::nullopt;
  if (!until) return {};
  if (*until == Clock::time_point::max()) return tr("Partage suspendu jusqu'à sa reprise");
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(until->time_since_epoch()).count();
  // The local time of day, as the desktop's clock shows it.
  return tr("Partage suspendu jusqu'à %1")
      .arg(QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("HH:mm")));
}

// Both entries go before `before`, the pause menu first; Update() then shows one of the two. The
// resume action belongs to `menu` and later updates use it, so the menu must last as long as they
// do.
void SharingPause::AddTo(QMenu& menu, QAction* before) {
  tray_pause_ = menu.insertMenu(before, &durations_);
  tray_pause_->setObjectName(QStringLiteral("TrayPauseSharing"));
  tray_resume_ = new QAction(tr("Reprendre le partage"), &menu);
  tray_resume_->setObjectName(QStringLiteral("TrayResumeSharing"));
  menu.insertAction(before, tray_resume_);
  connect(tray_resume_, &QAction::triggered, this, [this] { Resume(); });
  Update();
}

// Brings the controls, the tray entries and the timer in line with the rules. It runs after each
// change made here and whenever the timer fires.
void SharingPause::Update() {
  const std::optional<Clock::time_point> until = rules_ ? rules_->PausedUntil() : std::nullopt;
  const bool paused = until.has_value();
  // The maximum stands here for "not paused" as well as for "no end": neither needs the timer.
  const Clock::time_point end = until.value_or(Clock::time_point::max());
  const QString note = Note();
  note_label_->setText(note);
  note_label_->setVisible(paused);
  pause_button_->setVisible(!paused);
  resume_button_->setVisible(paused);
  // AddTo() sets both tray pointers together, so one test covers the two.
  if (tray_pause_ != nullptr) {
    tray_pause_->setVisible(!paused);
    tray_resume_->setVisible(paused);
  }
  end_timer_.stop();
  if (end != Clock::time_point::max()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    // The extra millisecond makes up for the rounding down of `left`, so the timer does not fire
    // just before the end. With 15 minutes left (900000 ms) the wait is cut to 30000 ms; with
    // 12345 ms left it is 12346; with an end already past it is 1.
    end_timer_.start(
        std::clamp(left + std::chrono::milliseconds(1), std::chrono::milliseconds(1), kLookAgain));
  }
  // Sent at each update, even when the note is the same as before, so receivers must accept
  // repeats.
  emit Changed(note);
}

}  // namespace korvel::app
