#include "event_host.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>

namespace qorlum {

namespace {

const QEvent::Type task_event_type = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type wake_event_type = static_cast<QEvent::Type>(QEvent::registerEventType());

class task_event final : public QEvent {
public:
    explicit task_event(host::task t) : QEvent(task_event_type), task(std::move(t)) {}
    host::task task;
};

} // namespace

event_host::event_host(QObject* parent) : QObject(parent) {
    auto* dispatcher = QAbstractEventDispatcher::instance(thread());
    if (dispatcher) {
        connect(
            dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { idle_pass(); },
            Qt::DirectConnection);
    }
}

event_host::~event_host() {
    // The notifier goes before the pipe it watches.
    delete signal_notifier_;
}

void event_host::post(task t) {
    QCoreApplication::postEvent(this, new task_event(std::move(t)));
}

void event_host::quit(int status) {
    if (!note_quit(status)) {
        return;
    }
    // Posted, so that it is callable from any thread and a quit asked before the run ends the
    // run at once. exit() ends every loop running then, the modal ones of dialogs too.
    post([this] { exit_if_quitting(); });
}

void event_host::exit_if_quitting() {
    // A task left over from an ended run finds no quit asked; one for a quit asked since ends
    // the loop with that quit's status.
    if (quitting()) {
        QCoreApplication::exit(quit_status());
    }
}

int event_host::run() {
    // A quit that came before the run may have had its exit taken by a modal loop that ran
    // ahead of this one (a signal while the first run's load dialog was open): it ends this
    // run at once all the same.
    if (quitting()) {
        post([this] { exit_if_quitting(); });
    }
    const int status = QCoreApplication::exec();
    end_quit(); // the host may run again
    return status;
}

void event_host::watch_quit_signals(int fd) {
    signal_notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(signal_notifier_, &QSocketNotifier::activated, this, [this] { quit_signal_came(); });
}

void event_host::wake() {
    if (!wake_pending_.exchange(true)) {
        QCoreApplication::postEvent(this, new QEvent(wake_event_type));
    }
}

bool event_host::event(QEvent* e) {
    if (e->type() == task_event_type) {
        static_cast<task_event*>(e)->task();
        return true;
    }
    if (e->type() == wake_event_type) {
        // The loop turned; the idle pass that follows is the one the wake-up asked for.
        wake_pending_.store(false);
        return true;
    }
    return QObject::event(e);
}

void event_host::set_timer(timer_sink& owner, int id, int period_ms) {
    QTimer*& timer = timers_[{&owner, id}];
    if (timer == nullptr) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [&owner, id] { owner.timer(id); });
    }
    timer->start(period_ms);
}

void event_host::kill_timer(timer_sink& owner, int id) {
    auto it = timers_.find({&owner, id});
    if (it == timers_.end()) {
        return;
    }
    QTimer* timer = it->second;
    timers_.erase(it);
    // The timer may be the one whose timeout is running now: stopped and cut off here, it is
    // deleted only when the loop is back, after that timeout has returned.
    timer->stop();
    timer->disconnect(this);
    timer->deleteLater();
}

} // namespace qorlum
