/*
 * Runs a queued list of jobs one after another in a progress window. AddJob queues jobs before
 * Start, which disables the other windows and runs each job either on the main thread or in a
 * TJobThread while pumping events, marking its row done. Finish then re-enables those windows,
 * hides the dialog and clears the queue. Jobs report through SetProgress into atomics. Only the
 * main thread updates widgets directly, and a 100 ms timer shows the rest and makes the window
 * visible. A first close calls Stop, and Start leaves its loop after the job in which GetTerminate
 * became true.
 */
#include "ui/record/job_progress_view.h"

#include "core/jobs/job_progress_rules.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMovie>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace zentaro {

namespace {

const QString CaptionWaiting = QStringLiteral("Prosím čekejte...");
const QString CaptionCancelling = QStringLiteral("Prosím čekejte...přerušení");
// The row state is stored in the item beside its icon, so RowState reads back what SetRowState
// wrote.
constexpr int RowStateRole = Qt::UserRole + 1;

// Waiting falls through to the pause icon after the switch.
QIcon RowIcon(const QStyle* style, TJobRowState state)
{
    switch (state) {
    case TJobRowState::jrDone:
        return style->standardIcon(QStyle::SP_DialogApplyButton);
    case TJobRowState::jrRunning:
        return style->standardIcon(QStyle::SP_MediaPlay);
    case TJobRowState::jrWaiting:
        break;
    }
    return style->standardIcon(QStyle::SP_MediaPause);
}

}  // namespace

// FMainThread records the constructing thread, which SetProgress checks before touching widgets.
TJobProgressView::TJobProgressView(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FMainThread(std::this_thread::get_id())
{
    setWindowTitle(CaptionWaiting);

    auto* operation = new QLabel(QStringLiteral("Operace:"), this);
    QFont bold = operation->font();
    bold.setBold(true);
    operation->setFont(bold);

    FList = new QListWidget(this);
    FList->setObjectName(QStringLiteral("JobList"));
    FList->setSelectionMode(QAbstractItemView::NoSelection);
    FList->setFocusPolicy(Qt::NoFocus);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);

    FRemainingTime = new QLabel(this);
    FRemainingTime->setObjectName(QStringLiteral("RemainingTime"));

    FProgressBar = new QProgressBar(this);
    FProgressBar->setRange(0, 100);
    FProgressBar->setTextVisible(false);
    // Hiding the bar between jobs must not make the window jump.
    QSizePolicy keep = FProgressBar->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    FProgressBar->setSizePolicy(keep);

    FAnimation = new QLabel(this);
    FAnimation->setFixedSize(32, 32);

    auto* time = new QHBoxLayout;
    time->addWidget(new QLabel(QStringLiteral("Odhadovaný čas do konce:"), this));
    time->addWidget(FRemainingTime, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(FProgressBar, 1, Qt::AlignBottom);
    bottom->addWidget(FAnimation);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    layout->addWidget(operation);
    layout->addWidget(FList, 1);
    layout->addLayout(time);
    layout->addLayout(bottom);

    FTimer = new QTimer(this);
    FTimer->setInterval(100);
    connect(FTimer, &QTimer::timeout, this, &TJobProgressView::TimerTick);

    resize(304, 120);
    LoadAnimation();
}

TJobProgressView::~TJobProgressView() = default;

void TJobProgressView::LoadAnimation()
{
    // Optional decoration; without the file, or when it cannot be decoded,
    // the corner stays empty.
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/horse.gif");
    if (!QFileInfo::exists(path))
        return;
    // Parented to FAnimation, so the label owns the movie; an invalid one is deleted at once.
    auto* movie = new QMovie(path, QByteArray(), FAnimation);
    if (!movie->isValid()) {
        delete movie;
        return;
    }
    movie->setScaledSize(QSize(32, 32));
    FAnimation->setMovie(movie);
    movie->start();
}

bool TJobProgressView::HasAnimation() const { return FAnimation->movie() != nullptr; }

// Jobs can be queued only while not running. A list row and its FJobs entry share one index, which
// RunJob and SetRowState rely on.
void TJobProgressView::AddJob(const std::string& title, TMethod method, bool direct)
{
    if (FRunning)
        throw std::logic_error("Úlohy lze přidávat jen před jejich spuštěním.");
    auto* item = new QListWidgetItem(QString::fromStdString(title), FList);
    item->setFlags(Qt::ItemIsEnabled);
    FJobs.push_back(TJob{std::move(method), direct});
    SetRowState(FList->count() - 1, TJobRowState::jrWaiting);
}

void TJobProgressView::SetRowState(int row, TJobRowState state)
{
    QListWidgetItem* item = FList->item(row);
    // A missing row is ignored here, whereas RowState throws for one.
    if (item == nullptr)
        return;
    item->setIcon(RowIcon(style(), state));
    item->setData(RowStateRole, static_cast<int>(state));
}

TJobRowState TJobProgressView::RowState(int row) const
{
    const QListWidgetItem* item = FList->item(row);
    if (item == nullptr)
        throw std::out_of_range("Řádek úlohy neexistuje.");
    return static_cast<TJobRowState>(item->data(RowStateRole).toInt());
}

QString TJobProgressView::RemainingTimeText() const { return FRemainingTime->text(); }

void TJobProgressView::Start()
{
    if (FRunning)
        throw std::logic_error("Úlohy již běží.");
    FRunning = true;
    setWindowTitle(CaptionWaiting);
    ResetTerminate();
    DisableOtherWindows();
    // The height grows 18 pixels per job over a base of 100, and the window is centred on the
    // primary screen's available area.
    resize(304, 18 * FList->count() + 100);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FTimer->start();

    try {
        for (int i = 0; i < static_cast<int>(FJobs.size()); ++i) {
            // When a job throws, its row is still marked done and the bar hidden before
            // rethrowing. The outer handler then runs Finish so windows come back and the queue
            // empties, and rethrows again.
            try {
                RunJob(i);
            } catch (...) {
                FProgressBar->hide();
                SetRowState(i, TJobRowState::jrDone);
                throw;
            }
            FProgressBar->hide();
            SetRowState(i, TJobRowState::jrDone);
            // Termination is checked only between jobs, so the running job always finishes first.
            if (GetTerminate())
                break;
        }
    } catch (...) {
        Finish();
        throw;
    }
    Finish();
}

void TJobProgressView::RunJob(int index)
{
    // Timing, row state, display and both atomics are reset before the job starts. processEvents
    // then shows the running row and the cleared display at once.
    FStartTime = std::chrono::steady_clock::now();
    SetRowState(index, TJobRowState::jrRunning);
    FRemainingTime->clear();
    FProgressBar->setValue(0);
    FPosition.store(0, std::memory_order_relaxed);
    FProgress.store(0.0, std::memory_order_relaxed);
    QCoreApplication::processEvents();

    const TJob& job = FJobs[static_cast<std::size_t>(index)];
    // A direct job runs on the main thread with a null argument, and an empty one is skipped.
    if (job.Direct) {
        if (job.Method)
            job.Method(nullptr);
        return;
    }

    TJobThread thread(job.Method, FList->item(index)->text().toStdString(), index);
    thread.Start();
    // The main thread keeps the timer, painting and the close button alive.
    while (!thread.WaitFor(std::chrono::milliseconds(1)))
        QCoreApplication::processEvents();
    thread.Join();
    // A worker's exception comes back only as text and is rethrown here as std::runtime_error.
    if (!thread.ExceptionText().empty())
        throw std::runtime_error(thread.ExceptionText());
}

void TJobProgressView::DisableOtherWindows()
{
    FWindowList.clear();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        // Only visible, enabled top-level windows other than this one are disabled and remembered,
        // so Finish does not enable windows that were disabled before.
        if (w == this || !w->isWindow() || !w->isVisible() || !w->isEnabled())
            continue;
        w->setEnabled(false);
        FWindowList.emplace_back(w);
    }
}

