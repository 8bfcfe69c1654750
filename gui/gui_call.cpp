/*
 * Carries calls from worker threads to the GUI thread through Qt's event queue. Call puts a record
 * in the shared state, queues its execution on the receiver and sleeps until Run or Close marks it
 * done. The state's one mutex decides which of the two comes first, and the queued lambdas share
 * ownership of the state, so it can outlive the Gui_Call.
 */
#include "gui/gui_call.h"

#include <QMetaObject>
#include <QThread>
#include <condition_variable>
#include <mutex>
#include <set>

namespace {

struct Pending {
    std::function<intptr_t()> fn;
    intptr_t result = 0;
    bool done = false;
    bool released = false;  // by Close(), before the GUI ran it
};

}  // namespace

struct Gui_Call::State {
    std::mutex lock;
    std::condition_variable done;
    std::set<std::shared_ptr<Pending>> pending;
    bool closed = false;

    bool Is_Closed() {
        std::lock_guard<std::mutex> guard(lock);
        return closed;
    }

    // Does nothing for a call that Close has already released.
    void Run(const std::shared_ptr<Pending>& call) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (call->done) {
                return;
            }
        }
        // Run without the lock, since fn may itself use Call, Post or Close, which take it.
        intptr_t result = call->fn();
        {
            std::lock_guard<std::mutex> guard(lock);
            // Close may have released the call while fn ran; its result is then dropped.
            if (!call->done) {
                call->result = result;
                call->done = true;
                pending.erase(call);
            }
        }
        done.notify_all();
    }
};

Gui_Call::Gui_Call(QObject* context)
    : m_State(std::make_shared<State>()), m_Receiver(new QObject()) {
    // Queued calls run on the receiver's thread, so it has to live on the context's.
    m_Receiver->moveToThread(context->thread());
}

Gui_Call::~Gui_Call() {
    Close();
    // Calls still queued hold the state, not this object; deleting the receiver drops them.
    if (On_Gui_Thread()) {
        delete m_Receiver;
    } else {
        m_Receiver->deleteLater();
    }
}

bool Gui_Call::On_Gui_Thread() const {
    return QThread::currentThread() == m_Receiver->thread();
}

intptr_t Gui_Call::Call(std::function<intptr_t()> fn, intptr_t closed_result) {
    if (On_Gui_Thread()) {
        // Queuing here would block the very thread that has to run the call.
        return m_State->Is_Closed() ? closed_result : fn();
    }
    auto call = std::make_shared<Pending>();
    call->fn = std::move(fn);
    {
        std::lock_guard<std::mutex> guard(m_State->lock);
        // Tested under the same lock as the insert, so Close either refuses a call or finds it in
        // the set.
        if (m_State->closed) {
            return closed_result;
        }
        m_State->pending.insert(call);
    }
    std::shared_ptr<State> state = m_State;
    QMetaObject::invokeMethod(
        m_Receiver, [state, call] { state->Run(call); }, Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(m_State->lock);
    // All waiting callers share one condition variable, so each checks its own record.
    m_State->done.wait(lock, [&] { return call->done; });
    return call->released ? closed_result : call->result;
}

bool Gui_Call::Post(std::function<void()> fn) {
    if (m_State->Is_Closed()) {
        return false;
    }
    std::shared_ptr<State> state = m_State;
    QMetaObject::invokeMethod(
        m_Receiver,
        [state, fn = std::move(fn)] {
            // Tested again because Close may come between queuing and running; true from Post does
            // not promise that fn runs.
            if (!state->Is_Closed()) {
                fn();
            }
        },
        Qt::QueuedConnection);
    return true;
}

void Gui_Call::Close() {
    {
        std::lock_guard<std::mutex> guard(m_State->lock);
        m_State->closed = true;
        for (const std::shared_ptr<Pending>& call : m_State->pending) {
            call->done = true;
            call->released = true;
        }
        m_State->pending.clear();
    }
    m_State->done.notify_all();
}

bool Gui_Call::Closed() const {
    return m_State->Is_Closed();
}
