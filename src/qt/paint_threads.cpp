#include "qt/paint_threads.h"

#include <QtGlobal>

// Qt offers no public way to take a thread the system refused out of a pool's books, so this
// reads the pool's private state, whose layout is Qt's own to change. It was checked against
// Qt 6.4, where the global pool is the only one that paints; any other Qt must be checked again
// (the pools that paint, their private members) before this is allowed to build.
#if QT_VERSION < QT_VERSION_CHECK(6, 4, 0) || QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#error "paint_threads.cpp reads QThreadPoolPrivate as Qt 6.4 lays it out; check it for this Qt"
#endif

#include <QtCore/private/qobject_p.h>
#include <QtCore/private/qthreadpool_p.h>

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <memory>
#include <vector>

namespace pelora::qt {

namespace {

// Painting does not gain from more threads than this, and each costs a stack and, once it
// allocates, a malloc arena of address space.
constexpr int kMostThreads = 4;
// The fills keep a few small buffers on the stack; a tenth of the system's default is ample.
constexpr unsigned kStackBytes = 512 * 1024;

// Keeps a pool thread busy until every thread has been asked for, so each request makes a
// thread of its own rather than reusing one that is already done.
class Hold final : public QRunnable {
  public:
    Hold(QSemaphore& go, QSemaphore& done) : go_(go), done_(done) { setAutoDelete(false); }
    void run() override {
        go_.acquire();
        done_.release();
    }

  private:
    QSemaphore& go_;
    QSemaphore& done_;
};

// A thread the system refused stays in the pool's books as busy for ever: its task never runs,
// and the pool would wait for it when the program ends. Returns the threads that did start.
int dropThreadsThatNeverStarted(QThreadPool& pool) {
    auto* d = static_cast<QThreadPoolPrivate*>(QObjectPrivate::get(&pool));
    QMutexLocker lock(&d->mutex);
    int running = 0;
    for (auto it = d->allThreads.begin(); it != d->allThreads.end();) {
        // The pool's thread class is private to Qt; it derives from QThread alone.
        auto* thread = reinterpret_cast<QThread*>(*it);
        // QThread::start marks a thread running before it asks the system and unmarks it when
        // the system says no, so this is settled once start has returned. On Windows it marks a
        // refused thread finished as well, and a started one cannot finish before the holds go.
#ifdef _WIN32
        if (thread->isRunning()) {
#else
        if (thread->isRunning() || thread->isFinished()) {
#endif
            ++running;
            ++it;
            continue;
        }
        it = d->allThreads.erase(it);
        if (--d->activeThreads == 0) d->noActiveThreads.wakeAll();
        delete thread;
    }
    return running;
}

}  // namespace

int startPaintThreads() {
    static const int threads = [] {
        QThreadPool& pool = *QThreadPool::globalInstance();
        // Let any idle threads go, so every thread the pool keeps is one started below.
        pool.waitForDone(0);
        pool.setExpiryTimeout(-1);
        pool.setStackSize(kStackBytes);
        const int wanted = std::clamp(QThread::idealThreadCount(), 1, kMostThreads);
        pool.setMaxThreadCount(wanted);
        // Static: a thread may still be leaving release() when the count it gave is taken.
        static QSemaphore go;
        static QSemaphore done;
        std::vector<std::unique_ptr<Hold>> holds;
        for (int i = 0; i < wanted; ++i) {
            holds.push_back(std::make_unique<Hold>(go, done));
            pool.start(holds.back().get());
        }
        const int running = dropThreadsThatNeverStarted(pool);
        go.release(wanted);
        done.acquire(running);
        pool.setMaxThreadCount(std::max(running, 1));
        return running;
    }();
    return threads;
}

}  // namespace pelora::qt