void TJobProgressView::Finish()
{
    FTimer->stop();
    // QPointer skips windows destroyed while the jobs ran.
    for (const QPointer<QWidget>& w : FWindowList)
        if (w)
            w->setEnabled(true);
    FWindowList.clear();
    if (isVisible())
        hide();
    // Clearing the jobs and the list lets the dialog be filled and started again.
    FJobs.clear();
    FList->clear();
    FRunning = false;
}

void TJobProgressView::SetProgress(double value)
{
    // The value goes in before the display is updated so that a direct job's
    // estimate uses what it has just reported.
    FProgress.store(value, std::memory_order_relaxed);
    const int position = FPosition.load(std::memory_order_relaxed);
    // When NextProgressPosition keeps the position, the call stops after storing the value, so the
    // display is not updated.
    const int next = NextProgressPosition(position, value);
    if (next == position)
        return;
    FPosition.store(next, std::memory_order_relaxed);
    // A worker must not touch widgets; the timer shows its progress.
    if (std::this_thread::get_id() == FMainThread)
        UpdateDisplay();
}

void TJobProgressView::TermSleep(int delayMs) const { zentaro::TermSleep(*this, delayMs); }

void TJobProgressView::UpdateDisplay()
{
    const int position = Position();
    // The bar is capped at 100. The remaining time changes only when RemainingSeconds gives an
    // estimate; otherwise the old text stays.
    FProgressBar->setValue(std::min(position, 100));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStartTime).count();
    if (const auto remaining = RemainingSeconds(position, GetProgress(), elapsed))
        FRemainingTime->setText(QString::fromStdString(FormatRemainingTime(*remaining)));
}

void TJobProgressView::TimerTick()
{
    UpdateDisplay();
    // The bar shows only once some progress has been reported. The window itself first appears on
    // a tick, at least 100 ms after Start.
    if (FProgressBar->isHidden() && GetProgress() > 0.0)
        FProgressBar->show();
    if (!isVisible())
        show();
}

void TJobProgressView::closeEvent(QCloseEvent* event)
{
    setWindowTitle(CaptionCancelling);
    // The first close only asks the job to stop; a second one hides the
    // window until the next timer tick.
    if (FTimer->isActive() && !GetTerminate()) {
        Stop();
        event->ignore();
        return;
    }
    event->accept();
}

// Escape goes through close, so it takes the same stop-first path as the close button.
void TJobProgressView::reject()
{
    close();
}

}  // namespace zentaro
